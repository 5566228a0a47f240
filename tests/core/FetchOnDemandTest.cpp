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

constexpr int kRecords = 20000;

// Numbers 1 to 20000 with their text, through a client statement on the in-process server.
class FetchOnDemand : public ::testing::Test {
protected:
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
        numbers.SetCommandText(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT "
                                              "I + 1 FROM N WHERE I < %1) SELECT I AS NUM, 'n' || "
                                              "I AS NOMBRE FROM N")
                                   .arg(kRecords));
        number = addField<TIntegerField>(numbers, "NUM");
        name = addField<TWideStringField>(numbers, "NOMBRE");
        numbers.Open();
    }

    int held() const { return numbers.DisplayRowCount(); }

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
    numbers.SetRecNo(1000);
    EXPECT_EQ(number->AsInteger(), 1000);
    EXPECT_LT(held(), kRecords) << "only as far as needed";
    int seen = numbers.RecNo();
    for (numbers.Next(); !numbers.Eof(); numbers.Next())
        EXPECT_EQ(number->AsInteger(), ++seen);
    EXPECT_EQ(seen, kRecords);
    numbers.First();
    numbers.Close();
    numbers.Open();
    numbers.Last();
    EXPECT_EQ(numbers.RecNo(), kRecords);
    EXPECT_EQ(name->AsString(), "n20000");
}

TEST_F(FetchOnDemand, SearchesSeeEveryRecordButStopAtTheFirstMatch) {
    EXPECT_TRUE(numbers.Locate("NUM", 5));
    EXPECT_LT(held(), kRecords) << "found among those held";
    EXPECT_TRUE(numbers.Locate("NOMBRE", "N19999", loCaseInsensitive));
    EXPECT_EQ(numbers.RecNo(), 19999);
    EXPECT_EQ(numbers.Lookup("NUM", {19998}, "NOMBRE"), QVariant("n19998"));
    EXPECT_FALSE(numbers.Locate("NUM;NOMBRE", {1, "n2"}));
}

TEST_F(FetchOnDemand, FilterAppendAndRefreshWorkOnEveryRecord) {
    numbers.SetFilter("NUM > 19990");
    numbers.SetFiltered(true);
    EXPECT_EQ(numbers.RecordCount(), 10);
    EXPECT_EQ(number->AsInteger(), 19991);
    numbers.SetFiltered(false);

    numbers.Close();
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
    EXPECT_EQ(numbers.FetchRecords(10), 10);
    EXPECT_EQ(listener.fetched, 1);
    EXPECT_EQ(listener.changed, 0);
    numbers.RecordCount();
    EXPECT_GT(listener.fetched, 1);
    EXPECT_EQ(numbers.FetchRecords(10), 0);
    EXPECT_EQ(listener.changed, 0);
}

} // namespace
