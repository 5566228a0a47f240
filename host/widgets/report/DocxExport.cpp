/*
 * Turns a prepared report into a Word document: a zip package whose main part is WordprocessingML.
 * Write hands each band to a DocumentWriter, which streams it to a temporary file: header and data
 * bands become rows of a table, other bands become paragraphs and inline pictures. Structure goes
 * through an XML writer, while table rows and text runs are built as bytes and written to the same
 * device, so the order of the two kinds of write matters. Encoded pictures stay in memory until
 * the archive is put together, after finish() has closed the document.
 */
#include "host/widgets/report/DocxExport.h"

#include "host/core/Exceptions.h"
#include "host/widgets/report/ZipArchive.h"

#include <QHash>
#include <QTemporaryFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace host {

namespace {

const QString kWordNs =
    QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
// Also the base of the relationship types: Write appends /officeDocument and /image to it.
const QString kRelationshipNs =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kPictureNs =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString kDrawingNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kPlacementNs =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");

// Hundredths of a millimetre to twips: an inch is 2540 of the former and 1440 of the latter. A
// width of 21000 gives 11905.5, rounded to 11906.
int twips(int hundredths) {
    return int(std::lround(hundredths * 1440.0 / 2540.0));
}
// Hundredths of a millimetre to the units of drawings, 914400 to the inch: 914400 / 2540 is
// exactly 360, so nothing is rounded. The product is made in 64 bits because it outgrows an int at
// about 60 metres.
qint64 emu(int hundredths) {
    return qint64(hundredths) * 360;
}

// Text as XML content or attribute value: escaped, without the control characters that XML
// does not allow.
QByteArray escaped(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            result += QLatin1String("&amp;");
            break;
        case u'<':
            result += QLatin1String("&lt;");
            break;
        case u'>':
            result += QLatin1String("&gt;");
            break;
        case u'"':
            result += QLatin1String("&quot;");
            break;
        default:
            // Line feeds are dropped here as well, so runOf splits a text at them before it
            // escapes the pieces.
            if (c.unicode() >= 0x20 || c == u'\t')
                result += c;
        }
    }
    return result.toUtf8();
}

// Header and data bands share one table, which stays open from band to band until a band of
// another kind or the end of the report closes it.
bool inTable(const TfrxLogicalBand& band) {
    return band.kind == TfrxBandKind::Header || band.kind == TfrxBandKind::MasterData;
}

QString alignmentOf(Qt::Alignment alignment) {
    // Centre is tested first, so it wins if both flags are set; whatever is neither centred nor
    // right-aligned, justified text included, comes out as left.
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("center");
    return alignment & Qt::AlignRight ? QStringLiteral("right") : QStringLiteral("left");
}

// The document part, written band by band; the pictures it refers to are collected on the way.
class DocumentWriter {
public:
    // What Write needs to store a picture and link it: the id the document refers to it by, its
    // path relative to the word/ folder, and the encoded bytes.
    struct Picture {
        QString relationship;
        QString part;
        QByteArray data;
    };

    // Opens the document and its body, which stay open until finish(). The device must already be
    // open for writing and, like the report, must outlive the writer, since both are kept by
    // reference.
    DocumentWriter(QIODevice& document, const TfrxPreparedReport& report,
                   std::function<QByteArray(const QImage&)> encode, QString extension)
        : report_(report), encode_(std::move(encode)), extension_(std::move(extension)),
          device_(document), xml_(&document) {
        xml_.writeStartDocument();
        // Declared before the root element so that the declarations land on it and hold for the
        // whole document. The rows and runs written as bytes spell out the prefix w themselves, so
        // it has to stay the one bound to this namespace.
        xml_.writeNamespace(kWordNs, QStringLiteral("w"));
        xml_.writeNamespace(kRelationshipNs, QStringLiteral("r"));
        xml_.writeNamespace(kPlacementNs, QStringLiteral("wp"));
        xml_.writeNamespace(kDrawingNs, QStringLiteral("a"));
        xml_.writeNamespace(kPictureNs, QStringLiteral("pic"));
        xml_.writeStartElement(kWordNs, QStringLiteral("document"));
        xml_.writeStartElement(kWordNs, QStringLiteral("body"));
    }

