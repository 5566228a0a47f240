// The module's report laid out over in-memory data: pages, bands, stretching, logo, variables.
#include "ReportFixture.h"

#include "host/core/Exceptions.h"
#include "host/core/FormatSettings.h"
#include "host/widgets/report/ReportEngine.h"

#include <QDate>
#include <QFontMetricsF>
#include <QTime>

#include <cmath>

using namespace host;

namespace {

// Page coordinates of the layout, in hundredths of a millimetre.
constexpr int kMargin = 1000;
constexpr int kFlowTop = kMargin + 2500; // below the page header
// 27940 - 1000 - 400 = 26540: the page height less the bottom margin and a footer 400 high. Rows
// must end at or above it.
constexpr int kFooterTop = 27940 - kMargin - 400;
constexpr int kRow = 500;

// QRect::bottom() gives y + height - 1. This gives the edge itself, so boxes that touch compare
// equal.
int bottomOf(const QRect& r) {
    return r.y() + r.height();
}

class Layout : public ReportFixture {};

TEST_F(Layout, PagesRepeatTheHeaderAndFooterWhileTheColumnHeaderAndCountPrintOnce) {
    addNumberedApplicants(100);
    const TfrxPreparedReport& prepared = prepare();

    ASSERT_EQ(prepared.pages.size(), 3);
    EXPECT_EQ(prepared.paper, QSize(22000, 27940));
    // Page 1 starts its rows at 4000, under the column header, and (26540 - 4000) / 500 = 45.08
    // leaves room for 45. Page 2 starts at 3500 and takes 46, since 23040 / 500 = 46.08. The other
    // 9 of the 100 fall on page 3.
    const QList<int> rowsPerPage{45, 46, 9};
    int firstCode = 1001;
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(textsOf(page, "SysMemo1"),
                  QStringList{QStringLiteral("Página: %1").arg(page + 1)});
        EXPECT_EQ(textsOf(page, "SysMemo2"),
                  QStringList{"Fecha: " + QDate::currentDate().toString("dd/MM/yyyy")});
        EXPECT_TRUE(textsOf(page, "SysMemo3").value(0).startsWith("Hora: "));
        EXPECT_EQ(textsOf(page, "QryGnEmpreNOM_EMPR"), QStringList{"CONFECCIONES DEL VALLE"});
        EXPECT_EQ(textsOf(page, "QryGnEmpreNIT_EMPR"), QStringList{"NIT: 900123456-7"});
        EXPECT_EQ(textsOf(page, "Memo1"), QStringList{"Reclutamiento - Reportes"});
        EXPECT_EQ(textsOf(page, "Memo2"), QStringList{"Descripción de Tallas de Postulantes"});
        EXPECT_EQ(textsOf(page, "Memo3"), QStringList{"Quendal: QRlEmtal"});
        EXPECT_EQ(textsOf(page, "Memo4"), QStringList{"Usuario: ana"});
        EXPECT_EQ(itemsOf(page, "Memo3").value(0)->rect.y(), kFooterTop);

        const QStringList codes = textsOf(page, "QryRlEmtalCOD_EMPL");
        ASSERT_EQ(codes.size(), rowsPerPage[page]);
        EXPECT_EQ(codes.front(), QString::number(firstCode));
        // The first codes are 1001, 1046 and 1092, so no row is lost or repeated at a page break.
        firstCode += int(codes.size());
        const QList<QRect> rows = framesOf(page, "QryRlEmtalCOD_EMPL");
        EXPECT_EQ(rows.front().y(), page == 0 ? kFlowTop + kRow : kFlowTop);
        // The last row of a full page ends at 26500; one more would end at 27000, beyond the top
        // of the footer.
        EXPECT_LE(bottomOf(rows.back()), kFooterTop);
    }
    EXPECT_EQ(textsOf(0, "Memo5"), QStringList{"Identificación"});
    EXPECT_EQ(textsOf(0, "Memo6"), QStringList{"Postulante"});
    EXPECT_TRUE(textsOf(1, "Memo5").isEmpty());
    EXPECT_TRUE(textsOf(2, "Memo5").isEmpty());
    EXPECT_TRUE(textsOf(0, "Memo12").isEmpty());
    EXPECT_TRUE(textsOf(1, "Memo12").isEmpty());
    EXPECT_EQ(textsOf(2, "Memo11"), QStringList{"Número de Registros:"});
    EXPECT_EQ(textsOf(2, "Memo12"), QStringList{"100"});
    EXPECT_EQ(itemsOf(2, "Memo12").value(0)->rect.y(), kFlowTop + 9 * kRow + 1000);
}

