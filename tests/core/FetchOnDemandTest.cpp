// A client dataset holds the first records of a large result at once and fetches the others
// when something needs them, without any change in what it answers.
#include "MemoryTable.h"

#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"

#include <appserver/LocalAppServer.h>
#include <db/DemoData.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace host;
using testing_support::addField;

namespace {

// Must stay well above what opening fetches, or the tests would find nothing left to fetch.
// Literals below such as n20000, 19999 and the filter bound 19990 depend on it.
constexpr int kRecords = 20000;

// Numbers 1 to 20000 with their text, through a client statement on the in-process server.
class FetchOnDemand : public ::testing::Test {
protected:
    // Each test gets its own database file, and the factory is registered again with that path,
    // captured by value because the local variable ends with this method. The fields are added
    // before Open, since an open dataset accepts none.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("quendal.db");
        db::createDemoDatabase(path, db::DemoSize{1, 5, 5, 3});
        gStProtocolo.clear();
        registerServerFactory("local",
                              [path] { return std::make_shared<appserver::LocalAppServer>(path); });
        connection.SetServerName("QRlEmtal.QRlEmtalDmr");
        numbers.SetProviderName("DtsPTemporal");
        numbers.SetRemoteServer(&connection);
        // A recursive query makes the rows, so no table of this size has to be stored. Row 7, for
        // example, is 7 with the text n7.
        numbers.SetCommandText(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT "
                                              "I + 1 FROM N WHERE I < %1) SELECT I AS NUM, 'n' || "
                                              "I AS NOMBRE FROM N")
                                   .arg(kRecords));
        number = addField<TIntegerField>(numbers, "NUM");
        name = addField<TWideStringField>(numbers, "NOMBRE");
        numbers.Open();
    }

    // Counts the records already in memory. RecordCount cannot serve here, because asking for it
    // fetches all the others.
    int held() const { return numbers.DisplayRowCount(); }

    // Members are destroyed in reverse order: the dataset goes first, then the connection, and the
    // directory with the database file last.
    QTemporaryDir dir;
    SDCOMConnection connection;
    SClientDataSet numbers;
    TField* number = nullptr;
    TField* name = nullptr;
};

TEST_F(FetchOnDemand, OpeningHoldsTheFirstRecordsAndCountingFetchesTheRest) {
    EXPECT_FALSE(numbers.AllRecordsFetched());
    EXPECT_LT(held(), kRecords);
    EXPECT_EQ(number->AsInteger(), 1);
    EXPECT_EQ(numbers.RecordCount(), kRecords);
    EXPECT_TRUE(numbers.AllRecordsFetched());
    EXPECT_EQ(held(), kRecords);
    EXPECT_EQ(numbers.RecNo(), 1) << "fetching does not move the cursor";
}

TEST_F(FetchOnDemand, MovesPastTheRecordsHeldFetchAsFarAsTheyGo) {
    // The target lies beyond the opening records, so reaching it must fetch, but not to the end of
    // the result.
    numbers.SetRecNo(1000);
    EXPECT_EQ(number->AsInteger(), 1000);
    EXPECT_LT(held(), kRecords) << "only as far as needed";
    int seen = numbers.RecNo();
    // Going on one by one from 1000 crosses the border between fetched groups many times; the
    // running number would reveal a record lost or repeated there.
    for (numbers.Next(); !numbers.Eof(); numbers.Next())
        EXPECT_EQ(number->AsInteger(), ++seen);
    EXPECT_EQ(seen, kRecords);
    numbers.First();
    // Reopening returns to a partly fetched result, so that Last has to fetch the rest by itself.
    numbers.Close();
    numbers.Open();
    numbers.Last();
    EXPECT_EQ(numbers.RecNo(), kRecords);
    EXPECT_EQ(name->AsString(), "n20000");
}

TEST_F(FetchOnDemand, SearchesSeeEveryRecordButStopAtTheFirstMatch) {
    EXPECT_TRUE(numbers.Locate("NUM", 5));
    EXPECT_LT(held(), kRecords) << "found among those held";
    // The match is the last record but one and differs in case, so the search must fetch nearly
    // everything and still apply its options to the records that arrive.
    EXPECT_TRUE(numbers.Locate("NOMBRE", "N19999", loCaseInsensitive));
    EXPECT_EQ(numbers.RecNo(), 19999);
    EXPECT_EQ(numbers.Lookup("NUM", {19998}, "NOMBRE"), QVariant("n19998"));
    // Both values exist, but in different records: 1 goes with n1. The answer can be no only after
    // all records have been compared.
    EXPECT_FALSE(numbers.Locate("NUM;NOMBRE", {1, "n2"}));
}

