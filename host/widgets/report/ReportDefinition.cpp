/*
 * Turns the JSON text of a report into a TfrxReportDefinition, or throws an Exception that says
 * where the text is wrong. ReadReportDefinition works from the outside in: general settings, page,
 * variables, then the bands with their objects. Each JSON object is read through its own Reader,
 * which notes the keys it is asked for; finish() has to come after the last read, or valid keys
 * would be refused as unknown. The report's font is read before the bands because memos inherit
 * from it, and checkReferences runs last because a name may refer to a band further down.
 */
#include "host/widgets/report/ReportDefinition.h"

#include "host/core/Exceptions.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QSet>

#include <cmath>

namespace host {

namespace {

// Throws rather than returning an error, so no caller goes on with a half-read definition;
// [[noreturn]] is what lets choice() end in this call without returning a value.
[[noreturn]] void invalid(const QString& where, const QString& what) {
    throw Exception(QStringLiteral("Definición de reporte inválida (%1): %2").arg(where, what));
}

// One JSON object of the definition: typed reads with defaults, and a refusal of the keys
// nobody read, so that a misspelt setting does not pass unnoticed.
class Reader {
public:
    // An absent key arrives here as an undefined value and is refused like a number or a list.
    // That makes the page object compulsory, while fontOf tests for its key first.
    Reader(const QJsonValue& value, QString where) : where_(std::move(where)) {
        if (!value.isObject())
            invalid(where_, QStringLiteral("se esperaba un objeto"));
        object_ = value.toObject();
    }

    const QString& where() const { return where_; }
    bool has(const QString& key) const { return object_.contains(key); }

    // The typed reads go through here, so asking for a key is what makes it known to finish(),
    // even if its value is then refused.
    QJsonValue value(const QString& key) {
        read_.insert(key);
        return object_.value(key);
    }
    QString text(const QString& key, const QString& fallback = {}) {
        const QJsonValue v = value(key);
        // Undefined means that the key is absent. An explicit null is not undefined and fails the
        // type test below, so null does not ask for the default.
        if (v.isUndefined())
            return fallback;
        if (!v.isString())
            invalid(where_, QStringLiteral("'%1' debe ser un texto").arg(key));
        return v.toString();
    }
    // An empty text counts as a missing one, so a caller never gets an empty dataset, field or
    // data band name from here.
    QString requiredText(const QString& key) {
        const QString result = text(key);
        if (result.isEmpty())
            invalid(where_, QStringLiteral("falta '%1'").arg(key));
        return result;
    }
    double number(const QString& key, double fallback) {
        const QJsonValue v = value(key);
        if (v.isUndefined())
            return fallback;
        if (!v.isDouble())
            invalid(where_, QStringLiteral("'%1' debe ser un número").arg(key));
        return v.toDouble();
    }
    bool flag(const QString& key, bool fallback) {
        const QJsonValue v = value(key);
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            invalid(where_, QStringLiteral("'%1' debe ser verdadero o falso").arg(key));
        return v.toBool();
    }
    // A length given in millimetres.
    int length(const QString& key, int fallback) {
        // The fallback is already in hundredths and is not converted: 2.5 in the JSON becomes 250,
        // while a fallback of 26 stays 26.
        const QJsonValue v = value(key);
        return v.isUndefined() ? fallback : hundredths(v, key);
    }
    QJsonArray array(const QString& key) {
        const QJsonValue v = value(key);
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            invalid(where_, QStringLiteral("'%1' debe ser una lista").arg(key));
        return v.toArray();
    }
    // Millimetre lengths, exactly `count` of them.
    QList<int> lengths(const QString& key, int count) {
        // An absent key gives an empty list and fails the count, which makes bounds and margins
        // compulsory and lets their callers index four items without a test.
        const QJsonArray items = array(key);
        if (items.size() != count)
            invalid(where_, QStringLiteral("'%1' debe tener %2 medidas").arg(key).arg(count));
        QList<int> result;
        for (const QJsonValue& item : items)
            result.append(hundredths(item, key));
        return result;
    }
    template <class Enum>
    Enum choice(const QString& key, std::initializer_list<std::pair<const char*, Enum>> choices,
                Enum fallback) {
        // The fallback serves an absent key only; a key that is present with a word outside the
        // list is refused, and the comparison is case-sensitive.
        if (!has(key))
            return fallback;
        const QString chosen = text(key);
        for (const auto& [name, result] : choices)
            if (chosen == QLatin1String(name))
                return result;
        invalid(where_, QStringLiteral("valor desconocido de '%1': %2").arg(key, chosen));
    }