TEST_F(Layout, TheDateFollowsTheProcessShortFormatAndTheTimeThe24HourClock) {
    // LayOutReport() is called directly because it takes the moment to print as part of its data,
    // while the fixture's prepare() has no argument for one.
    const TfrxReportData data{
        {&gnEmpre, &rlEmtal}, {}, QDateTime(QDate(2026, 12, 24), QTime(17, 5, 9))};
    // An empty format and one of blanks both fall back to dd/MM/yyyy. In the last case the quoted
    // 'de' is printed as it stands and MMMM becomes the Spanish month name.
    const struct {
        const char* format;
        const char* date;
    } cases[] = {{"", "24/12/2026"},
                 {"  ", "24/12/2026"},
                 {"yyyy-MM-dd", "2026-12-24"},
                 {"d 'de' MMMM yyyy", "24 de diciembre 2026"}};
    for (const auto& c : cases) {
        SetShortDateFormat(QString::fromLatin1(c.format));
        const TfrxPreparedReport laidOut = LayOutReport(report.Definition(), data);
        QStringList texts;
        for (const TfrxDisplayItem& item : laidOut.pages[0].items)
            if (item.object.startsWith("SysMemo") && item.text())
                texts << item.text()->text;
        EXPECT_EQ(texts,
                  (QStringList{"Página: 1", QStringLiteral("Fecha: ") + c.date, "Hora: 17:05:09"}))
            << c.format;
    }
}

TEST(TextBreaker, BreaksAtLineBreaksBetweenWordsAndInsideWordsWiderThanTheLine) {
    const TfrxFont font{"Arial", 9, false, false};
    const QFontMetricsF metrics(ReportFont(font));
    // Measured with the very font under test, so the cases hold whatever font the machine
    // substitutes. Rounding up makes the phrase fit exactly, and one more word must go to the next
    // line.
    const int width = int(std::ceil(metrics.horizontalAdvance("Postulante de prueba")));
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"Ana", {"Ana"}},
        {"Ana   ", {"Ana"}},                                // trailing blanks go
        {"  Ana", {"  Ana"}},                               // leading ones stay
        {"Postulante de prueba", {"Postulante de prueba"}}, // exactly the width
        {"Postulante de prueba larga", {"Postulante de prueba", "larga"}},
        {"Ana\nLuis", {"Ana", "Luis"}},
        {"Ana\r\nLuis", {"Ana", "Luis"}},
        {"Ω€ Postulante de prueba", {"Ω€ Postulante de", "prueba"}}, // beyond Latin
        {"PostulantePostulantePostulante", {}},                      // split inside the word
    };
    TfrxTextBreaker breaker;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both modes must break at the same places. Exact widths are only asked for when measure
        // is true; in both, no line may pass the width by more than one unit.
        for (const bool measure : {true, false}) {
            const TfrxTextBlock block =
                breaker.Break(QString::fromUtf8(c.text), font, width, measure);
            EXPECT_EQ(block.lineHeight, int(std::ceil(metrics.lineSpacing())));
            QStringList lines;
            for (const TfrxTextLine& line : block.lines) {
                lines << line.text;
                EXPECT_LE(line.width, width + 1) << line.text.toStdString();
                if (measure) {
                    EXPECT_EQ(line.width, int(std::ceil(metrics.horizontalAdvance(line.text))))
                        << line.text.toStdString();
                }
            }
            // Where a long word splits depends on the font, so its case lists no lines: there must
            // be more than one, and joined they must give back the word with nothing lost.
            if (QByteArray(c.text).startsWith("PostulantePostulante")) {
                EXPECT_GT(lines.size(), 1);
                EXPECT_EQ(lines.join(QString()), QString::fromUtf8(c.text));
            } else {
                EXPECT_EQ(lines, c.lines);
            }
        }
    }
}

