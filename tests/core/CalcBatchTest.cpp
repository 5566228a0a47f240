// The calculated fields of the rows a control shows are worked out together: their reads go to
// the server as one batch, the values and the statements are those of one read at a time, and
// a handler whose reads follow from earlier answers, or that calls a method, still gets the
// right values.
#include "ForwardingServer.h"
#include "MemoryTable.h"

#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"

#include <appserver/LocalAppServer.h>
#include <db/DemoData.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace host;
using testing_support::addField;

namespace {

const QString kServerName = QStringLiteral("QRlEmtal.QRlEmtalDmr");
// Shared by the control, by names() and by the expected batch size, which have to agree on the
// number of rows.
constexpr int kShown = 10;

// The in-process server, noting every statement it runs and the size of every batch.
class NotingServer final : public ForwardingServer {
public:
    // The base is initialized before the member, so local() has already copied the pointer into
    // the statement log when it is moved here.
    NotingServer(const QString& path, std::shared_ptr<QStringList> noted)
        : ForwardingServer(local(path, noted)), statements(std::move(noted)) {}

    std::vector<appserver::BatchAnswer>
    batch(const std::vector<appserver::BatchRequest>& requests) override {
        // The size is noted before the batch runs, so a failing batch counts too. The call then
        // goes to the implementation in AppServer itself, past that of ForwardingServer.
        batches.append(int(requests.size()));
        return AppServer::batch(requests);
    }
    // As a remote server's, so that the dataset gathers its reads.
    bool sendsBatchesTogether() const override { return true; }

    // Shared with the log callback of the inner server, which appends to the same list.
    const std::shared_ptr<QStringList> statements;
    QList<int> batches;

private:
    // Static because it runs while the base is being initialized, before the members of this
    // object exist.
    static std::shared_ptr<appserver::AppServer>
    local(const QString& path, const std::shared_ptr<QStringList>& statements) {
        auto server = std::make_shared<appserver::LocalAppServer>(path);
        server->sessions().setStatementLog([statements](const QString& provider,
                                                        const QString& text,
                                                        const appserver::Params& params) {
            // One line for each statement, with its parameters as name=value after the text, so
            // two runs of one text with different values stay distinct.
            QString line = provider + u':' + text;
            for (const appserver::Param& param : params)
                line += u' ' + param.name + u'=' + param.value.toString();
            statements->append(line);
        });
        return server;
    }
};

// A control that shows the first rows of its dataset.
class FirstRows final : public TDataLink {
public:
    // Rows 0 to 9 are reported without asking the dataset how many it has, so the demo data must
    // hold at least that many.
    QList<int> RowsShown() const override {
        QList<int> rows;
        for (int row = 0; row < kShown; ++row)
            rows.append(row);
        return rows;
    }
};

// ByKey builds both of its reads from the row's own key, so they are known before any answer
// arrives. FromAnEarlierAnswer puts the first answer into the text of the second read.
// CallingAMethod makes one read and then calls the server object.
enum class Handler { ByKey, FromAnEarlierAnswer, CallingAMethod };

class CalcBatch : public ::testing::TestWithParam<Handler> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("quendal.db");
        db::createDemoDatabase(path, db::DemoSize{2, 30, 60, 11});
        gStProtocolo.clear();
        // The lambda reads the member when a connection is made, so a test must set server before
        // opening and can replace it between two runs.
        registerServerFactory("local", [this] { return server; });
        connection.SetServerName(kServerName);
        assignments.SetProviderName("DtsPRlEmtal");
        assignments.SetRemoteServer(&connection);
        assignments.SetSQL({"SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 ORDER BY COD_EMPL"});
        addField<TFloatField>(assignments, "COD_EMPL");
        // A calculated field has no column in the statement; its value comes from OnCalcFields.
        name = addField<TWideStringField>(assignments, "NAME", 80, fkCalculated);
        temporal.SetProviderName("DtsPTemporal");
        temporal.SetRemoteServer(&connection);
        assignments.OnCalcFields = [this](TDataSet*) { calculate(); };
        source.SetDataSet(&assignments);
        // Through this link the dataset learns which rows are on show, and so which calculations
        // to gather.
        shown.SetDataSource(&source);
    }

    // One dataset serves all reads, so it is closed first: a new statement takes effect only when
    // it is opened again. No row gives an invalid variant, which turns into empty text.
    QVariant firstValue(const QString& statement) {
        temporal.Close();
        temporal.SetCommandText(statement);
        temporal.Open();
        return temporal.IsEmpty() ? QVariant() : temporal.Fields().at(0)->AsVariant();
    }

    void calculate() {
        const QString applicant = assignments.FieldByName("COD_EMPL")->AsString();
        QString text =
            firstValue("SELECT NOM_EMPL FROM RL_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = " +
                       applicant)
                .toString();
        switch (GetParam()) {
        case Handler::ByKey:
            text += u'/' + firstValue("SELECT APE_EMPL FROM RL_EMPLE WHERE COD_EMPR = 1 AND "
                                      "COD_EMPL = " +
                                      applicant)
                               .toString();
            break;
        case Handler::FromAnEarlierAnswer:
            // Quotes in the first answer are doubled so that it stays a single SQL literal: D'Ana
            // is sent as 'D''Ana'.
            text += u'/' + firstValue("SELECT COUNT(*) FROM RL_EMPLE WHERE NOM_EMPL = '" +
                                      text.replace(u'\'', QStringLiteral("''")) + "'")
                               .toString();
            break;
        case Handler::CallingAMethod: {
            QVariantList args{QStringLiteral("FORMA"), applicant};
            connection.AppServer().Call("LeerNotas", args);
            // Counts real calls, so that a calculation made only to collect reads would show up if
            // it reached the server.
            ++calls;
            break;
        }
        }
        name->SetAsString(text);
    }

    // The names of the first rows as shown, the first one read first.
    QStringList names() {
        QStringList shownNames;
        for (int row = 0; row < kShown; ++row)
            shownNames.append(assignments.DisplayText(row, name));
        return shownNames;
    }

    // Members are destroyed from the last to the first: the link and the source before the
    // datasets, these before the connection, and the directory after the server.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<NotingServer> server;
    SDCOMConnection connection;
    SClientDataSet assignments;
    SClientDataSet temporal;
    TField* name = nullptr;
    TDataSource source;
    FirstRows shown;
    int calls = 0;
};

