// Sorting, searching and exporting a grid whose dataset has fetched only its first records:
// each works on every record of the opening, and Cancel in the fetch's progress leaves the list
// as it was.
#include "CancelsTheFetch.h"
#include "Umask.h"
#include "WidgetFixture.h"

#include "host/core/Exceptions.h"
#include "host/core/data/Fields.h"
#include "host/widgets/data/GridExport.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

using namespace host;

namespace {

// A shown grid over the numbers 1 to 5000, of which the opening has read only a part. In the
// dataset's own order row r shows r + 1, which lets a test tell from a cell's text whether the
// list was reordered.
class GridBatches : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        numbers = query("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                        "WHERE I < 5000) SELECT I AS NUM FROM N");
        auto* field = new TIntegerField(numbers.get());
        field->SetFieldName("NUM");
        field->SetDataSet(numbers.get());
        numbers->Open();
        source.SetDataSet(numbers.get());
        grid.resize(500, 400);
        grid.SetDataSource(&source);
        grid.show();
        // The tests need records still unread at this point; with all 5000 present no command
        // would have anything to fetch.
        ASSERT_LT(grid.model()->rowCount(), 5000) << "the opening should come in batches";
    }
    QString cell(int row) const { return grid.model()->index(row, 0).data().toString(); }

    std::unique_ptr<SClientDataSet> numbers;
    TDataSource source;
    TQuendalDBgrid grid;
};

// Sorting by a calculated column calculates every record first, with its own progress window;
// Cancel there leaves the list as it was, and what was calculated is not calculated again.
TEST_F(GridBatches, SortingByACalculatedColumnCalculatesEveryRecordOnceAndCanBeCancelled) {
    // SetUp opened the dataset with NUM alone, so it is closed while the calculated field joins it
    // and opened again below.
    numbers->Close();
    auto* twice = new TIntegerField(numbers.get());
    twice->SetFieldName("DOBLE");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(numbers.get());
    int calculations = 0;
    numbers->OnCalcFields = [&](TDataSet*) {
        ++calculations;
        twice->SetAsInteger(2 * numbers->FieldByName("NUM")->AsInteger());
    };
    numbers->Open();
    numbers->Last(); // every record read: the progress is the calculation's alone
    numbers->First();
    QStringList labels;
    // The timer fires when Sort lets events run with its window up. If no window is found, labels
    // stays empty and the size check below reports it.
    QTimer::singleShot(0, &grid, [&] {
        if (auto* window = grid.findChild<QProgressDialog*>()) {
            labels << window->labelText();
            window->cancel();
        }
    });
    // The grid was given no columns of its own, so column 1 is the second field, DOBLE.
    EXPECT_THROW(grid.Sort(1, Qt::DescendingOrder), EAbort);
    ASSERT_EQ(labels.size(), 1) << "no progress window while calculating";
    EXPECT_TRUE(labels[0].startsWith(QStringLiteral("Calculando los nombres de la lista")))
        << labels[0].toStdString();
    EXPECT_EQ(grid.findChild<QProgressDialog*>(), nullptr);
    EXPECT_EQ(grid.SortColumn(), -1);
    EXPECT_EQ(cell(0), QStringLiteral("1"));
    // The counter is not reset before the second sort. If 1200 records were calculated by the
    // cancel, the second sort may calculate only the other 3800 for the total to be 5000.
    const int cancelledAfter = calculations;
    EXPECT_LT(cancelledAfter, 5000);

    grid.Sort(1, Qt::DescendingOrder);
    EXPECT_EQ(grid.SortColumn(), 1);
    EXPECT_EQ(cell(0), QStringLiteral("5000"));
    EXPECT_EQ(calculations, 5000) << "a record was calculated twice, or not at all";
}

TEST_F(GridBatches, SortAndSearchSeeEveryRecord) {
    // Descending order needs the highest number first, which the first batch does not hold, so a
    // sort of the held rows alone would show a smaller one.
    grid.Sort(0, Qt::DescendingOrder);
    EXPECT_EQ(grid.model()->rowCount(), 5000);
    EXPECT_EQ(cell(0), QStringLiteral("5000"));
    // Only one number up to 5000 contains 4999, so one row remains and the dataset's cursor must
    // land on it.
    grid.Search(QStringLiteral("4999"));
    EXPECT_EQ(grid.ShownRowCount(), 1);
    EXPECT_EQ(cell(0), QStringLiteral("4999"));
    EXPECT_EQ(numbers->FieldByName("NUM")->AsInteger(), 4999);

    // Opened again while sorted, searched or not: the rest are read once the opening is over.
    const struct {
        const char* search;
        const char* first;
        int rows;
    } openings[] = {{"4999", "4999", 1}, {"", "5000", 5000}};
    // The descending sort outlives each reopening: with the search 4999 one row is left, and with
    // an empty search all 5000 show, beginning with 5000.
    for (const auto& opening : openings) {
        SCOPED_TRACE(opening.search);
        grid.Search(QString::fromLatin1(opening.search));
        numbers->Close();
        numbers->Open();
        // The rest of the records is read from the event loop, so the checks below hold only after
        // events have run.
        QApplication::processEvents();
        EXPECT_TRUE(numbers->AllRecordsFetched());
        EXPECT_EQ(cell(0), QString::fromLatin1(opening.first));
        EXPECT_EQ(grid.ShownRowCount(), opening.rows);
    }
}