    // Looks at the keys of this level alone; a nested object needs a Reader and a finish() of its
    // own.
    void finish() const {
        for (auto it = object_.begin(); it != object_.end(); ++it)
            if (!read_.contains(it.key()))
                invalid(where_, QStringLiteral("clave desconocida '%1'").arg(it.key()));
    }

private:
    int hundredths(const QJsonValue& v, const QString& key) const {
        // Negative measures are refused together with values that are not numbers, so bounds,
        // heights, margins and frame widths read from JSON are zero or more.
        if (!v.isDouble() || v.toDouble() < 0)
            invalid(where_, QStringLiteral("'%1' debe ser una medida en milímetros").arg(key));
        // Rounds to the nearest hundredth because the product can fall just short of a whole
        // number: 0.29 * 100 is slightly under 29 in binary floating point, and a plain cast would
        // give 28.
        return int(std::lround(v.toDouble() * 100));
    }

    QString where_;
    QJsonObject object_;
    QSet<QString> read_;
};

// The fallback is returned without a check, so it may be an invalid colour; readMemo relies on
// that for a memo without background. A colour that the JSON does give must be one QColor can
// parse.
QColor colorOf(Reader& reader, const QString& key, const QColor& fallback) {
    if (!reader.has(key))
        return fallback;
    const QString name = reader.text(key);
    // This name has to be tested before QColor tries to parse it. The palette is read now, so a
    // later change of palette does not reach the definition.
    if (name == QLatin1String("windowText"))
        return QGuiApplication::palette().color(QPalette::WindowText);
    const QColor color(name);
    if (!color.isValid())
        invalid(reader.where(), QStringLiteral("color desconocido: %1").arg(name));
    return color;
}

// Family and size are inherited one by one, but bold and italic start again from false: under a
// bold font of size 10, {"size": 8} gives the same family at size 8, not bold. Without a font key
// the whole font is inherited, bold included.
TfrxFont fontOf(Reader& owner, const TfrxFont& inherited) {
    if (!owner.has(QStringLiteral("font")))
        return inherited;
    Reader reader(owner.value(QStringLiteral("font")), owner.where() + QStringLiteral(".font"));
    TfrxFont font;
    font.family = reader.text(QStringLiteral("family"), inherited.family);
    font.size = reader.number(QStringLiteral("size"), inherited.size);
    font.bold = reader.flag(QStringLiteral("bold"), false);
    font.italic = reader.flag(QStringLiteral("italic"), false);
    reader.finish();
    if (font.size <= 0)
        invalid(reader.where(), QStringLiteral("el tamaño debe ser positivo"));
    return font;
}

TfrxFrame frameOf(Reader& reader) {
    TfrxFrame frame;
    const QJsonValue sides = reader.value(QStringLiteral("frame"));
    // toString() gives an empty text for anything but a string, so the one comparison refuses
    // numbers, objects and null as well as words other than "all".
    if (!sides.isUndefined() && !sides.isArray() && sides.toString() != QLatin1String("all"))
        invalid(reader.where(), QStringLiteral("'frame' debe ser \"all\" o una lista"));
    if (sides.toString() == QLatin1String("all")) {
        frame.left = frame.top = frame.right = frame.bottom = true;
    } else {
        // With no frame key the list is empty and the four sides stay off. An item that is not a
        // text reads as an empty name and is refused below.
        for (const QJsonValue& side : sides.toArray()) {
            const QString name = side.toString();
            bool* flag = name == QLatin1String("left")     ? &frame.left
                         : name == QLatin1String("top")    ? &frame.top
                         : name == QLatin1String("right")  ? &frame.right
                         : name == QLatin1String("bottom") ? &frame.bottom
                                                           : nullptr;
            if (!flag)
                invalid(reader.where(), QStringLiteral("lado de marco desconocido: %1").arg(name));
            *flag = true;
        }
    }
    // Width and colour are read even when no side is on, so that finish() accepts their keys;
    // without frameWidth the struct's 26 stays, that is 0.26 mm.
    frame.width = reader.length(QStringLiteral("frameWidth"), frame.width);
    frame.color = colorOf(reader, QStringLiteral("frameColor"), frame.color);
    return frame;
}

// Fills in the part of the object that concerns memos. It leaves finish() to objectOf, which has
// read the common keys with the same reader.
void readMemo(Reader& reader, TfrxObject& object, const TfrxFont& defaultFont) {
    object.text = TfrxTextTemplate::parse(reader.text(QStringLiteral("text")));
    object.font = fontOf(reader, defaultFont);
    object.color = colorOf(reader, QStringLiteral("color"), Qt::black);
    object.fill = colorOf(reader, QStringLiteral("fill"), QColor());
    // The type is spelt out because a single alignment constant is a plain enum value, while the
    // two results are joined as flags below.
    const Qt::Alignment horizontal = reader.choice<Qt::Alignment>(
        QStringLiteral("align"),
        {{"left", Qt::AlignLeft}, {"center", Qt::AlignHCenter}, {"right", Qt::AlignRight}},
        Qt::AlignLeft);
    const Qt::Alignment vertical = reader.choice<Qt::Alignment>(
        QStringLiteral("vAlign"),
        {{"top", Qt::AlignTop}, {"center", Qt::AlignVCenter}, {"bottom", Qt::AlignBottom}},
        Qt::AlignTop);
    object.alignment = horizontal | vertical;
    object.frame = frameOf(reader);
    object.stretch = reader.choice(QStringLiteral("stretch"),
                                   {{"none", TfrxStretchMode::None},
                                    {"actualHeight", TfrxStretchMode::ActualHeight},
                                    {"maxHeight", TfrxStretchMode::MaxHeight}},
                                   TfrxStretchMode::None);
    object.shiftWhenOverlapped =
        reader.choice(QStringLiteral("shift"), {{"never", false}, {"whenOverlapped", true}}, false);
}

// Reads the name straight from the JSON value because the Reader needs it beforehand, as part of
// the place its error messages give. A value that is not an object ends here too, as one without a
// name.
QString nameOf(const QJsonValue& value, const QString& where) {
    const QString name = value.toObject().value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        invalid(where, QStringLiteral("falta 'name'"));
    return name;
}

TfrxObject objectOf(const QJsonValue& value, const QString& band, const TfrxFont& defaultFont) {
    TfrxObject object;
    object.name = nameOf(value, band);
    Reader reader(value, band + u'.' + object.name);
    // The name is already known; this read only marks the key, which finish() would otherwise
    // refuse.
    reader.value(QStringLiteral("name"));
    const QList<int> bounds = reader.lengths(QStringLiteral("bounds"), 4);
    // The order is left, top, width, height: [10, 2.5, 40, 5] in millimetres becomes a box at
    // 1000, 250 that is 4000 wide and 500 high.
    object.bounds = QRect(bounds[0], bounds[1], bounds[2], bounds[3]);
    object.kind =
        reader.choice(QStringLiteral("type"),
                      {{"memo", TfrxObjectKind::Memo}, {"picture", TfrxObjectKind::Picture}},
                      TfrxObjectKind::Memo);
    // Only the keys of the chosen kind are read, so a picture with a "text", or a memo with a
    // "field", is refused by finish().
    if (object.kind == TfrxObjectKind::Memo) {
        readMemo(reader, object, defaultFont);
    } else {
        object.dataSet = reader.requiredText(QStringLiteral("dataSet"));
        object.field = reader.requiredText(QStringLiteral("field"));
        object.keepAspectRatio = reader.flag(QStringLiteral("keepAspectRatio"), true);
        object.center = reader.flag(QStringLiteral("center"), true);
    }
    reader.finish();
    return object;
}

TfrxBand bandOf(const QJsonValue& value, const TfrxFont& defaultFont) {
    TfrxBand band;
    band.name = nameOf(value, QStringLiteral("bands"));
    Reader reader(value, band.name);
    reader.value(QStringLiteral("name"));
    // The kind is compulsory. Without this test choice() would take its fallback and a band that
    // lacks the key would silently become a summary.
    if (!reader.has(QStringLiteral("kind")))
        invalid(reader.where(), QStringLiteral("falta 'kind'"));
    band.kind = reader.choice(QStringLiteral("kind"),
                              {{"pageHeader", TfrxBandKind::PageHeader},
                               {"header", TfrxBandKind::Header},
                               {"masterData", TfrxBandKind::MasterData},
                               {"summary", TfrxBandKind::Summary},
                               {"pageFooter", TfrxBandKind::PageFooter}},
                              TfrxBandKind::Summary);
    band.height = reader.length(QStringLiteral("height"), 0);
    band.stretch = reader.flag(QStringLiteral("stretch"), false);
    // The key is read for this kind alone, so a dataSet on another kind of band is refused as
    // unknown; the same holds for dataBand outside headers.
    if (band.kind == TfrxBandKind::MasterData)
        band.dataSet = reader.requiredText(QStringLiteral("dataSet"));
    if (band.kind == TfrxBandKind::Header)
        band.dataBand = reader.requiredText(QStringLiteral("dataBand"));
    for (const QJsonValue& object : reader.array(QStringLiteral("objects")))
        band.objects.append(objectOf(object, band.name, defaultFont));
    reader.finish();
    return band;
}

// The names the bands and texts refer to exist: data bands of headers and counts, variables.
void checkReferences(const TfrxReportDefinition& definition) {
    // The names are gathered in a first pass and looked up in a second, so a header or a count may
    // refer to a data band that comes later in the list.
    QSet<QString> bands;
    QSet<QString> dataBands;
    int pageHeaders = 0;
    int pageFooters = 0;
    for (const TfrxBand& band : definition.bands) {
        // Names must be unique because headers and record counts find their data band by name.
        if (bands.contains(band.name))
            invalid(band.name, QStringLiteral("banda repetida"));
        bands.insert(band.name);
        if (band.kind == TfrxBandKind::MasterData)
            dataBands.insert(band.name);
        // The comparison adds 1 or 0. The limit matters because band() returns the first band of a
        // kind, and a second page header would never print.
        pageHeaders += band.kind == TfrxBandKind::PageHeader;
        pageFooters += band.kind == TfrxBandKind::PageFooter;
    }
    if (pageHeaders > 1 || pageFooters > 1)
        invalid(definition.name, QStringLiteral("solo cabe un encabezado y un pie de página"));
    QSet<QString> variables;
    for (const TfrxVariable& variable : definition.variables)
        variables.insert(variable.name);
    for (const TfrxBand& band : definition.bands) {
        if (band.kind == TfrxBandKind::Header && !dataBands.contains(band.dataBand))
            invalid(band.name, QStringLiteral("no existe la banda de datos %1").arg(band.dataBand));
        for (const TfrxObject& object : band.objects) {
            // Counts and variables can be checked against the definition itself. Field expressions
            // are not looked at, since the datasets are handed over only at layout.
            for (const TfrxExpression& part : object.text.parts()) {
                const QString where = band.name + u'.' + object.name;
                if (part.kind == TfrxExpression::Count && !dataBands.contains(part.name))
                    invalid(where, QStringLiteral("no existe la banda de datos %1").arg(part.name));
                if (part.kind == TfrxExpression::Variable && !variables.contains(part.name))
                    invalid(where, QStringLiteral("no existe la variable %1").arg(part.name));
            }
        }
    }
}

} // namespace

// Gives the first band of the kind in list order, or null. The pointer goes into the bands list
// and is good only while that list is unchanged.
const TfrxBand* TfrxReportDefinition::band(TfrxBandKind kind) const {
    for (const TfrxBand& candidate : bands)
        if (candidate.kind == kind)
            return &candidate;
    return nullptr;
}

// Null is a normal answer: a data band need not have a header. With several headers for one data
// band the first is taken.
const TfrxBand* TfrxReportDefinition::headerOf(const QString& dataBand) const {
    for (const TfrxBand& candidate : bands)
        if (candidate.kind == TfrxBandKind::Header && candidate.dataBand == dataBand)
            return &candidate;
    return nullptr;
}

TfrxReportDefinition ReadReportDefinition(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        invalid(QStringLiteral("JSON"),
                QStringLiteral("%1 en la posición %2").arg(error.errorString()).arg(error.offset));
    // A root that is not an object gives an empty one here, and reading then fails at the
    // compulsory page.
    Reader reader(document.object(), QStringLiteral("reporte"));
    TfrxReportDefinition definition;
    definition.name = reader.text(QStringLiteral("name"));
    definition.fileName = reader.text(QStringLiteral("fileName"), definition.name);
    definition.printer = reader.text(QStringLiteral("printer"), definition.printer);
    definition.previewZoom = reader.number(QStringLiteral("previewZoom"), 1.0);
    // The definition's own default font serves as the inherited one, so a report may give only a
    // size.
    definition.font = fontOf(reader, definition.font);

    Reader page(reader.value(QStringLiteral("page")), QStringLiteral("page"));
    // A missing width or height becomes 0 and is caught by the paper check below, not replaced by
    // the struct's default paper.
    definition.paper =
        QSize(page.length(QStringLiteral("width"), 0), page.length(QStringLiteral("height"), 0));
    const QList<int> margins = page.lengths(QStringLiteral("margins"), 4);
    definition.margins = QMargins(margins[0], margins[1], margins[2], margins[3]);
    page.finish();
    // Layout needs a positive area: paper 21000 wide with side margins of 1000 leaves 19000. Items
    // 1 and 3 are the top and bottom margins.
    if (definition.printableWidth() <= 0 || definition.paper.height() <= margins[1] + margins[3])
        invalid(page.where(), QStringLiteral("el papel no deja espacio dentro de los márgenes"));

    for (const QJsonValue& group : reader.array(QStringLiteral("variables"))) {
        Reader variables(group, QStringLiteral("variables"));
        const QString category = variables.text(QStringLiteral("category"));
        // Variables start with an empty value; the definition fixes only which names exist and
        // their category.
        for (const QJsonValue& name : variables.array(QStringLiteral("names")))
            definition.variables.append({category, name.toString(), QVariant()});
        variables.finish();
    }
    for (const QJsonValue& band : reader.array(QStringLiteral("bands")))
        definition.bands.append(bandOf(band, definition.font));
    reader.finish();
    checkReferences(definition);
    return definition;
}

} // namespace host