TEST_F(Layout, ARowThatWrapsGrowsAndAllFourCellsTakeItsHeight) {
    const QString longName = QStringLiteral(
        "María Fernanda de los Ángeles Rodríguez Villalobos de la Santísima Trinidad y "
        "Montenegro Ospina");
    addApplicants({{1, "Ana Gómez", "CAMISA", "S"},
                   {2, longName, "PANTALÓN DE DRIL PARA TRABAJO PESADO", "XL"},
                   {3, "Luis Pérez", "BOTAS", "42"}});
    prepare();

    const QStringList cells{"QryRlEmtalCOD_EMPL", "QryRlEmtalDtfNomEmpleado",
                            "QryRlEmtalDtfNomPrenda", "QryRlEmtalCOD_TALL"};
    // The name's frame in the second row sets the measure. It has to exceed 500, or the long text
    // did not wrap and the comparisons below prove nothing.
    const QRect grown = framesOf(0, cells[1]).at(1);
    EXPECT_GT(grown.height(), kRow);
    for (const QString& cell : cells) {
        SCOPED_TRACE(cell.toStdString());
        const QList<QRect> frames = framesOf(0, cell);
        ASSERT_EQ(frames.size(), 3);
        EXPECT_EQ(frames[0].height(), kRow);
        EXPECT_EQ(frames[1].y(), grown.y());
        EXPECT_EQ(frames[1].height(), grown.height());
        EXPECT_EQ(frames[2].y(), bottomOf(grown));
    }
    const TfrxDisplayItem* name = nullptr;
    // The frame and the text of a cell can be separate items with the same box, so the search asks
    // for both a text and the grown box.
    for (const TfrxDisplayItem* item : itemsOf(0, cells[1]))
        if (item->text() && item->rect == grown)
            name = item;
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text()->text, longName);
    EXPECT_GE(name->text()->lines.size(), 2);
    for (const TfrxPlacedLine& line : name->text()->lines) {
        EXPECT_GE(line.baseline.x(), grown.x());
        EXPECT_GT(line.baseline.y(), grown.y());
        EXPECT_LT(line.baseline.y(), bottomOf(grown));
    }
    EXPECT_EQ(textsOf(0, "Memo12"), QStringList{"3"});
}

TEST_F(Layout, AnEmptyDataSetPrintsTheHeaderFooterAndACountOfZero) {
    const TfrxPreparedReport& prepared = prepare();

    ASSERT_EQ(prepared.pages.size(), 1);
    EXPECT_EQ(textsOf(0, "SysMemo1"), QStringList{"Página: 1"});
    EXPECT_EQ(textsOf(0, "Memo4"), QStringList{"Usuario: ana"});
    // Without rows the column header is not printed either, so the count moves up to 3500 + 1000 =
    // 4500, with no 500 for a header.
    EXPECT_TRUE(itemsOf(0, "Memo5").isEmpty());
    EXPECT_TRUE(itemsOf(0, "QryRlEmtalCOD_EMPL").isEmpty());
    EXPECT_EQ(textsOf(0, "Memo12"), QStringList{"0"});
    EXPECT_EQ(itemsOf(0, "Memo12").value(0)->rect.y(), kFlowTop + 1000);
}