TEST_F(GridBatches, ExportWritesEveryRecord) {
    const QString path = dir.filePath(QStringLiteral("numeros.csv"));
    WriteGridFile(grid, GridExportFormat::Csv, path, {});
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5002); // the titles, 5000 records and the empty rest after the last
    // Index 0 holds the titles, so record 5000 stands at index 5000. Splitting at the line feed
    // leaves the carriage return on each line.
    EXPECT_EQ(lines.at(5000), QByteArray("5000\r"));
}

TEST_F(GridBatches, AnExportGetsThePermissionsOfANewFile) {
    for (const GridExportFormat format : {GridExportFormat::Csv, GridExportFormat::Xlsx}) {
        for (const auto& [mask, permissions] : kUmasks) {
            // The mask is written in octal, so 027 gives numeros-27. The name has no extension;
            // the format comes from the argument alone.
            const QString path = dir.filePath(QStringLiteral("numeros-%1").arg(mask, 0, 8));
            {
                // The inner block puts the process's own umask back before the permissions are
                // read.
                const ScopedUmask under(mask);
                WriteGridFile(grid, format, path, {});
            }
            EXPECT_EQ(permissionsOf(path), QString::fromLatin1(permissions))
                << "format " << int(format) << ", umask 0" << std::oct << mask;
            // Both formats use the same path, and the permissions of a new file can be seen only
            // if none is left from the round before.
            QFile::remove(path);
        }
    }
}

TEST_F(GridBatches, CancelInTheFetchsProgressLeavesTheListAsItWas) {
    const struct {
        const char* command;
        // The direct calls pass EAbort on to their caller, while the click must end without an
        // exception leaving the event handling.
        std::function<void()> run;
    } commands[] = {
        {"a click on a header",
         [this] {
             QHeaderView* header = grid.horizontalHeader();
             QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                               QPoint(header->sectionViewportPosition(0) + 5, 5));
         }},
        {"a search", [this] { EXPECT_THROW(grid.Search(QStringLiteral("4999")), EAbort); }},
        {"an export",
         [this] {
             EXPECT_THROW(WriteGridFile(grid, GridExportFormat::Csv,
                                        dir.filePath(QStringLiteral("numeros.csv")), {}),
                          EAbort);
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.command);
        numbers->Close();
        numbers->Open();
        // A record other than the first shows whether the cursor keeps its place; record 7 is row
        // 6.
        numbers->SetRecNo(7);
        CancelsTheFetch user(grid);
        user.SetDataSource(&source);
        const int held = grid.model()->rowCount();
        command.run();
        user.SetDataSource(nullptr);
        ASSERT_EQ(user.labels.size(), 1);
        // The progress text must name the count held before the command, with the locale's digit
        // grouping: 1000 reads 1,000 in an English locale.
        EXPECT_TRUE(user.labels.value(0).contains(QLocale().toString(held)))
            << user.labels.value(0).toStdString();
        EXPECT_EQ(user.modality, Qt::WindowModal);
        EXPECT_EQ(grid.findChild<QProgressDialog*>(), nullptr);
        // The records read stay, in the dataset's order, unsorted and unsearched.
        EXPECT_GT(grid.model()->rowCount(), held);
        // More rows than before but fewer than 5000 means the cancel stopped a fetch already under
        // way.
        EXPECT_LT(grid.model()->rowCount(), 5000);
        EXPECT_EQ(grid.SortColumn(), -1);
        EXPECT_FALSE(grid.horizontalHeader()->isSortIndicatorShown());
        EXPECT_TRUE(grid.SearchText().isEmpty());
        // Row held is the first one added by the interrupted fetch, so its text held + 1 shows
        // that the new records follow the old ones without a gap.
        for (const int row : {0, 6, held})
            EXPECT_EQ(cell(row), QString::number(row + 1));
        EXPECT_EQ(numbers->RecNo(), 7);
        EXPECT_EQ(grid.currentIndex().row(), 6);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("numeros.csv"))));
    }
}

} // namespace
