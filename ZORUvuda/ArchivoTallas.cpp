/*
 * Turns a file into a header and numbered rows of texts. LeerArchivoTallas checks the file's
 * identity and size, reads it whole and lets its first bytes pick the reader: a zip signature
 * leads to leerXlsx, other content to leerCsv. Both collect cells and hand each finished row to
 * agregarFila, which takes the first one with data as the header; terminar then refuses a sheet
 * that has none. Refusals leave through rechazar as an Exception, so a caller gets a complete
 * sheet or nothing.
 */
#include "ArchivoTallas.h"

#include "host/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <langinfo.h>
#include <sys/stat.h>
#include <zip.h>

#include <memory>

namespace {

using Progreso = std::function<void(qint64, qint64)>;
using host::Exception;

[[noreturn]] void rechazar(const QString& mensaje) {
    throw Exception(mensaje);
}

// Opening and closing a file drops every POSIX lock this process holds on it, SQLite's on an
// open database among them; such a file is told by its identity, without opening it.
void noEsArchivoAbierto(const QString& archivo) {
    struct stat elegido {};
    // stat follows symbolic links, so a link to an open database has the database's own device and
    // inode and is recognised as well.
    if (::stat(QFile::encodeName(archivo).constData(), &elegido) != 0)
        rechazar(QStringLiteral("No se encontró el archivo %1.").arg(archivo));
    const QDir descriptores(QStringLiteral("/proc/self/fd"));
    for (const QString& nombre : descriptores.entryList(QDir::Files | QDir::System)) {
        struct stat abierto {};
        // A descriptor closed since the listing fails here and is passed over. Device and inode
        // must both match, since inode numbers repeat between file systems.
        if (::stat(QFile::encodeName(descriptores.filePath(nombre)).constData(), &abierto) == 0 &&
            abierto.st_dev == elegido.st_dev && abierto.st_ino == elegido.st_ino)
            rechazar(QStringLiteral("El archivo %1 está abierto por la aplicación (puede ser su "
                                    "base de datos); elija el archivo con las tallas.")
                         .arg(archivo));
    }
}

QString demasiadasColumnas(int fila) {
    return QStringLiteral("La fila %1 del archivo tiene más de %2 columnas; no parece un "
                          "archivo de tallas.")
        .arg(fila)
        .arg(kMaximoColumnasTallas);
}

QString celdaLarga(int fila) {
    return QStringLiteral("Una celda de la fila %1 tiene más de %2 caracteres; no parece un "
                          "archivo de tallas.")
        .arg(fila)
        .arg(kMaximoCaracteresCelda);
}

QString formula(int fila, const QString& texto) {
    return QStringLiteral("La fila %1 tiene una fórmula (%2); guarde el archivo con los "
                          "valores en lugar de las fórmulas.")
        .arg(fila)
        .arg(texto.left(40));
}

// Adds a row read, with its checks; empty rows are left out. In a text file a cell that starts
// with "=" is a formula that a spreadsheet would have computed.
void agregarFila(HojaTallas& hoja, QStringList celdas, int numero, bool texto) {
    for (QString& celda : celdas) {
        celda = celda.trimmed();
        if (celda.size() > kMaximoCaracteresCelda)
            rechazar(celdaLarga(numero));
        if (texto && celda.startsWith(u'='))
            rechazar(formula(numero, celda));
    }
    if (std::all_of(celdas.begin(), celdas.end(), [](const QString& c) { return c.isEmpty(); }))
        return;
    // The first row with data becomes the header, even after blank rows, and its number is not
    // kept.
    if (hoja.encabezado.isEmpty()) {
        hoja.encabezado = celdas;
        return;
    }
    // The two lists grow together: ClasificarFilas looks for the number of row i at place i.
    hoja.filas << celdas;
    hoja.numeros << numero;
}

void terminar(const HojaTallas& hoja) {
    if (hoja.encabezado.isEmpty())
        rechazar(QStringLiteral("El archivo está vacío: no tiene filas con datos."));
}

// ---- CSV

QString texto(const QByteArray& bytes) {
    // A NUL byte marks binary content; UTF-16 text in plain Latin letters is refused here too, as
    // every other byte of it is zero.
    if (bytes.contains('\0'))
        rechazar(QStringLiteral("El archivo no es un texto CSV ni un libro de Excel (.xlsx)."));
    // The UTF-8 byte order mark, decoded as Latin-1, would stand as three characters before the
    // first header name.
    const QByteArray sinMarca = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString leido = utf8(sinMarca);
    if (!utf8.hasError())
        return leido;
    // Not UTF-8: the locale's code page, Latin-1 where the locale's is UTF-8 as well.
    const char* pagina = nl_langinfo(CODESET);
    QStringDecoder local(pagina, QStringDecoder::Flag::Default);
    if (local.isValid() && QByteArrayView(pagina) != "UTF-8") {
        const QString convertido = local(sinMarca);
        if (!local.hasError())
            return convertido;
    }
    return QString::fromLatin1(sinMarca);
}

// "," or ";", whichever the first line has more of outside quotes.
QChar separador(const QString& contenido) {
    int comas = 0;
    int puntosYComas = 0;
    bool comillas = false;
    for (const QChar c : contenido) {
        if (c == u'"')
            comillas = !comillas;
        else if (!comillas && (c == u'\n' || c == u'\r'))
            break;
        else if (!comillas && c == u',')
            ++comas;
        else if (!comillas && c == u';')
            ++puntosYComas;
    }
    // A tie gives ",", a file of one column included. The line COD_EMPL;COD_PREN;"Talla, cm"
    // counts two ";" and no ",", so ";" is taken.
    return puntosYComas > comas ? u';' : u',';
}

HojaTallas leerCsv(const QByteArray& bytes, const Progreso& progreso) {
    const QString contenido = texto(bytes);
    const QChar sep = separador(contenido);
    HojaTallas hoja;
    QStringList celdas;
    QString celda;
    bool comillas = false;
    int linea = 1;
    int inicio = 1;
    const qsizetype total = contenido.size();
    const auto cerrarCelda = [&] {
        if (celda.size() > kMaximoCaracteresCelda)
            rechazar(celdaLarga(inicio));
        celdas << celda;
        celda.clear();
        if (celdas.size() > kMaximoColumnasTallas)
            rechazar(demasiadasColumnas(inicio));
    };
    for (qsizetype i = 0; i < total; ++i) {
        const QChar c = contenido.at(i);
        if (comillas) {
            // Two quotes within a quoted cell stand for one, and the index steps over the second:
            // "a""b" gives a"b.
            if (c == u'"' && i + 1 < total && contenido.at(i + 1) == u'"') {
                celda += c;
                ++i;
            } else if (c == u'"') {
                comillas = false;
            } else {
                if (c == u'\n')
                    ++linea;
                celda += c;
            }
        } else if (c == u'"' && celda.isEmpty()) {
            comillas = true;
        } else if (c == sep) {
            cerrarCelda();
        } else if (c == u'\n' || c == u'\r') {
            // CR LF is one line break; taken as two, it would count each line twice. A lone CR
            // ends a row as well.
            if (c == u'\r' && i + 1 < total && contenido.at(i + 1) == u'\n')
                ++i;
            cerrarCelda();
            agregarFila(hoja, celdas, inicio, true);
            celdas.clear();
            inicio = ++linea;
            if (progreso && (linea & 0x3ff) == 0)
                progreso(i, total);
        } else {
            celda += c;
            if (celda.size() > kMaximoCaracteresCelda)
                rechazar(celdaLarga(inicio));
        }
    }
    // The last row when no line break ends the file; after a final break both are empty and no row
    // is added.
    if (!celda.isEmpty() || !celdas.isEmpty()) {
        cerrarCelda();
        agregarFila(hoja, celdas, inicio, true);
    }
    terminar(hoja);
    return hoja;
}

// ---- XLSX

const QString noEsLibro =
    QStringLiteral("El archivo es un .zip pero no un libro de Excel (.xlsx): le falta %1.");

// Owns the open archive while its entries are read. Copying is off, since two owners would discard
// one handle twice.
struct Zip {
    explicit Zip(const QString& archivo) {
        int error = 0;
        handle = zip_open(QFile::encodeName(archivo).constData(), ZIP_RDONLY, &error);
        if (!handle)
            rechazar(QStringLiteral("El archivo %1 no es un libro de Excel (.xlsx) legible.")
                         .arg(archivo));
    }
    // Runs only with an open handle, as a constructor that throws is followed by no destructor.
    // zip_discard closes the archive without writing to it.
    ~Zip() { zip_discard(handle); }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // The entry's content; empty and `existe` false when there is none. An entry larger than
    // a sheet of sizes is refused before it is unpacked.
    QByteArray leer(const QString& nombre, bool obligatoria = true) const {
        const QByteArray ruta = nombre.toUtf8();
        zip_stat_t datos;
        zip_stat_init(&datos);
        if (zip_stat(handle, ruta.constData(), 0, &datos) != 0) {
            if (obligatoria)
                rechazar(noEsLibro.arg(nombre));
            return {};
        }
        if ((datos.valid & ZIP_STAT_SIZE) && datos.size > quint64(kMaximoBytesTallas))
            rechazar(QStringLiteral("El libro es demasiado grande para importarlo: %1 ocupa más "
                                    "de %2 MB sin comprimir.")
                         .arg(nombre)
                         .arg(kMaximoBytesTallas / (1024 * 1024)));
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entrada(
            zip_fopen(handle, ruta.constData(), 0), &zip_fclose);
        if (!entrada)
            rechazar(QStringLiteral("No se pudo leer %1 del libro.").arg(nombre));
        // Left unfilled because zip_fread writes over it; the check below demands exactly
        // datos.size bytes, so no unset byte is returned.
        QByteArray contenido(qsizetype(datos.size), Qt::Uninitialized);
        const zip_int64_t leidos = zip_fread(entrada.get(), contenido.data(), datos.size);
        if (leidos < 0 || quint64(leidos) != datos.size)
            rechazar(QStringLiteral("No se pudo leer %1 del libro.").arg(nombre));
        return contenido;
    }

