/*
 * Saves a prepared report to a binary file and reads it back. SavePreparedReport runs a Writer
 * over a file that replaces the old one at the commit; LoadPreparedReport tests the signature and
 * the version, then hands the open file to a Reader. Writer and Reader mirror each other field by
 * field, with nothing in the stream to mark where a field begins, so a change of order or type in
 * one must be made in the other. Both number repeated names, fonts and pictures in the order of
 * first use. Whatever the Reader rejects is thrown as Damaged and leaves the loader as an
 * Exception.
 */
#include "host/widgets/report/PreparedReportFile.h"

#include "host/core/Exceptions.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <algorithm>

namespace host {

namespace {

// The file: this signature, the version, then the report in a QDataStream of Qt 6.4. Names
// that repeat (bands, objects, font families), fonts and pictures are written the first time
// with the next number and later by that number alone.
constexpr char kSignature[] = "QUENDAL-REPORTE\n";
// Leaves out the literal's closing zero, so the file holds the 16 visible bytes, line feed
// included.
constexpr qsizetype kSignatureSize = sizeof(kSignature) - 1;
// To be raised when the layout of the stream changes, because the loader accepts this number
// alone.
constexpr quint16 kVersion = 1;

// The order must be that of the alternatives in TfrxDisplayItem::content: the Writer stores the
// variant's index and the Reader compares it with these names.
enum ItemKind : quint8 { FillKind, PictureKind, TextKind, FrameKind };
// A cell's value as the exports use it: a number stays a number, anything else is its text.
enum ValueKind : quint8 { NoValue, IntegerValue, RealValue, TextValue };

// Joins several lambdas into one object with all their call operators, so that std::visit picks
// the one for the type the variant holds.
template <class... Visitors> struct Overloaded : Visitors... { using Visitors::operator()...; };

// Writes one report to an open device. The constructor writes the signature and the version,
// report() the rest, and ok() tells at the end whether the stream took it all.
class Writer {
public:
    explicit Writer(QIODevice& device) : out_(&device) {
        out_.writeRawData(kSignature, int(kSignatureSize));
        // Comes before the stream's version is set, which does no harm: a quint16 is the same two
        // bytes in any of them, so the loader can read it with a stream of default settings.
        out_ << kVersion;
        out_.setVersion(QDataStream::Qt_6_4);
    }

    void report(const TfrxPreparedReport& report) {
        out_ << report.name << report.fileName << report.paper << report.margins << report.columns;
        out_ << quint32(report.pages.size());
        // Lists are stored as a 32-bit count followed by their elements, which is how the Reader
        // knows where one ends.
        for (const TfrxPreparedPage& page : report.pages) {
            out_ << page.outline << quint32(page.items.size());
            for (const TfrxDisplayItem& item : page.items)
                displayItem(item);
        }
        out_ << quint32(report.bands.size());
        for (const TfrxLogicalBand& band : report.bands)
            logicalBand(band);
    }

    // QDataStream keeps its first error until it is reset, so one look after the last write covers
    // the earlier ones.
    bool ok() const { return out_.status() == QDataStream::Ok; }

private:
    void displayItem(const TfrxDisplayItem& item) {
        // The kind goes first, ahead of the fields common to all items; the part that depends on
        // it comes last.
        out_ << quint8(item.content.index());
        name(item.band);
        name(item.object);
        out_ << item.rect;
        std::visit(Overloaded{
                       [&](const TfrxFillItem& fill) { color(fill.color); },
                       [&](const TfrxPictureItem& picture) {
                           image(picture.image);
                           out_ << picture.target;
                       },
                       [&](const TfrxTextItem& text) {
                           out_ << text.text;
                           font(text.font);
                           color(text.color);
                           out_ << text.clipped << quint32(text.lines.size());
                           for (const TfrxPlacedLine& line : text.lines)
                               out_ << line.baseline << line.text;
                       },
                       [&](const TfrxFrameItem& frame) {
                           const TfrxFrame& f = frame.frame;
                           // One bit for a side: left 1, top 2, right 4, bottom 8. A frame with
                           // left and bottom lines is stored as 1 + 8 = 9.
                           out_ << quint8(f.left | f.top << 1 | f.right << 2 | f.bottom << 3)
                                << qint32(f.width);
                           color(f.color);
                       },
                   },
                   item.content);
    }