    void band(const TfrxLogicalBand& band) {
        if (inTable(band)) {
            if (!tableOpen_)
                openTable();
            for (const TfrxLogicalLine& line : band.lines)
                tableRow(line);
            return;
        }
        // A paragraph must not end up between the rows, so the table is closed before anything
        // else is written. The next header or data band then starts a new table.
        closeTable();
        for (const TfrxLogicalPicture& picture : band.pictures)
            pictureParagraph(picture);
        for (const TfrxLogicalLine& line : band.lines)
            paragraph(line);
    }

    // Call it once, after the last band: it ends the table if one is open, then the body and the
    // document. The section properties, with page size and margins in twips, have to be the last
    // child of the body.
    void finish() {
        closeTable();
        const QMargins& margins = report_.margins;
        xml_.writeStartElement(kWordNs, QStringLiteral("sectPr"));
        xml_.writeEmptyElement(kWordNs, QStringLiteral("pgSz"));
        attribute(QStringLiteral("w"), twips(report_.paper.width()));
        attribute(QStringLiteral("h"), twips(report_.paper.height()));
        xml_.writeEmptyElement(kWordNs, QStringLiteral("pgMar"));
        attribute(QStringLiteral("top"), twips(margins.top()));
        attribute(QStringLiteral("right"), twips(margins.right()));
        attribute(QStringLiteral("bottom"), twips(margins.bottom()));
        attribute(QStringLiteral("left"), twips(margins.left()));
        attribute(QStringLiteral("header"), 0);
        attribute(QStringLiteral("footer"), 0);
        attribute(QStringLiteral("gutter"), 0);
        xml_.writeEndElement(); // sectPr
        xml_.writeEndElement(); // body
        xml_.writeEndElement(); // document
        xml_.writeEndDocument();
    }

    const QList<Picture>& pictures() const { return pictures_; }

private:
    // Adds an attribute to the element begun just before; once content or another element has been
    // written, that start tag is closed and it is too late. The name gets the w prefix, which
    // WordprocessingML expects on its attributes.
    void attribute(const QString& name, const QString& value) {
        xml_.writeAttribute(kWordNs, name, value);
    }
    void attribute(const QString& name, qint64 value) { attribute(name, QString::number(value)); }
    void element(const QString& name, const QString& value) {
        xml_.writeEmptyElement(kWordNs, name);
        attribute(QStringLiteral("val"), value);
    }

    void openTable() {
        tableOpen_ = true;
        xml_.writeStartElement(kWordNs, QStringLiteral("tbl"));
        xml_.writeStartElement(kWordNs, QStringLiteral("tblPr"));
        xml_.writeEmptyElement(kWordNs, QStringLiteral("tblW"));
        // The report's columns are edges, one more than there are columns, so the table's width is
        // the last edge less the first. Edges 0, 2540 and 6350 give columns of 1440 and 2160 twips
        // in a table of 3600. The list must not be empty.
        attribute(QStringLiteral("w"), twips(report_.columns.back() - report_.columns.front()));
        attribute(QStringLiteral("type"), QStringLiteral("dxa"));
        // A fixed layout keeps Word from resizing the columns to their contents, so they hold the
        // widths of the grid below.
        xml_.writeEmptyElement(kWordNs, QStringLiteral("tblLayout"));
        attribute(QStringLiteral("type"), QStringLiteral("fixed"));
        xml_.writeEndElement(); // tblPr
        xml_.writeStartElement(kWordNs, QStringLiteral("tblGrid"));
        for (int column = 0; column < report_.columnCount(); ++column) {
            xml_.writeEmptyElement(kWordNs, QStringLiteral("gridCol"));
            attribute(QStringLiteral("w"),
                      twips(report_.columns[column + 1] - report_.columns[column]));
        }
        xml_.writeEndElement(); // tblGrid
    }

    // Does nothing when no table is open, so band() and finish() can call it without checking. The
    // end element closes tbl only because each method ends the elements it starts and the raw rows
    // are balanced.
    void closeTable() {
        if (!tableOpen_)
            return;
        xml_.writeEndElement(); // tbl
        tableOpen_ = false;
    }

