// One keystroke in the list's search box over 100,000 rows, through the real grid shown
// offscreen, against a tight scan over the same display texts, already folded.
#include "Measure.h"
#include "OffscreenMain.h"

#include "host/core/data/DataSet.h"
#include "host/core/data/DataSource.h"
#include "host/widgets/data/GridSortSearch.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

// Also the size of the baseline's table of texts, which is indexed by row number.
constexpr int kRows = 100'000;
constexpr int kRepetitions = 15;

// Applicants with the names of a payroll, accents and all, and their garments.
class GeneratedRows final : public host::TDataSet {
protected:
    // Makes the rows in memory, so no server or database takes part in the measurement. The fixed
    // seed gives the same draws in each run, and therefore the same number of matches for the
    // searched name.
    appserver::ResultSet InternalOpen() override {
        using appserver::ColumnType;
        appserver::ResultSet result;
        result.columns = {{QStringLiteral("COD_EMPL"), ColumnType::Float, 0},
                          {QStringLiteral("NOM_EMPL"), ColumnType::WideString, 40},
                          {QStringLiteral("APE_EMPL"), ColumnType::WideString, 40},
                          {QStringLiteral("COD_PREN"), ColumnType::Float, 0},
                          {QStringLiteral("NOM_PREN"), ColumnType::FixedChar, 40},
                          {QStringLiteral("COD_TALL"), ColumnType::FixedChar, 3}};
        const QStringList names{"JOSÉ",    "MARÍA", "ANA LUCÍA", "ÁNGEL", "NÚRIA",
                                "ESTEBAN", "INÉS",  "RAMÓN",     "LUZ",   "JESÚS"};
        const QStringList surnames{"MUÑOZ", "PÉREZ",   "GÓMEZ",   "RODRÍGUEZ", "LÓPEZ",
                                   "DÍAZ",  "CASTAÑO", "ORDÓÑEZ", "ROJAS",     "MONTAÑA"};
        const QStringList garments{"CAMISA", "PANTALÓN", "BOTAS", "CHAQUETA", "OVEROL"};
        const QStringList sizes{"S", "M", "L", "XL", "32", "34"};
        QRandomGenerator random(13);
        result.rows.reserve(kRows);
        // Codes rise from 1,000,000 in row order. Garment code and garment name are drawn
        // separately, so one code appears with several names; the search needs just the texts.
        for (int row = 0; row < kRows; ++row)
            result.rows.append({double(1'000'000 + row), names[random.bounded(names.size())],
                                surnames[random.bounded(surnames.size())] + u' ' +
                                    surnames[random.bounded(surnames.size())],
                                double(random.bounded(garments.size()) + 1),
                                garments[random.bounded(garments.size())],
                                sizes[random.bounded(sizes.size())]});
        return result;
    }
    // Accepts a change as it stands, with no storage behind it.
    QVariantMap InternalApply(const appserver::RowChange& change) override {
        return change.current;
    }
};

// The rows whose folded display texts hold the folded needle in some column.
std::vector<int> tightScan(const std::vector<std::vector<QString>>& texts, const QString& needle) {
    // Rows come out in ascending order, and the break keeps a row that matches in two columns from
    // being listed twice. The later comparison with the grid relies on both.
    std::vector<int> found;
    for (int row = 0; row < int(texts.size()); ++row)
        for (const QString& text : texts[size_t(row)])
            if (text.contains(needle)) {
                found.push_back(row);
                break;
            }
    return found;
}

// Shows the grid, collects the baseline's texts from its model, times the search, compares the
// rows found and finally times two sorts. The texts must be collected before the first search,
// while the model still shows the full set of rows.
void run() {
    GeneratedRows rows;
    rows.Open();
    host::TDataSource source;
    source.SetDataSet(&rows);
    host::TQuendalDBgrid grid;
    grid.resize(900, 600);
    grid.SetDataSource(&source);
    grid.show();
    // Lets the pending show and layout events run now, so they do not fall into the first timed
    // search.
    QApplication::processEvents();

    // The baseline's texts: what the grid shows, folded once.
    std::vector<std::vector<QString>> texts(kRows);
    QAbstractItemModel* shown = grid.model();
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < shown->columnCount(); ++column)
            texts[size_t(row)].push_back(
                host::searchFolded(shown->index(row, column).data().toString()));

    // The second text extends the first by one letter, which makes the step between them one
    // keystroke. Both are in lower case without accents, because the scan compares its needle
    // unchanged with folded texts.
    const QString before = QStringLiteral("muno");
    const QString typed = QStringLiteral("munoz");
    // Timed apart from the repetitions, because it includes preparing the texts, which later
    // searches can reuse.
    const double firstMs = bench::elapsedMs([&] { grid.Search(before); });
    std::vector<int> baselineRows;
    const bench::Timing timing = bench::compare(
        kRepetitions,
        [&] {
            // Goes back to the shorter text outside the clock, so each repetition measures the
            // same step from "muno" to "munoz" and not a repeated search for the same text.
            grid.Search(before);
            return bench::elapsedMs([&] { grid.Search(typed); });
        },
        [&] { return bench::elapsedMs([&] { baselineRows = tightScan(texts, typed); }); });

    // Shown positions are turned into record numbers, to compare with the row numbers of the scan.
    // No sort has been applied yet, so the order must agree too.
    std::vector<int> ours;
    for (int row = 0; row < grid.ShownRowCount(); ++row)
        ours.push_back(grid.ShownRecord(row));
    // An empty result is refused as well, since two sides that find nothing would agree without
    // proving anything.
    if (ours != baselineRows || ours.empty())
        throw std::runtime_error("RESULTS DIFFER: the grid shows other rows than the scan finds");
    std::printf("%d rows, %zu hold \"%s\"; first keystroke (reading and folding every text) "
                "%.1f ms\n",
                kRows, ours.size(), qPrintable(typed), firstMs);
    bench::report("one keystroke of the search", "tight scan", timing, 2.0);
    // Clearing the search brings back the full set of rows, so the sorts work on kRows of them and
    // not on the matches. Column 2 is APE_EMPL and column 0 is COD_EMPL.
    grid.Search(QString());
    std::printf("sorting the %d rows by the surnames: %.1f ms, by the codes: %.1f ms\n", kRows,
                bench::elapsedMs([&] { grid.Sort(2, Qt::AscendingOrder); }),
                bench::elapsedMs([&] { grid.Sort(0, Qt::DescendingOrder); }));
}

} // namespace

int main(int argc, char** argv) {
    return bench::offscreenMain(argc, argv, "bench_gridsearch", run);
}
