// Sorting, searching and exporting a grid whose dataset has fetched only its first records:
// each works on every record of the opening.
#include "WidgetFixture.h"

#include "host/core/data/Fields.h"
#include "host/widgets/data/GridExport.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QFile>

using namespace host;

namespace {

// The numbers 1 to 5000 in ascending order, in a grid that holds only the first of them after
// SetUp.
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
        // The premise of the tests: had the opening fetched all 5000 rows, they would pass without
        // showing that the rest is fetched when needed.
        ASSERT_LT(grid.model()->rowCount(), 5000) << "the opening should come in batches";
    }
    QString cell(int row) const { return grid.model()->index(row, 0).data().toString(); }

    std::unique_ptr<SClientDataSet> numbers;
    TDataSource source;
    TQuendalDBgrid grid;
};

TEST_F(GridBatches, SortAndSearchSeeEveryRecord) {
    grid.Sort(0, Qt::DescendingOrder);
    // The greatest number comes last in the query, so it can only reach row 0 if the sort fetched
    // the remaining records first.
    EXPECT_EQ(grid.model()->rowCount(), 5000);
    EXPECT_EQ(cell(0), QStringLiteral("5000"));
    grid.Search(QStringLiteral("4999"));
    // No other number up to 5000 contains 4999, so one row is left, and the dataset's cursor
    // stands on it too.
    EXPECT_EQ(grid.ShownRowCount(), 1);
    EXPECT_EQ(cell(0), QStringLiteral("4999"));
    EXPECT_EQ(numbers->FieldByName("NUM")->AsInteger(), 4999);
}

TEST_F(GridBatches, ExportWritesEveryRecord) {
    const QString path = dir.filePath(QStringLiteral("numeros.csv"));
    WriteGridFile(grid, GridExportFormat::Csv, path, {});
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5002); // the titles, 5000 records and the empty rest after the last
    EXPECT_EQ(lines.at(5000), QByteArray("5000\r"));
}

} // namespace