    // A row of the table, written as text: the rows are most of the document and look alike,
    // so each cell's properties are made once for its column and look, and only the texts
    // are escaped.
    void tableRow(const TfrxLogicalLine& line) {
        // The height is a minimum: a row whose text wraps onto more lines grows instead of cutting
        // it off.
        QByteArray row = "<w:tr><w:trPr><w:trHeight w:val=\"" +
                         QByteArray::number(twips(line.height)) +
                         "\" w:hRule=\"atLeast\"/></w:trPr>";
        // cells_ is kept between rows as a buffer; the index of a cell in it is its column.
        report_.cellsByColumn(line, cells_);
        for (int column = 0; column < cells_.size(); ++column) {
            const TfrxLogicalCell& cell = cells_[column];
            row += cellStart(column, cell);
            if (!cell.text.isEmpty())
                row += runOf(cell);
            // Closes the paragraph and the cell that cellStart left open. An empty cell still gets
            // its paragraph, because Word requires one in every table cell.
            row += "</w:p></w:tc>";
        }
        row += "</w:tr>";
        raw(row);
    }

    // A cell up to its paragraph's properties: width, frame, background, alignment.
    const QByteArray& cellStart(int column, const TfrxLogicalCell& cell) {
        // The column is part of the key because the width is written into the result. Whatever
        // else is read from the cell below must be covered by TfrxCellLook, or cells that differ
        // in it would share the first one's properties.
        const std::pair key(column, TfrxCellLook::of(cell));
        if (const auto known = cellStarts_.constFind(key); known != cellStarts_.cend())
            return *known;
        QByteArray start =
            "<w:tc><w:tcPr><w:tcW w:w=\"" +
            QByteArray::number(twips(report_.columns[column + 1] - report_.columns[column])) +
            "\" w:type=\"dxa\"/>";
        // The properties follow the order the format's schema sets: width, borders, shading,
        // vertical alignment. Border sizes count eighths of a point, so 4 is a line of half a
        // point.
        if (cell.framed) {
            start += "<w:tcBorders>";
            for (const char* side : {"top", "left", "bottom", "right"})
                start +=
                    QByteArray("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:color=\"000000\"/>";
            start += "</w:tcBorders>";
        }
        // An invalid colour leaves the shading out. Otherwise the name loses its leading # and is
        // put in capitals: #ffcc00 becomes FFCC00.
        if (cell.fill.isValid())
            start += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" +
                     cell.fill.name().mid(1).toUpper().toLatin1() + "\"/>";
        start +=
            "<w:vAlign w:val=\"" +
            QByteArray(cell.alignment & Qt::AlignVCenter  ? "center"
                       : cell.alignment & Qt::AlignBottom ? "bottom"
                                                          : "top") +
            "\"/></w:tcPr><w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/><w:jc w:val=\"" +
            alignmentOf(cell.alignment).toLatin1() + "\"/></w:pPr>";
        // The reference points into the hash and holds only until the next insertion; tableRow
        // copies the bytes at once.
        return *cellStarts_.insert(key, start);
    }

    // A line outside the table: its memos at tab stops where they stand in the band.
    void paragraph(const TfrxLogicalLine& line) {
        // tabbed runs parallel to line.cells and tells which runs need a tab before them; stops
        // holds the matching positions. A left-aligned cell at the band's left edge needs neither,
        // as the paragraph starts there.
        QList<std::pair<int, QString>> stops;
        QList<bool> tabbed;
        for (const TfrxLogicalCell& cell : line.cells) {
            const bool left = !(cell.alignment & (Qt::AlignHCenter | Qt::AlignRight));
            tabbed.append(!left || cell.left > 0);
            if (!tabbed.back())
                continue;
            // The stop stands where the alignment anchors the text: at the cell's left edge, its
            // middle or its right edge. For a cell at 2000 that is 3000 wide, these are 2000, 3500
            // and 5000.
            if (left)
                stops.append({cell.left, QStringLiteral("left")});
            else if (cell.alignment & Qt::AlignHCenter)
                stops.append({cell.left + cell.width / 2, QStringLiteral("center")});
            else
                stops.append({cell.left + cell.width, QStringLiteral("right")});
        }
        // Sorted by position, as tab stops are listed from left to right. The runs below keep the
        // order of line.cells, so a text meets its own stop when the cells come from left to
        // right.
        std::sort(stops.begin(), stops.end());
        xml_.writeStartElement(kWordNs, QStringLiteral("p"));
        xml_.writeStartElement(kWordNs, QStringLiteral("pPr"));
        if (!stops.isEmpty()) {
            xml_.writeStartElement(kWordNs, QStringLiteral("tabs"));
            for (const auto& [position, kind] : stops) {
                xml_.writeEmptyElement(kWordNs, QStringLiteral("tab"));
                attribute(QStringLiteral("val"), kind);
                attribute(QStringLiteral("pos"), twips(position));
            }
            xml_.writeEndElement(); // tabs
        }
        // The schema also orders a paragraph's properties: tabs, then spacing, then indent, then
        // alignment.
        noSpacing();
        xml_.writeEndElement(); // pPr
        for (qsizetype i = 0; i < line.cells.size(); ++i) {
            // The tab gets a run of its own before the text. A cell without text still gets its
            // tab, so the cells after it keep to their stops.
            if (tabbed[i]) {
                xml_.writeStartElement(kWordNs, QStringLiteral("r"));
                xml_.writeEmptyElement(kWordNs, QStringLiteral("tab"));
                xml_.writeEndElement();
            }
            raw(runOf(line.cells[i]));
        }
        xml_.writeEndElement(); // p
    }

    // Writes zero spacing explicitly, so that no default gap is added between lines. Call it while
    // pPr is open.
    void noSpacing() {
        xml_.writeEmptyElement(kWordNs, QStringLiteral("spacing"));
        attribute(QStringLiteral("before"), 0);
        attribute(QStringLiteral("after"), 0);
    }

    // A run of the cell's text in its font and colour, a line break for each new line.
    QByteArray runOf(const TfrxLogicalCell& cell) {
        // The opening of a run is made once for each look and shared by table cells and
        // paragraphs. Font and colour must therefore be part of TfrxCellLook, as must anything
        // else added to these properties.
        const TfrxCellLook look = TfrxCellLook::of(cell);
        auto start = runStarts_.constFind(look);
        if (start == runStarts_.cend()) {
            // Escaped because the family name goes into attribute values that bypass the XML
            // writer.
            const QByteArray family = escaped(cell.font.family);
            QByteArray properties = "<w:r><w:rPr><w:rFonts w:ascii=\"" + family + "\" w:hAnsi=\"" +
                                    family + "\" w:cs=\"" + family + "\"/>";
            if (cell.font.bold)
                properties += "<w:b/>";
            if (cell.font.italic)
                properties += "<w:i/>";
            // Font sizes are given in half points, so 10.5 points is written as 21.
            properties += "<w:color w:val=\"" + cell.color.name().mid(1).toUpper().toLatin1() +
                          "\"/><w:sz w:val=\"" +
                          QByteArray::number(qint64(std::lround(cell.font.size * 2))) +
                          "\"/></w:rPr>";
            start = runStarts_.insert(look, properties);
        }
        // A copy, so the appended text leaves the cached opening as it is.
        QByteArray run = *start;
        qsizetype lineStart = 0;
        // Runs one step past the end so that the last line is written like the others. For "A\nB"
        // it writes A at 1, sets lineStart to 2, and at 3 writes a break and B. An empty text
        // gives one empty text element.
        for (qsizetype i = 0; i <= cell.text.size(); ++i) {
            if (i < cell.text.size() && cell.text[i] != u'\n')
                continue;
            if (lineStart > 0)
                run += "<w:br/>";
            // Without the preserve attribute, spaces at the start and end of the text would be
            // lost.
            run += "<w:t xml:space=\"preserve\">" +
                   escaped(QStringView(cell.text).sliced(lineStart, i - lineStart)) + "</w:t>";
            lineStart = i + 1;
        }
        return run + "</w:r>";
    }

    // Text written past the XML writer, at the place where it stands.
    void raw(const QByteArray& text) {
        xml_.writeCharacters(QString()); // closes the element the writer has open
        // This works because the XML writer writes to the same device. It knows nothing of these
        // bytes, so they must be UTF-8, already escaped, and close each element they open.
        device_.write(text);
    }

    // Writes the picture in a paragraph of its own, placed in the flow of the text: of its
    // position only the distance from the left is kept, as an indent. Its size is given in drawing
    // units, both for the space it takes and for the shape itself.
    void pictureParagraph(const TfrxLogicalPicture& picture) {
        // Numbers start at 1 and serve for the file name, the relationship and the drawing ids,
        // which keeps these distinct within the document: image1, rIdImage1, 1.
        const qsizetype number = pictures_.size() + 1;
        const QString file = QStringLiteral("image%1.%2").arg(number).arg(extension_);
        // Encoded right away, so only the encoded bytes are kept until the archive is written, not
        // the image.
        pictures_.append({QStringLiteral("rIdImage%1").arg(number), QStringLiteral("media/") + file,
                          encode_(picture.image)});
        const QString cx = QString::number(emu(picture.target.width()));
        const QString cy = QString::number(emu(picture.target.height()));
        const QString id = QString::number(number);
        const QString& wp = kPlacementNs;
        const QString& a = kDrawingNs;

        xml_.writeStartElement(kWordNs, QStringLiteral("p"));
        xml_.writeStartElement(kWordNs, QStringLiteral("pPr"));
        noSpacing();
        xml_.writeEmptyElement(kWordNs, QStringLiteral("ind"));
        attribute(QStringLiteral("left"), twips(picture.target.x()));
        xml_.writeEndElement(); // pPr
        xml_.writeStartElement(kWordNs, QStringLiteral("r"));
        xml_.writeStartElement(kWordNs, QStringLiteral("drawing"));
        xml_.writeStartElement(wp, QStringLiteral("inline"));
        xml_.writeEmptyElement(wp, QStringLiteral("extent"));
        // Attributes of the drawing elements carry no prefix, unlike those of WordprocessingML, so
        // they are written directly and not through attribute().
        xml_.writeAttribute(QStringLiteral("cx"), cx);
        xml_.writeAttribute(QStringLiteral("cy"), cy);
        xml_.writeEmptyElement(wp, QStringLiteral("docPr"));
        xml_.writeAttribute(QStringLiteral("id"), id);
        xml_.writeAttribute(QStringLiteral("name"), picture.object);
        xml_.writeStartElement(a, QStringLiteral("graphic"));
        xml_.writeStartElement(a, QStringLiteral("graphicData"));
        xml_.writeAttribute(QStringLiteral("uri"), kPictureNs);
        xml_.writeStartElement(kPictureNs, QStringLiteral("pic"));
        xml_.writeStartElement(kPictureNs, QStringLiteral("nvPicPr"));
        xml_.writeEmptyElement(kPictureNs, QStringLiteral("cNvPr"));
        xml_.writeAttribute(QStringLiteral("id"), id);
        xml_.writeAttribute(QStringLiteral("name"), file);
        xml_.writeEmptyElement(kPictureNs, QStringLiteral("cNvPicPr"));
        xml_.writeEndElement(); // nvPicPr
        xml_.writeStartElement(kPictureNs, QStringLiteral("blipFill"));
        xml_.writeEmptyElement(a, QStringLiteral("blip"));
        // The link to the image data: the id must match one in document.xml.rels, which Write
        // makes from the same list of pictures. Here the attribute does need the prefix of the
        // relationship namespace.
        xml_.writeAttribute(kRelationshipNs, QStringLiteral("embed"),
                            pictures_.back().relationship);
        // Stretches the image over the whole shape, whatever its size in pixels.
        xml_.writeStartElement(a, QStringLiteral("stretch"));
        xml_.writeEmptyElement(a, QStringLiteral("fillRect"));
        xml_.writeEndElement(); // stretch
        xml_.writeEndElement(); // blipFill
        xml_.writeStartElement(kPictureNs, QStringLiteral("spPr"));
        xml_.writeStartElement(a, QStringLiteral("xfrm"));
        xml_.writeEmptyElement(a, QStringLiteral("off"));
        xml_.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
        xml_.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
        xml_.writeEmptyElement(a, QStringLiteral("ext"));
        xml_.writeAttribute(QStringLiteral("cx"), cx);
        xml_.writeAttribute(QStringLiteral("cy"), cy);
        xml_.writeEndElement(); // xfrm
        xml_.writeStartElement(a, QStringLiteral("prstGeom"));
        xml_.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
        xml_.writeEmptyElement(a, QStringLiteral("avLst"));
        xml_.writeEndElement(); // prstGeom
        xml_.writeEndElement(); // spPr
        xml_.writeEndElement(); // pic
        xml_.writeEndElement(); // graphicData
        xml_.writeEndElement(); // graphic
        xml_.writeEndElement(); // inline
        xml_.writeEndElement(); // drawing
        xml_.writeEndElement(); // r
        xml_.writeEndElement(); // p
    }

    const TfrxPreparedReport& report_;
    std::function<QByteArray(const QImage&)> encode_;
    QString extension_;
    // The device under xml_, kept for the rows and runs that raw() writes directly.
    QIODevice& device_;
    QXmlStreamWriter xml_;
    QList<TfrxLogicalCell> cells_;
    QHash<std::pair<int, TfrxCellLook>, QByteArray> cellStarts_;
    QHash<TfrxCellLook, QByteArray> runStarts_;
    bool tableOpen_ = false;
    QList<Picture> pictures_;
};

// Tells the reader the type of each part by its extension, with an override for the main document.
// Both picture formats are declared whether or not they occur; a PictureExtension other than png
// or jpeg would need an entry of its own.
QByteArray contentTypes() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>");
}