TEST_F(Layout, TheLogoIsScaledIntoItsBoxKeepingItsProportionsAndCentred) {
    // The box is 4000 by 2500 at 1000, 1000. A logo of 64 by 32 is scaled by 62.5, held by its
    // width, to 4000 by 2000, with 250 left above and below. One of 20 by 50 is scaled by 50, held
    // by its height, to 1000 by 2500, with 1500 on each side. One of 400 by 250 has the box's own
    // proportions and fills it.
    const struct {
        QSize logo;
        QRect target;
    } cases[] = {
        {{64, 32}, {1000, 1000 + 250, 4000, 2000}},
        {{20, 50}, {1000 + 1500, 1000, 1000, 2500}},
        {{400, 250}, {1000, 1000, 4000, 2500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logo.width());
        setCompany("EMPRESA", "1", makeLogo(c.logo.width(), c.logo.height()));
        prepare();
        const QList<const TfrxDisplayItem*> pictures = itemsOf(0, "Picture1");
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_EQ(pictures[0]->rect, QRect(1000, 1000, 4000, 2500));
        ASSERT_TRUE(pictures[0]->picture());
        EXPECT_EQ(pictures[0]->picture()->target, c.target);
    }
}

TEST_F(Layout, ACompanyWithoutALogoLeavesTheBoxEmpty) {
    setCompany("EMPRESA SIN LOGO", "2");
    prepare();

    // It spans 1000 to 4999 across, so the company name at 5000 touches it without overlapping;
    // the name does not slide left into the empty room.
    const QRect box(1000, 1000, 4000, 2500);
    for (const TfrxDisplayItem& item : report.PreparedPages().pages[0].items)
        EXPECT_FALSE(item.rect.intersects(box)) << item.object.toStdString();
    EXPECT_EQ(itemsOf(0, "QryGnEmpreNOM_EMPR").value(0)->rect.x(), 5000);
    EXPECT_EQ(textsOf(0, "QryGnEmpreNOM_EMPR"), QStringList{"EMPRESA SIN LOGO"});
}

TEST_F(Layout, ALongCompanyNamePushesTheLinesBelowItDown) {
    setCompany("COMPAÑÍA NACIONAL DE CONFECCIONES, UNIFORMES Y DOTACIONES INDUSTRIALES DEL "
               "VALLE DEL CAUCA",
               "900");
    prepare();

    const TfrxDisplayItem* name = itemsOf(0, "QryGnEmpreNOM_EMPR").value(0);
    ASSERT_EQ(name->text()->lines.size(), 2);
    const int nit = itemsOf(0, "QryGnEmpreNIT_EMPR").value(0)->rect.y();
    const int memo1 = itemsOf(0, "Memo1").value(0)->rect.y();
    const int memo2 = itemsOf(0, "Memo2").value(0)->rect.y();
    // Undisturbed, the NIT line stands at 1800, Memo1 at 2197 and Memo2 at 2597. All three must
    // drop by the same amount, so the gaps between them stay.
    const int shift = nit - (1000 + 800);
    EXPECT_GT(nit, name->text()->lines.back().baseline.y());
    EXPECT_EQ(memo1 - (1000 + 1197), shift);
    EXPECT_EQ(memo2 - (1000 + 1597), shift);
    EXPECT_EQ(itemsOf(0, "SysMemo1").value(0)->rect.y(), 1000 + 800);
}

TEST_F(Layout, APageHeaderThatGrowsPushesTheRowsDown) {
    // Enough text to carry the header past its 2500; the column header must then start at the
    // bottom of Memo2 rather than at 3500.
    setCompany(QStringLiteral("COMPAÑÍA ").repeated(25), "900");
    addNumberedApplicants(1);
    prepare();

    const QRect memo2 = itemsOf(0, "Memo2").value(0)->rect;
    const QRect header = framesOf(0, "Memo5").value(0);
    EXPECT_GT(header.y(), kFlowTop);
    EXPECT_EQ(header.y(), bottomOf(memo2));
    EXPECT_EQ(framesOf(0, "QryRlEmtalCOD_EMPL").value(0).y(), bottomOf(header));
}

TEST_F(Layout, TheFooterAsksTheHandlerForItsVariablesOnEveryPage) {
    addNumberedApplicants(50);
    prepare();
    // 50 rows take two pages, 45 and 5, and each footer asks for both names again, Memo3's before
    // Memo4's.
    EXPECT_EQ(askedVariables,
              (QStringList{"gStNomProg", "gStCodUsua", "gStNomProg", "gStCodUsua"}));

    report.OnGetValue = nullptr;
    prepare();
    EXPECT_EQ(textsOf(0, "Memo3"), QStringList{"Quendal: "});
    EXPECT_EQ(textsOf(1, "Memo4"), QStringList{"Usuario: "});
}

TEST_F(Layout, TheDataSetKeepsItsCursorAndControlsAndStaysOpen) {
    addNumberedApplicants(5);
    // A record in the middle: a layout that walked the rows and left the cursor at either end
    // would show.
    tallas.SetRecNo(3);
    prepare();

    EXPECT_TRUE(tallas.Active());
    EXPECT_TRUE(empresas.Active());
    EXPECT_EQ(tallas.RecNo(), 3);
    EXPECT_FALSE(tallas.ControlsDisabled());
}

TEST_F(Layout, TheLogicalRowsHoldEachBandOnceAsTheExportsWriteThem) {
    addNumberedApplicants(50);
    const TfrxPreparedReport& prepared = prepare();

    QList<TfrxBandKind> kinds;
    for (const TfrxLogicalBand& band : prepared.bands)
        kinds.append(band.kind);
    // Two pages are printed, yet the logical bands hold one page header and one footer: 1 + 1 + 50
    // + 1 + 1 = 54.
    QList<TfrxBandKind> expected{TfrxBandKind::PageHeader, TfrxBandKind::Header};
    expected.append(QList<TfrxBandKind>(50, TfrxBandKind::MasterData));
    expected << TfrxBandKind::Summary << TfrxBandKind::PageFooter;
    EXPECT_EQ(kinds, expected);
    // Five edges bound four columns, counted from the left margin: 20000 is the paper's 22000 less
    // 1000 on each side.
    EXPECT_EQ(prepared.columns, (QList<int>{0, 3000, 12000, 18000, 20000}));

    const TfrxLogicalBand& header = prepared.bands.front();
    ASSERT_EQ(header.lines.size(), 4);
    EXPECT_EQ(header.pictures.size(), 1);
    QList<TfrxLogicalCell> cells;
    prepared.cellsByColumn(header.lines[1], cells);
    QStringList columnsOfNit;
    for (const TfrxLogicalCell& cell : cells)
        columnsOfNit.append(cell.text);
    EXPECT_EQ(columnsOfNit, (QStringList{"", "NIT: 900123456-7", "Página: 1", ""}));

    // Index 2 is the first row, after the page header and the column header; the 50 rows fill 2 to
    // 51, which puts the count at 52.
    const TfrxLogicalLine& row = prepared.bands[2].lines.value(0);
    ASSERT_EQ(row.cells.size(), 4);
    EXPECT_EQ(row.cells[0].value, QVariant(1001.0));
    EXPECT_EQ(row.cells[1].text, "Postulante 1");
    EXPECT_EQ(prepared.bands[52].lines.value(0).cells.value(1).value, QVariant(50));
}

TEST_F(Layout, MissingDataIsReportedByName) {
    // A second report without the assignment rows: the error must name the data set the layout
    // asked for.
    TfrxReport alone;
    alone.LoadFromFile(QStringLiteral(RLEMTAL_REPORT));
    alone.AddDataSet(&gnEmpre);
    try {
        alone.PrepareReport();
        FAIL() << "prepared without its rows";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.message().contains("QryRlEmtal")) << error.message().toStdString();
    }

    // The layout is read from JSON, so the backslashes stay in the raw string and the parser turns
    // them into quotes around the field name.
    report.SetDefinition(ReadReportDefinition(R"({
        "page": {"width": 100, "height": 100, "margins": [0, 0, 0, 0]},
        "bands": [{"name": "Datos", "kind": "masterData", "height": 5, "dataSet": "QryRlEmtal",
                   "objects": [{"name": "Celda", "bounds": [0, 0, 50, 5],
                                "text": "[QryRlEmtal.\"NO_EXISTE\"]"}]}]})"));
    addNumberedApplicants(1);
    EXPECT_THROW(report.PrepareReport(), EDatabaseError);
}

} // namespace