    void logicalBand(const TfrxLogicalBand& band) {
        name(band.name);
        out_ << quint8(band.kind) << qint32(band.height) << quint32(band.lines.size());
        for (const TfrxLogicalLine& line : band.lines) {
            out_ << qint32(line.top) << qint32(line.height) << quint32(line.cells.size());
            for (const TfrxLogicalCell& cell : line.cells) {
                name(cell.object);
                out_ << qint32(cell.left) << qint32(cell.width) << cell.text;
                value(cell.value);
                font(cell.font);
                color(cell.color);
                color(cell.fill);
                out_ << qint32(cell.alignment) << cell.framed;
            }
        }
        out_ << quint32(band.pictures.size());
        for (const TfrxLogicalPicture& picture : band.pictures) {
            name(picture.object);
            image(picture.image);
            out_ << picture.box << picture.target;
        }
    }

    void name(const QString& text) {
        // A name seen before costs four bytes, its number; the text follows the number the first
        // time alone.
        if (once(names_, text))
            out_ << text;
    }
    void font(const TfrxFont& font) {
        // The four fields are joined into a text to serve as the key, so fonts are matched by
        // content and not by object.
        const QString key = QStringLiteral("%1|%2|%3|%4")
                                .arg(font.family)
                                .arg(font.size)
                                .arg(font.bold)
                                .arg(font.italic);
        if (once(fonts_, key)) {
            // The family goes through the table of names, so two sizes of one family store its
            // text once. The font's own number is already written by then, and the Reader takes
            // them in that order.
            name(font.family);
            out_ << font.size << font.bold << font.italic;
        }
    }
    void image(const QImage& image) {
        // Copies of a QImage that share their pixels have the same cache key, so a logo repeated
        // on 50 pages is stored once. Equal pictures loaded separately have different keys and are
        // stored separately.
        if (!once(images_, image.cacheKey()))
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        out_ << png;
    }
    // An invalid color also yields an rgba value, so the flag is what tells no color from a real
    // one.
    void color(const QColor& color) { out_ << color.isValid() << quint32(color.rgba()); }
    // The tag tells Reader::value what to read next; a null value is the tag alone. Integers are
    // widened to 64 bits and reals to double, so an int comes back as a 64-bit integer. Types not
    // listed here, dates among them, come back as text.
    void value(const QVariant& value) {
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            out_ << quint8(NoValue);
            break;
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::LongLong:
            out_ << quint8(IntegerValue) << value.toLongLong();
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            out_ << quint8(RealValue) << value.toDouble();
            break;
        default:
            out_ << quint8(TextValue) << value.toString();
        }
    }

    // Writes the number of a value; true when it is new, and the value itself must follow.
    template <class Key> bool once(QHash<Key, quint32>& known, const Key& key) {
        const auto found = known.constFind(key);
        if (found != known.cend()) {
            out_ << *found;
            return false;
        }
        // The size before the insertion is the next free number: 0 for the first key, 1 for the
        // second. The Reader counts the same way, so numbers must have no gaps.
        const auto number = quint32(known.size());
        known.insert(key, number);
        out_ << number;
        return true;
    }

    QDataStream out_;
    // Three separate tables, each numbered from 0; the place in the stream tells which one a
    // number refers to.
    QHash<QString, quint32> names_;
    QHash<QString, quint32> fonts_;
    QHash<qint64, quint32> images_;
};

// Thrown inside the reader for anything that does not fit the format.
struct Damaged {};

// Rebuilds the report by reading in the Writer's order, starting after the signature and the
// version, which the loader has already consumed. Every value read is followed by a check before
// the report is returned, so a file cut short ends in Damaged.
class Reader {
public:
    explicit Reader(QIODevice& device) : in_(&device) { in_.setVersion(QDataStream::Qt_6_4); }