TEST_F(FetchOnDemand, FilterAppendAndRefreshWorkOnEveryRecord) {
    numbers.SetFilter("NUM > 19990");
    numbers.SetFiltered(true);
    // The matches are 19991 to 20000, ten records at the far end, so filtering only those held
    // would find none.
    EXPECT_EQ(numbers.RecordCount(), 10);
    EXPECT_EQ(number->AsInteger(), 19991);
    numbers.SetFiltered(false);

    numbers.Close();
    // Everything was fetched for the filter; opening again gives Append a partly fetched result to
    // start from.
    numbers.Open();
    numbers.Append();
    EXPECT_EQ(numbers.RecNo(), kRecords + 1) << "appends after the last record, fetched first";
    numbers.Cancel();

    numbers.Close();
    numbers.Open();
    numbers.Refresh();
    EXPECT_EQ(numbers.RecordCount(), kRecords);
}

// What a bound control hears when records arrive.
class FetchListener : public TDataLink {
public:
    // The two kinds of notice are counted apart, so a test can tell records arriving from values
    // changing.
    int fetched = 0;
    int changed = 0;

protected:
    void RecordsFetched() override { ++fetched; }
    void RecordChanged(TField*) override { ++changed; }
};

TEST_F(FetchOnDemand, BoundControlsHearOfRecordsFetchedApartFromChanges) {
    TDataSource source;
    source.SetDataSet(&numbers);
    FetchListener listener;
    listener.SetDataSource(&source);
    // The return value is the number of records added, which is 0 once the result is exhausted.
    EXPECT_EQ(numbers.FetchRecords(10), 10);
    EXPECT_EQ(listener.fetched, 1);
    EXPECT_EQ(listener.changed, 0);
    // The remaining records arrive with further notices, yet none of them is reported as a change.
    numbers.RecordCount();
    EXPECT_GT(listener.fetched, 1);
    EXPECT_EQ(numbers.FetchRecords(10), 0);
    EXPECT_EQ(listener.changed, 0);
}

// Every value of a fetched record as the record would hold it had it come with the opening.
TEST(FetchedRecords, HoldWhatRecordsOpenedWholeHoldThroughFieldsOfAnyType) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quendal.db");
    db::createDemoDatabase(path, db::DemoSize{2, 400, 2000, 5});
    gStProtocolo.clear();
    registerServerFactory("local",
                          [path] { return std::make_shared<appserver::LocalAppServer>(path); });
    SDCOMConnection connection;
    connection.SetServerName("QRlEmtal.QRlEmtalDmr");
    SClientDataSet assignments;
    assignments.SetProviderName("DtsPTemporal");
    assignments.SetRemoteServer(&connection);
    // The fixed order makes the two readings comparable row by row. The field types and sizes
    // below differ from the columns on purpose, so that each value has to be converted or cut.
    assignments.SetCommandText("SELECT R.*, R.ACT_USUA || 'ñ' AS WIDE, CAST(R.CAS_CONT AS TEXT) "
                               "AS NUMTEXT FROM RL_EMTAL R ORDER BY COD_EMPR, COD_EMPL, COD_PREN");
    addField<TStringField>(assignments, "ACT_USUA", 3); // shorter than the values
    addField<TDateTimeField>(assignments, "ACT_HORA");
    addField<TFloatField>(assignments, "COD_EMPR");      // a smallint column
    addField<TCurrencyField>(assignments, "COD_EMPL");   // a double column
    addField<TWideStringField>(assignments, "COD_TALL"); // fixed text into wide text
    addField<TStringField>(assignments, "CAS_CONT", 12); // an integer column as text
    addField<TWideStringField>(assignments, "WIDE", 4);  // cut in the middle of UTF-8
    addField<TIntegerField>(assignments, "NUMTEXT");     // text as a number
    // Reads all fields of all records from the first on; in the first call this walk is what makes
    // the dataset fetch.
    auto values = [&] {
        QList<QVariantList> rows;
        for (assignments.First(); !assignments.Eof(); assignments.Next()) {
            QVariantList row;
            for (const TField* field : assignments.Fields())
                row << field->AsVariant();
            rows << row;
        }
        return rows;
    };
    assignments.Open();
    // If opening had already brought everything, both readings would come the same way and the
    // comparison would prove nothing.
    ASSERT_FALSE(assignments.AllRecordsFetched());
    const QList<QVariantList> fetched = values();
    assignments.Refresh(); // reads the whole result at once
    ASSERT_TRUE(assignments.AllRecordsFetched());
    const QList<QVariantList> whole = values();
    ASSERT_EQ(fetched.size(), 2000);
    EXPECT_EQ(fetched, whole);
    // Comparing variants can treat numbers of different types as equal, so the stored types are
    // compared separately. The last record is used because it was fetched after the opening.
    for (int i = 0; i < int(whole.first().size()); ++i)
        EXPECT_EQ(fetched.last()[i].metaType(), whole.last()[i].metaType()) << "field " << i;
    EXPECT_EQ(fetched.last()[0].toString().size(), 3);
}

} // namespace