// Builds a relationships part in which all targets share one type; targets are relative to the
// folder of the part they belong to. With no targets the result is an empty list, as for a report
// without pictures.
QByteArray relationships(const QList<std::pair<QString, QString>>& targets, const QString& type) {
    QByteArray result;
    QXmlStreamWriter xml(&result);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Relationships"));
    // The start tag is still open, so the declaration lands on Relationships and its children
    // inherit it.
    xml.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    for (const auto& [id, target] : targets) {
        xml.writeEmptyElement(QStringLiteral("Relationship"));
        xml.writeAttribute(QStringLiteral("Id"), id);
        xml.writeAttribute(QStringLiteral("Type"), type);
        xml.writeAttribute(QStringLiteral("Target"), target);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return result;
}

} // namespace

TfrxDOCXExport::TfrxDOCXExport(QObject* owner) : TfrxOfficeExport(owner) {}

QString TfrxDOCXExport::Description() const {
    return QStringLiteral("Exportar a Word");
}
QString TfrxDOCXExport::FileFilter() const {
    return QStringLiteral("Documento de Word (*.docx)");
}
QString TfrxDOCXExport::DefaultExtension() const {
    return QStringLiteral("docx");
}

void TfrxDOCXExport::Write(const TfrxReportSource& report, const QString& fileName,
                           const TfrxProgress& progress) {
    // The document part goes to a file beside the export as it is written, so that it does
    // not have to fit in memory; the archive takes it from there.
    QTemporaryFile body(fileName + QStringLiteral("-document-XXXXXX.xml"));
    if (!body.open())
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, body.errorString()));
    // The writer needs the page and the column edges before the first band, so it is built from
    // the report's head.
    DocumentWriter document(
        body, report.Head(), [this](const QImage& image) { return EncodePicture(image); },
        PictureExtension());
    report.Read(
        {}, [&](const TfrxLogicalBand& band) { document.band(band); }, progress);
    document.finish();
    // A write that failed on the way (a full disk) dropped its text even if the disk has room
    // again by the end.
    if (!body.flush() || body.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, body.errorString()));

    // Made only once the document part is complete, so a failure or a cancelled read comes before
    // anything is done with the export's own name.
    ZipArchive archive(fileName);
    archive.Add(QStringLiteral("[Content_Types].xml"), contentTypes());
    // The package's root relationships lead the reader to the main document; without this entry it
    // would not be found.
    archive.Add(
        QStringLiteral("_rels/.rels"),
        relationships({{QStringLiteral("rIdDocument"), QStringLiteral("word/document.xml")}},
                      kRelationshipNs + QStringLiteral("/officeDocument")));
    QList<std::pair<QString, QString>> images;
    for (const DocumentWriter::Picture& picture : document.pictures()) {
        images.append({picture.relationship, picture.part});
        // The part's path is relative to word/, where the document lies, so the archive needs the
        // folder in front while the relationship does not.
        archive.Add(QStringLiteral("word/") + picture.part, picture.data);
    }
    archive.AddFile(QStringLiteral("word/document.xml"), body.fileName());
    archive.Add(QStringLiteral("word/_rels/document.xml.rels"),
                relationships(images, kRelationshipNs + QStringLiteral("/image")));
    archive.Close();
}

} // namespace host