    TfrxPreparedReport report() {
        TfrxPreparedReport report;
        in_ >> report.name >> report.fileName >> report.paper >> report.margins >> report.columns;
        // Zero or negative paper is refused here because the preview divides by the paper's width
        // and height to fit a page.
        check(report.paper.width() > 0 && report.paper.height() > 0);
        // The exports' columns: from the left edge, at least one, each edge right of the last.
        check(report.columns.size() >= 2 && report.columns.front() == 0 &&
              std::adjacent_find(report.columns.begin(), report.columns.end(),
                                 std::greater_equal<>()) == report.columns.end());
        // Elements are read and checked one at a time and no room is reserved from the count, so a
        // damaged count in the billions fails as soon as the data runs out.
        for (quint32 pages = count(); pages > 0; --pages) {
            TfrxPreparedPage& page = report.pages.emplace_back();
            in_ >> page.outline;
            for (quint32 items = count(); items > 0; --items)
                page.items.append(displayItem());
        }
        for (quint32 bands = count(); bands > 0; --bands)
            report.bands.append(logicalBand());
        // Bytes left over after the last band also mean that the file does not fit the format.
        check(in_.atEnd());
        return report;
    }

private:
    void check(bool condition) const {
        // The stream's status is tested along with the condition, so check(true) asks just whether
        // the last reads worked.
        if (!condition || in_.status() != QDataStream::Ok)
            throw Damaged();
    }
    quint32 count() {
        quint32 value = 0;
        in_ >> value;
        check(true);
        return value;
    }
    template <class T> T read() {
        // Starts from an empty value, since a failed read need not leave anything useful in it.
        T value{};
        in_ >> value;
        check(true);
        return value;
    }

    TfrxDisplayItem displayItem() {
        TfrxDisplayItem item;
        const auto kind = read<quint8>();
        item.band = name();
        item.object = name();
        item.rect = read<QRect>();
        // The kind was read before the names and the rectangle but is judged here; an unknown one
        // falls to the default and is refused.
        switch (kind) {
        case FillKind:
            item.content = TfrxFillItem{color()};
            break;
        case PictureKind: {
            TfrxPictureItem picture;
            picture.image = image();
            picture.target = read<QRect>();
            item.content = picture;
            break;
        }
        case TextKind: {
            TfrxTextItem text;
            text.text = read<QString>();
            text.font = font();
            text.color = color();
            text.clipped = read<bool>();
            for (quint32 lines = count(); lines > 0; --lines) {
                TfrxPlacedLine line;
                in_ >> line.baseline >> line.text;
                check(true);
                text.lines.append(line);
            }
            item.content = text;
            break;
        }
        case FrameKind: {
            TfrxFrame frame;
            const auto sides = read<quint8>();
            // Four sides make 15 the highest value; a higher one has bits that the Writer does not
            // set.
            check(sides < 16);
            frame.left = sides & 1;
            frame.top = sides & 2;
            frame.right = sides & 4;
            frame.bottom = sides & 8;
            frame.width = read<qint32>();
            frame.color = color();
            item.content = TfrxFrameItem{frame};
            break;
        }
        default:
            throw Damaged();
        }
        return item;
    }

    TfrxLogicalBand logicalBand() {
        TfrxLogicalBand band;
        band.name = name();
        const auto kind = read<quint8>();
        // The byte is tested before the cast, so that no number above PageFooter becomes a band
        // kind.
        check(kind <= quint8(TfrxBandKind::PageFooter));
        band.kind = TfrxBandKind(kind);
        band.height = read<qint32>();
        for (quint32 lines = count(); lines > 0; --lines) {
            // The reference holds while the line is filled, because the inner loop appends to the
            // line's cells and not to the band's lines.
            TfrxLogicalLine& line = band.lines.emplace_back();
            line.top = read<qint32>();
            line.height = read<qint32>();
            for (quint32 cells = count(); cells > 0; --cells) {
                TfrxLogicalCell& cell = line.cells.emplace_back();
                cell.object = name();
                cell.left = read<qint32>();
                cell.width = read<qint32>();
                cell.text = read<QString>();
                cell.value = value();
                cell.font = font();
                cell.color = color();
                cell.fill = color();
                cell.alignment = Qt::Alignment(read<qint32>());
                cell.framed = read<bool>();
            }
        }
        for (quint32 pictures = count(); pictures > 0; --pictures) {
            TfrxLogicalPicture& picture = band.pictures.emplace_back();
            picture.object = name();
            picture.image = image();
            picture.box = read<QRect>();
            picture.target = read<QRect>();
        }
        return band;
    }