TEST_P(CalcBatch, TheRowsShownGetTheValuesAndStatementsOfOneReadAtATime) {
    server = std::make_shared<NotingServer>(path, std::make_shared<QStringList>());
    // The first run reads one statement at a time and is the reference for the second.
    assignments.SetBatchCalculations(false);
    assignments.Open();
    const QStringList alone = names();
    const QStringList aloneStatements = *server->statements;
    // Reset to zero, so that the second run counts only its own calls.
    const int aloneCalls = std::exchange(calls, 0);
    ASSERT_TRUE(server->batches.isEmpty());
    ASSERT_FALSE(alone.first().startsWith(u'/')) << "the first name was found";

    assignments.Close();
    // The connection has to be closed as well, or the next opening would go on using the first
    // server instead of asking the factory for the new one.
    connection.Close();
    server = std::make_shared<NotingServer>(path, std::make_shared<QStringList>());
    assignments.SetBatchCalculations(true);
    assignments.Open();
    EXPECT_EQ(names(), alone);
    EXPECT_EQ(calls, aloneCalls) << "a method is called by the real calculation only";
    switch (GetParam()) {
    case Handler::ByKey:
        // The lists are compared in order, so the batch must also keep the sequence of the single
        // reads.
        EXPECT_EQ(*server->statements, aloneStatements);
        // Two reads for each of 10 rows make one batch of 20.
        EXPECT_EQ(server->batches, QList<int>{2 * kShown}) << "the opening's rows in one batch";
        break;
    case Handler::FromAnEarlierAnswer:
        // The recorded reads ran, and the reads that followed from real answers one by one.
        ASSERT_EQ(server->batches.size(), 1);
        // Only presence is checked, because the recorded reads can add statements which the
        // reference run did not have.
        for (const QString& statement : aloneStatements)
            EXPECT_TRUE(server->statements->contains(statement)) << statement.toStdString();
        break;
    case Handler::CallingAMethod:
        EXPECT_EQ(*server->statements, aloneStatements);
        // The handler reaches a method call, so its reads are not sent as a batch.
        EXPECT_TRUE(server->batches.isEmpty());
        break;
    }

    // Further rows: after a recording that did not hold, each read goes by itself.
    const int batchesBefore = int(server->batches.size());
    // Records count from 1, so this is record 12, or row 11, outside the rows 0 to 9 worked out at
    // the opening. Its two reads make one more batch for ByKey; the other handlers add none.
    assignments.SetRecNo(kShown + 2);
    EXPECT_FALSE(assignments.FieldByName("NAME")->AsString().isEmpty());
    EXPECT_EQ(int(server->batches.size()), batchesBefore + (GetParam() == Handler::ByKey ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Handlers, CalcBatch,
                         ::testing::Values(Handler::ByKey, Handler::FromAnEarlierAnswer,
                                           Handler::CallingAMethod),
                         [](const auto& instance) {
                             // The result becomes part of the test's name, where gtest accepts no
                             // blanks or punctuation. The last case leaves the switch for the
                             // final return, so every path returns a name.
                             switch (instance.param) {
                             case Handler::ByKey:
                                 return "ByKey";
                             case Handler::FromAnEarlierAnswer:
                                 return "FromAnEarlierAnswer";
                             case Handler::CallingAMethod:
                                 break;
                             }
                             return "CallingAMethod";
                         });

} // namespace