    zip_t* handle = nullptr;
};

// The reading loops end at a parse error as they do at the end of the document, so a call after
// the loop tells the two apart.
void errorXml(const QXmlStreamReader& xml, const QString& nombre) {
    if (xml.hasError())
        rechazar(QStringLiteral("El libro está dañado: %1 no se puede leer (%2).")
                     .arg(nombre, xml.errorString()));
}

// The path in the zip of the workbook's first sheet.
QString primeraHoja(const Zip& zip) {
    QXmlStreamReader libro(zip.leer(QStringLiteral("xl/workbook.xml")));
    QString id;
    // name() leaves out the prefix, so r:id matches under whatever prefix the file gives it, while
    // sheetId does not.
    while (!libro.atEnd() && id.isEmpty())
        if (libro.readNext() == QXmlStreamReader::StartElement && libro.name() == u"sheet")
            for (const QXmlStreamAttribute& atributo : libro.attributes())
                if (atributo.name() == u"id")
                    id = atributo.value().toString();
    errorXml(libro, QStringLiteral("xl/workbook.xml"));
    if (id.isEmpty())
        rechazar(QStringLiteral("El libro no tiene hojas."));
    QXmlStreamReader relaciones(zip.leer(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!relaciones.atEnd()) {
        if (relaciones.readNext() == QXmlStreamReader::StartElement &&
            relaciones.name() == u"Relationship" &&
            relaciones.attributes().value(QLatin1String("Id")) == id) {
            const QString destino =
                relaciones.attributes().value(QLatin1String("Target")).toString();
            // A target is relative to xl/ unless it begins with "/": worksheets/sheet1.xml gives
            // xl/worksheets/sheet1.xml, while /xl/worksheets/sheet1.xml only loses its slash.
            return destino.startsWith(u'/') ? destino.mid(1) : QStringLiteral("xl/") + destino;
        }
    }
    errorXml(relaciones, QStringLiteral("xl/_rels/workbook.xml.rels"));
    rechazar(noEsLibro.arg(QStringLiteral("la primera hoja")));
}

// The shared texts stay in file order, because cells name them by position. An item in several
// formatted runs has several "t" elements, joined here into one text; an empty item still takes
// its place.
QStringList textosCompartidos(const Zip& zip) {
    QStringList textos;
    QXmlStreamReader xml(zip.leer(QStringLiteral("xl/sharedStrings.xml"), false));
    QString actual;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == u"si")
            actual.clear();
        else if (token == QXmlStreamReader::StartElement && xml.name() == u"t")
            actual += xml.readElementText();
        else if (token == QXmlStreamReader::EndElement && xml.name() == u"si")
            textos << actual;
    }
    errorXml(xml, QStringLiteral("xl/sharedStrings.xml"));
    return textos;
}