    // The value of a number, reading it first when it is the next new one.
    template <class T, class ReadNew> T once(QList<T>& known, ReadNew readNew) {
        // With three entries known, 1 returns the second, 3 reads a new entry, and 5 is damage
        // because 3 and 4 have not appeared. The new entry is appended after readNew returns, so
        // readNew may use another table, as a font does for its family, but must not add to this
        // one.
        const auto number = read<quint32>();
        if (number < quint32(known.size()))
            return known[number];
        check(number == quint32(known.size()));
        known.append(readNew());
        return known.back();
    }
    QString name() {
        return once(names_, [this] { return read<QString>(); });
    }
    TfrxFont font() {
        return once(fonts_, [this] {
            TfrxFont font;
            font.family = name();
            font.size = read<double>();
            font.bold = read<bool>();
            font.italic = read<bool>();
            // Also refuses a size that is not a number, since any comparison with it is false.
            check(font.size > 0);
            return font;
        });
    }
    QImage image() {
        return once(images_, [this] {
            const QImage image = QImage::fromData(read<QByteArray>(), "PNG");
            // Bytes that do not decode as PNG give a null image, which counts as damage.
            check(!image.isNull());
            return image;
        });
    }
    QVariant value() {
        switch (read<quint8>()) {
        case NoValue:
            return {};
        case IntegerValue:
            return read<qint64>();
        case RealValue:
            return read<double>();
        case TextValue:
            return read<QString>();
        default:
            throw Damaged();
        }
    }
    QColor color() {
        const bool valid = read<bool>();
        // Read even when the flag says there is no color, because the Writer stores both and the
        // stream must stay in step.
        const auto rgba = read<quint32>();
        return valid ? QColor::fromRgba(rgba) : QColor();
    }

    QDataStream in_;
    QList<QString> names_;
    QList<TfrxFont> fonts_;
    QList<QImage> images_;
};

} // namespace

QString PreparedReportExtension() {
    return QStringLiteral("qrp");
}

QString PreparedReportFilter() {
    return QStringLiteral("Reporte preparado de Quendal (*.qrp)");
}

void SavePreparedReport(const TfrxPreparedReport& report, const QString& fileName) {
    // QSaveFile writes to a temporary file and puts it in place at the commit. When an exception
    // leaves this function first, the temporary file is dropped and a former file of that name
    // stays as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("No se pudo guardar el reporte en %1: %2")
                            .arg(fileName, file.errorString()));
    Writer writer(file);
    writer.report(report);
    // The order matters: a stream that failed must not reach the commit, which would replace the
    // former file.
    if (!writer.ok() || !file.commit())
        throw Exception(QStringLiteral("No se pudo guardar el reporte en %1: %2")
                            .arg(fileName, file.errorString()));
}

TfrxPreparedReport LoadPreparedReport(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("No se pudo abrir el archivo %1: %2").arg(fileName, file.errorString()));
    // A file shorter than the signature gives fewer bytes, so it too is reported as another kind
    // of file and not as a damaged one.
    if (file.read(kSignatureSize) != QByteArray(kSignature, kSignatureSize))
        throw Exception(
            QStringLiteral("El archivo %1 no es un reporte preparado de Quendal.").arg(fileName));
    const QString damaged =
        QStringLiteral("El archivo %1 está dañado o incompleto y no se puede abrir.").arg(fileName);
    // QDataStream takes from the file just the bytes it needs, so this one leaves the position
    // right after the version, where the Reader's own stream goes on.
    QDataStream header(&file);
    quint16 version = 0;
    header >> version;
    if (header.status() != QDataStream::Ok)
        throw Exception(damaged);
    // Tested before the Reader starts, so that a file of another version gets this message instead
    // of being called damaged.
    if (version != kVersion)
        throw Exception(QStringLiteral("El archivo %1 es un reporte preparado de la versión %2, "
                                       "que este programa no sabe leer (lee la versión %3).")
                            .arg(fileName)
                            .arg(version)
                            .arg(kVersion));
    try {
        return Reader(file).report();
    } catch (const Damaged&) {
        // Damaged carries no details; the file name is added here, where it is known.
        throw Exception(damaged);
    }
}

} // namespace host
