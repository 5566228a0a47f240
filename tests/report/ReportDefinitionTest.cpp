// Reading report definitions: the module's layout file as designed, and what is refused.
#include "ReportFixture.h"

#include "host/core/Exceptions.h"
#include "host/widgets/report/ReportDefinition.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>

using namespace host;

namespace {

// Tests the reader of JSON definitions from both sides. The module's own layout is read from disk
// and compared with the values it was designed with, and a table of small faulty texts must each
// raise an Exception that mentions the cause. Memo texts are also parsed on their own, to see
// where they divide. The tests share no state: each one reads or builds the definition it needs.
TfrxReportDefinition moduleLayout() {
    QFile file(QStringLiteral(RLEMTAL_REPORT));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return ReadReportDefinition(file.readAll());
}

// The result refers to an object inside the definition, so the definition must outlive it and must
// not be a temporary. Bands are searched in order and the first match wins; an unknown name
// throws, which ends the test instead of comparing against nothing.
const TfrxObject& objectOf(const TfrxReportDefinition& definition, const QString& name) {
    for (const TfrxBand& band : definition.bands)
        for (const TfrxObject& object : band.objects)
            if (object.name == name)
                return object;
    throw Exception(name);
}

TEST(ReportDefinition, TheModuleLayoutReadsAsDesigned) {
    const TfrxReportDefinition layout = moduleLayout();

    EXPECT_EQ(layout.paper, QSize(22000, 27940));
    EXPECT_EQ(layout.margins, QMargins(1000, 1000, 1000, 1000));
    // The paper's 22000 less 1000 of margin on either side.
    EXPECT_EQ(layout.printableWidth(), 20000);
    EXPECT_EQ(layout.printer, "Por defecto");
    EXPECT_EQ(layout.previewZoom, 1.0);

    // Joined as name:height, so one comparison covers the order, the names and the heights, and a
    // failure prints them all.
    QStringList bands;
    for (const TfrxBand& band : layout.bands)
        bands << QStringLiteral("%1:%2").arg(band.name).arg(band.height);
    EXPECT_EQ(bands, (QStringList{"PageHeader1:2500", "Header1:500", "MasterData1:500",
                                  "ReportSummary1:1500", "PageFooter1:400"}));
    EXPECT_TRUE(layout.bands[0].stretch);
    EXPECT_TRUE(layout.bands[2].stretch);
    EXPECT_EQ(layout.bands[2].dataSet, "QryRlEmtal");
    // The addresses are compared: headerOf points at the band inside the layout, not at a copy.
    EXPECT_EQ(layout.headerOf("MasterData1"), &layout.bands[1]);

    QStringList variables;
    for (const TfrxVariable& variable : layout.variables)
        variables << variable.category + u'/' + variable.name;
    EXPECT_EQ(variables, (QStringList{" Globales/gStCodUsua", " Globales/gStDateFormat",
                                      " Globales/gStNomProg", " Reporte/gSmCodEmpr"}));
    // The layout only declares its variables; none has a value after reading.
    for (const TfrxVariable& variable : layout.variables)
        EXPECT_FALSE(variable.value.isValid());

    // Taken from the palette at run time, because the colour of window text depends on the
    // platform's theme.
    const QColor windowText = QGuiApplication::palette().color(QPalette::WindowText);
    const TfrxObject& nit = objectOf(layout, "QryGnEmpreNIT_EMPR");
    EXPECT_EQ(nit.bounds, QRect(11000, 800, 5000, 400));
    EXPECT_EQ(nit.font, (TfrxFont{"Arial", 8, true, false}));
    EXPECT_TRUE(nit.shiftWhenOverlapped);
    EXPECT_EQ(nit.color, windowText);
    EXPECT_EQ(objectOf(layout, "Memo1").bounds.y(), 1197);
    EXPECT_EQ(objectOf(layout, "QryGnEmpreNOM_EMPR").stretch, TfrxStretchMode::MaxHeight);
    EXPECT_EQ(objectOf(layout, "SysMemo3").alignment, Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(objectOf(layout, "SysMemo3").font.size, 6);

    const TfrxObject& header = objectOf(layout, "Memo8");
    EXPECT_EQ(header.fill, QColor(151, 189, 253));
    // The same colour in hexadecimal: 151, 189 and 253 are 97, BD and FD. The mask removes the
    // alpha byte that rgb() includes.
    EXPECT_EQ(header.fill.rgb() & 0xFFFFFF, 0x97BDFDu);
    EXPECT_EQ(header.alignment, Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_TRUE(header.frame.left && header.frame.top && header.frame.right && header.frame.bottom);
    EXPECT_EQ(header.color, QColor(Qt::black));

    const TfrxObject& cell = objectOf(layout, "QryRlEmtalDtfNomEmpleado");
    EXPECT_EQ(cell.bounds, QRect(3000, 0, 9000, 500));
    EXPECT_EQ(cell.font, (TfrxFont{"Arial", 9, false, false}));
    EXPECT_EQ(cell.stretch, TfrxStretchMode::MaxHeight);
    // No fill is an invalid QColor, which differs from a white one.
    EXPECT_FALSE(cell.fill.isValid());

    EXPECT_EQ(objectOf(layout, "Memo12").font, layout.font);
    EXPECT_EQ(objectOf(layout, "Memo3").alignment, Qt::AlignRight | Qt::AlignTop);
    const TfrxObject& logo = objectOf(layout, "Picture1");
    EXPECT_EQ(logo.kind, TfrxObjectKind::Picture);
    EXPECT_EQ(logo.field, "BMP_REPO");
    EXPECT_TRUE(logo.keepAspectRatio && logo.center);
}

TEST(ReportDefinition, MemoTextsSplitIntoLiteralsAndExpressions) {
    const TfrxTextTemplate text = TfrxTextTemplate::parse(
        R"(NIT: [QryGnEmpre."NIT_EMPR"] - [Page#] [COUNT(Datos)] [gStNomProg])");
    QStringList parts;
    // Each part becomes kind:name:field. A literal keeps its text in name and leaves field empty,
    // so the opening text gives 0:NIT: : with its trailing space.
    for (const TfrxExpression& part : text.parts())
        parts << QStringLiteral("%1:%2:%3").arg(part.kind).arg(part.name, part.field);
    // The single spaces between expressions are literal parts too, which makes eight parts in all.
    EXPECT_EQ(parts, (QStringList{"0:NIT: :", "1:QryGnEmpre:NIT_EMPR",
                                  "0: - :", "2::", "0: :", "5:Datos:", "0: :", "6:gStNomProg:"}));
    // A text counts as a single expression only when nothing surrounds it; a lone literal does not
    // qualify.
    EXPECT_FALSE(text.isSingleExpression());
    EXPECT_TRUE(TfrxTextTemplate::parse("[Date]").isSingleExpression());
    EXPECT_FALSE(TfrxTextTemplate::parse("Reclutamiento").isSingleExpression());
}

TEST(ReportDefinition, AFaultyDefinitionIsRefusedWithItsReason) {
    const QString page = R"("page": {"width": 100, "height": 100, "margins": [5, 5, 5, 5]})";
    // Wraps the band under test in a definition that is otherwise complete, with a variable v and
    // a data band Datos. That is why a second Datos is a repeated band, and why [w] and
    // COUNT(Otra) refer to nothing.
    const auto withBand = [&](const QString& band) {
        return QStringLiteral(R"({%1, "variables": [{"category": " G", "names": ["v"]}],
                                 "bands": [{"name": "Datos", "kind": "masterData", "height": 5,
                                            "dataSet": "D"}, %2]})")
            .arg(page, band);
    };
    // Each reason is just a fragment of the expected message, enough to tell one refusal from
    // another. In the margins case 60 and 60 add up to 120 on a page 100 wide, which leaves no
    // room to print.
    const struct {
        QString json;
        const char* reason;
    } cases[] = {
        {"{", "JSON"},
        {R"({"bands": []})", "page"},
        {R"({"page": {"width": 100, "height": 100, "margins": [60, 0, 60, 0]}})", "márgenes"},
        {withBand(R"({"name": "B", "kind": "summary", "colour": "red"})"),
         "clave desconocida 'colour'"},
        {withBand(R"({"name": "B", "kind": "sideBar"})"), "sideBar"},
        {withBand(R"({"name": "B"})"), "falta 'kind'"},
        {withBand(R"({"name": "Datos", "kind": "summary"})"), "banda repetida"},
        {withBand(R"({"name": "B", "kind": "header", "dataBand": "Otra"})"), "Otra"},
        {withBand(
             R"({"name": "B", "kind": "summary", "objects": [{"name": "M", "bounds": [0, 0, 1, 1], "text": "[COUNT(Otra)]"}]})"),
         "Otra"},
        {withBand(
             R"({"name": "B", "kind": "summary", "objects": [{"name": "M", "bounds": [0, 0, 1, 1], "text": "[w]"}]})"),
         "variable w"},
        {withBand(
             R"({"name": "B", "kind": "summary", "objects": [{"name": "M", "bounds": [0, 0, 1, 1], "text": "[1 + 2]"}]})"),
         "[1 + 2]"},
        {withBand(
             R"({"name": "B", "kind": "summary", "objects": [{"name": "M", "bounds": [0, 0, 1, 1], "text": "Total: [v"}]})"),
         "Falta ']'"},
        {withBand(
             R"({"name": "B", "kind": "summary", "objects": [{"name": "M", "bounds": [0, 0, 1]}]})"),
         "B.M"},
        {withBand(
             R"({"name": "B", "kind": "summary", "objects": [{"name": "M", "bounds": [0, 0, 1, 1], "color": "azulito"}]})"),
         "azulito"},
        {withBand(
             R"({"name": "B", "kind": "summary", "objects": [{"name": "M", "bounds": [0, 0, 1, 1], "frame": ["left", "arriba"]}]})"),
         "arriba"},
        {withBand(
             R"({"name": "B", "kind": "summary", "objects": [{"name": "P", "type": "picture", "bounds": [0, 0, 1, 1]}]})"),
         "falta 'dataSet'"},
        {withBand(
             R"({"name": "B", "kind": "summary", "objects": [{"name": "M", "bounds": [0, 0, 1, 1], "font": {"size": 0}}]})"),
         "tamaño"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        try {
            ReadReportDefinition(c.json.toUtf8());
            // Reached only when nothing was thrown. It records the failure without throwing, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            // Some reasons carry accents, such as márgenes, so the bytes are decoded as UTF-8
            // before the search.
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.reason)))
                << error.message().toStdString();
        }
    }
    // The same wrapper with a correct band is accepted, so the refusals above come from the band
    // put in and not from what surrounds it.
    EXPECT_NO_THROW(ReadReportDefinition(withBand(R"({"name": "B", "kind": "summary"})").toUtf8()));
}

} // namespace