// The column of a cell reference ("C7" is 2), -1 when it has none.
int columna(QStringView referencia) {
    int valor = 0;
    int letras = 0;
    for (const QChar c : referencia) {
        if (c < u'A' || c > u'Z')
            break;
        // Letters are digits from 1 to 26 in base 26: "AB7" gives 1, then 1 * 26 + 2 = 28, and the
        // index returned is 27.
        valor = valor * 26 + (c.unicode() - u'A' + 1);
        // A fourth letter is far past the limit; the value returned makes leerXlsx refuse the row,
        // and `valor` cannot overflow.
        if (++letras > 3)
            return kMaximoColumnasTallas + 1;
    }
    return letras == 0 ? -1 : valor - 1;
}

// Follows the sheet's XML as a stream: the start of a row clears the cells, each "c" element adds
// its value, and the end of the row hands them to agregarFila.
HojaTallas leerXlsx(const QString& archivo, const Progreso& progreso) {
    const Zip zip(archivo);
    const QString nombreHoja = primeraHoja(zip);
    const QStringList compartidos = textosCompartidos(zip);
    const QByteArray contenido = zip.leer(nombreHoja);
    QXmlStreamReader xml(contenido);
    HojaTallas hoja;
    QStringList celdas;
    int fila = 0;
    int siguiente = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == u"row") {
            const int numero = xml.attributes().value(QLatin1String("r")).toInt();
            // A row without a number follows the one before it: after row 7 it is row 8.
            fila = numero > 0 ? numero : fila + 1;
            celdas.clear();
            siguiente = 0;
            if (progreso && (fila & 0x3ff) == 0)
                progreso(xml.characterOffset(), contenido.size());
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"row") {
            agregarFila(hoja, celdas, fila, false);
        } else if (token == QXmlStreamReader::StartElement && xml.name() == u"c") {
            const QString tipo = xml.attributes().value(QLatin1String("t")).toString();
            const int dada = columna(xml.attributes().value(QLatin1String("r")));
            const int col = dada >= 0 ? dada : siguiente;
            if (col >= kMaximoColumnasTallas)
                rechazar(demasiadasColumnas(fila));
            siguiente = col + 1;
            QString valor;
            // Visits the children of the cell and stops at its end tag. Each branch must read its
            // child through to the end, or the loop would go down into it.
            while (xml.readNextStartElement()) {
                if (xml.name() == u"f")
                    rechazar(formula(fila, xml.readElementText()));
                if (xml.name() == u"v") {
                    valor = xml.readElementText();
                } else if (xml.name() == u"is") {
                    while (xml.readNextStartElement())
                        if (xml.name() == u"t")
                            valor += xml.readElementText();
                        else
                            xml.skipCurrentElement();
                } else {
                    xml.skipCurrentElement();
                }
                if (valor.size() > kMaximoCaracteresCelda)
                    rechazar(celdaLarga(fila));
            }
            if (tipo == u"s") {
                const int indice = valor.toInt();
                if (indice < 0 || indice >= compartidos.size())
                    rechazar(QStringLiteral("El libro está dañado: la fila %1 nombra un texto "
                                            "que no tiene.")
                                 .arg(fila));
                valor = compartidos.at(indice);
            } else if ((tipo.isEmpty() || tipo == u"n") && !valor.isEmpty()) {
                // Fifteen digits drop the tail of a binary fraction: 38.100000000000001 becomes
                // 38.1, and 100.0 becomes 100. A value that is no number stays as it is.
                bool numero = false;
                const double cantidad = valor.toDouble(&numero);
                if (numero)
                    valor = QString::number(cantidad, 'g', 15);
            }
            // A sheet may leave out empty cells: with only A and D present, two empty texts are
            // added before D, so that positions match the header's.
            while (celdas.size() < col)
                celdas << QString();
            celdas << valor;
        }
    }
    // Checked before terminar, so that a sheet damaged before its first row is called damaged and
    // not empty.
    errorXml(xml, nombreHoja);
    terminar(hoja);
    return hoja;
}

} // namespace

HojaTallas LeerArchivoTallas(const QString& archivo, const Progreso& progreso) {
    // Comes before any opening: the close further down would already drop the locks.
    noEsArchivoAbierto(archivo);
    const QFileInfo datos(archivo);
    if (datos.size() == 0)
        rechazar(QStringLiteral("El archivo está vacío."));
    if (datos.size() > kMaximoBytesTallas)
        rechazar(QStringLiteral("El archivo pasa de %1 MB; no parece un archivo de tallas.")
                     .arg(kMaximoBytesTallas / (1024 * 1024)));
    QFile entrada(archivo);
    if (!entrada.open(QIODevice::ReadOnly))
        rechazar(QStringLiteral("No se pudo leer el archivo %1: %2")
                     .arg(archivo, entrada.errorString()));
    const QByteArray bytes = entrada.readAll();
    entrada.close();
    // The content decides, not the name: a workbook named .csv is read as a workbook. It is opened
    // again by its path, since Zip takes no bytes.
    if (bytes.startsWith("PK\x03\x04"))
        return leerXlsx(archivo, progreso);
    if (datos.suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        rechazar(QStringLiteral("El archivo %1 no es un libro de Excel (.xlsx).").arg(archivo));
    return leerCsv(bytes, progreso);
}
