/*
 * Runs client datasets against a real in-process server and checks what reaches the database and
 * what the dataset shows afterwards. A dataset sends its statement or change through its
 * connection to a named provider; a refusal comes back as EDatabaseError and leaves the dataset in
 * the state it was in. Most checks of stored data go through a second dataset, temporal, on the
 * same connection. That dataset is closed and given a new statement by each helper that reads, and
 * its statements land in the same log, so the order of helper calls and log checks matters.
 */
#include "MemoryTable.h"

#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"

#include <appserver/LocalAppServer.h>
#include <db/DemoData.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace host;
using testing_support::addField;

namespace {

const QString kServerName = QStringLiteral("QRlEmtal.QRlEmtalDmr");

// A demo database, the "local" protocol reaching a new in-process server on it for every
// connection, and the size assignments RL_EMTAL with the fields the data module declares.
class ServerDataSets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("quendal.db");
        db::createDemoDatabase(path, db::DemoSize{2, 30, 60, 11});
        gStProtocolo.clear();
        // The factory may outlive the test: it holds only what it owns.
        registerServerFactory("local", [path, log = log] {
            // Each connection gets a server of its own, but all of them write to the one log.
            auto server = std::make_shared<appserver::LocalAppServer>(path);
            server->sessions().setStatementLog(
                [log](const QString& provider, const QString& text, const appserver::Params&) {
                    // Parameters are left out of the entry, so a provider that runs its own
                    // statement is logged with nothing after the colon and blank.
                    log->append(provider + ": " + text);
                });
            return server;
        });
        connection.SetServerName(kServerName);
        declareAssignments(assignments, connection);
        temporal.SetProviderName("DtsPTemporal");
        temporal.SetRemoteServer(&connection);
    }

    // Static and given its connection, so that the conflict test can declare a second, equal
    // dataset on another one.
    static void declareAssignments(SClientDataSet& dataSet, SDCOMConnection& server) {
        dataSet.SetProviderName("DtsPRlEmtal");
        dataSet.SetRemoteServer(&server);
        dataSet.SetSQL({"SELECT * FROM RL_EMTAL"});
        dataSet.SetSMainTable("RL_EMTAL");
        dataSet.SetSAuditFields(true);
        // Fields added before the opening are persistent: the dataset fills them instead of
        // creating its own, and they survive a close.
        addField<TStringField>(dataSet, "ACT_USUA", 8)->SetDisplayLabel("Usuario");
        addField<TDateTimeField>(dataSet, "ACT_HORA");
        addField<TStringField>(dataSet, "ACT_ESTA", 1);
        addField<TSmallintField>(dataSet, "COD_EMPR");
        addField<TFloatField>(dataSet, "COD_EMPL");
        addField<TFloatField>(dataSet, "COD_PREN");
        addField<TStringField>(dataSet, "COD_TALL", 3);
        addField<TIntegerField>(dataSet, "CAS_CONT");
    }

    // The first row of a statement run through DtsPTemporal.
    QVariantList firstRow(const QString& statement) {
        // Whatever temporal had open is lost here, so a test that uses it directly must finish
        // with its rows first.
        temporal.Close();
        temporal.SetCommandText(statement);
        temporal.Open();
        QVariantList row;
        // A statement without rows gives an empty list, so callers check the size before they
        // index it.
        if (!temporal.IsEmpty()) {
            for (TField* field : temporal.Fields())
                row << field->AsVariant();
        }
        return row;
    }

    // An applicant, garment and size of company 1 that has no assignment yet.
    QVariantList freeAssignment() {
        // The garment must be new to the applicant in every size, because the server refuses a
        // second assignment of the same garment whatever its size. The result holds applicant,
        // garment and size, in that order.
        return firstRow("SELECT E.COD_EMPL, T.COD_PREN, T.COD_TALL FROM RL_EMPLE E, BI_PRTAL T "
                        "WHERE E.COD_EMPR = 1 AND T.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM "
                        "RL_EMTAL R WHERE R.COD_EMPR = 1 AND R.COD_EMPL = E.COD_EMPL AND "
                        "R.COD_PREN = T.COD_PREN) ORDER BY E.COD_EMPL, T.COD_PREN");
    }

    // Counts in the database, over all companies, and not the rows a dataset happens to hold.
    int storedCount() { return firstRow("SELECT COUNT(*) FROM RL_EMTAL").value(0).toInt(); }

    // Drops the rows held by the dataset, so that later checks see what was really stored.
    void reopen(TDataSet& dataSet) {
        dataSet.Close();
        dataSet.Open();
    }

    bool locateAssignment(TDataSet& dataSet, const QVariantList& key) {
        // The key is a freeAssignment() result: its company is always 1, and its size is not
        // needed to find the row.
        return dataSet.Locate("COD_EMPR;COD_EMPL;COD_PREN", QVariantList{1, key[0], key[1]});
    }

    QTemporaryDir dir;
    // Shared with the factory and its servers, which may use it after the test object is gone.
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    SDCOMConnection connection;
    SClientDataSet assignments;
    SClientDataSet temporal;
};

TEST_F(ServerDataSets, OpensThroughTheProviderIntoThePersistentFields) {
    // Holds the field pointers from before the opening; the comparison below shows that the same
    // objects are still in use.
    const QList<TField*> declared = assignments.Fields();
    assignments.Open();
    // Checked before storedCount(), which would add a statement of its own to the log. Each line
    // of the SQL list ends in a carriage return and line feed, the last one too.
    EXPECT_EQ(log->last(), "DtsPRlEmtal: SELECT * FROM RL_EMTAL\r\n");
    EXPECT_EQ(assignments.Fields(), declared);
    EXPECT_EQ(assignments.RecordCount(), storedCount());
    EXPECT_GT(assignments.RecordCount(), 0);
    // The value takes the type of the declared field: a Smallint gives a short, a Float a double.
    EXPECT_EQ(assignments.FieldByName("COD_EMPR")->AsVariant().typeId(), QMetaType::Short);
    EXPECT_EQ(assignments.FieldByName("COD_EMPL")->AsVariant().typeId(), QMetaType::Double);
    EXPECT_EQ(assignments.FieldByName("ACT_HORA")->AsVariant().typeId(), QMetaType::QDateTime);
    const QString size = assignments.FieldByName("COD_TALL")->AsString();
    EXPECT_FALSE(size.isEmpty());
    EXPECT_FALSE(size.endsWith(u' '));
}

TEST_F(ServerDataSets, FieldsAreCreatedFromTheColumnsAndFreedAtClose) {
    temporal.SetCommandText("SELECT COD_EMPR, NOM_EMPR, BMP_REPO FROM GN_EMPRE ORDER BY COD_EMPR");
    temporal.Open();
    ASSERT_EQ(temporal.FieldCount(), 3);
    // A QPointer becomes null when its object is deleted, which is how the test sees below that
    // closing frees the created fields.
    QPointer<TField> name = temporal.Fields()[1];
    EXPECT_EQ(temporal.Fields()[0]->DataType(), ftSmallint);
    EXPECT_EQ(name->DataType(), ftWideString);
    EXPECT_EQ(name->Size(), 80);
    EXPECT_EQ(temporal.Fields()[2]->DataType(), ftBlob);
    EXPECT_FALSE(static_cast<TBlobField*>(temporal.Fields()[2])->AsBytes().isEmpty());
    EXPECT_EQ(temporal.RecordCount(), 2);
    temporal.Close();
    EXPECT_EQ(temporal.FieldCount(), 0);
    EXPECT_TRUE(name.isNull());
}

TEST_F(ServerDataSets, InsertEditAndDeleteAreStoredAtOnce) {
    const QVariantList key = freeAssignment();
    // The elements are used by index below, so an empty answer has to end the test here.
    ASSERT_EQ(key.size(), 3);
    const int before = storedCount();
    assignments.Open();

    assignments.Insert();
    assignments.FieldByName("ACT_USUA")->SetAsString("TESTER");
    assignments.FieldByName("ACT_ESTA")->SetAsString("A");
    assignments.FieldByName("COD_EMPR")->SetAsInteger(1);
    assignments.FieldByName("COD_EMPL")->SetAsVariant(key[0]);
    assignments.FieldByName("COD_PREN")->SetAsVariant(key[1]);
    assignments.FieldByName("COD_TALL")->SetAsVariant(key[2]);
    assignments.Post();
    EXPECT_EQ(assignments.State(), dsBrowse);
    EXPECT_FALSE(assignments.FieldByName("ACT_HORA")->IsNull()) << "the server's stamp is shown";
    // Post alone has stored the row; there is no separate step that sends pending changes.
    EXPECT_EQ(storedCount(), before + 1);

    reopen(assignments);
    ASSERT_TRUE(locateAssignment(assignments, key));
    EXPECT_EQ(assignments.FieldByName("ACT_USUA")->AsString(), "TESTER");
    EXPECT_EQ(assignments.FieldByName("COD_TALL")->AsVariant(), key[2]);
    assignments.Edit();
    // Ten characters for a column of eight: REVISORES1 is read back as REVISORE after the
    // reopening.
    assignments.FieldByName("ACT_USUA")->SetAsString("REVISORES1");
    assignments.FieldByName("ACT_ESTA")->SetAsString("M");
    assignments.Post();

    reopen(assignments);
    ASSERT_TRUE(locateAssignment(assignments, key));
    EXPECT_EQ(assignments.FieldByName("ACT_USUA")->AsString(), "REVISORE");
    EXPECT_EQ(assignments.FieldByName("ACT_ESTA")->AsString(), "M");
    // Deletes the record that Locate made current, which brings the count back to where it began.
    assignments.Delete();
    EXPECT_EQ(storedCount(), before);
    reopen(assignments);
    EXPECT_FALSE(locateAssignment(assignments, key));
}

TEST_F(ServerDataSets, RefusedDuplicateKeepsTheInsertWithTheUsersValues) {
    assignments.Open();
    // Copied before Append, which moves the dataset to a new, blank record.
    const QVariantList taken = {
        assignments.FieldValues("COD_EMPR"), assignments.FieldValues("COD_EMPL"),
        assignments.FieldValues("COD_PREN"), assignments.FieldValues("COD_TALL")};
    const int count = assignments.RecordCount();
    assignments.Append();
    assignments.FieldByName("COD_EMPR")->SetAsVariant(taken[0]);
    assignments.FieldByName("COD_EMPL")->SetAsVariant(taken[1]);
    assignments.FieldByName("COD_PREN")->SetAsVariant(taken[2]);
    assignments.FieldByName("COD_TALL")->SetAsVariant(taken[3]);
    assignments.FieldByName("ACT_USUA")->SetAsString("TESTER");
    // A plain try block, because the message is checked as well as the type. Without an exception,
    // ADD_FAILURE reports the stored duplicate.
    try {
        assignments.Post();
        ADD_FAILURE() << "a duplicate was stored";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(),
                  "El empleado ya tiene relacionada la prenda, por favor Verifique.");
    }
    // The dataset stays in insert mode with the typed values, so the user can correct them and
    // post again. The pending row does not count as a record until it is stored.
    EXPECT_EQ(assignments.State(), dsInsert);
    EXPECT_EQ(assignments.FieldValues("COD_EMPL"), taken[1]);
    EXPECT_EQ(assignments.FieldValues("ACT_USUA"), QVariant("TESTER"));
    EXPECT_EQ(assignments.RecordCount(), count);
    assignments.Cancel();
    EXPECT_EQ(storedCount(), count);
}

TEST_F(ServerDataSets, ChangeByAnotherServerIsAConflict) {
    // A second connection means a second server on the same file, as if another user were at work.
    SDCOMConnection otherConnection;
    otherConnection.SetServerName(kServerName);
    SClientDataSet other;
    declareAssignments(other, otherConnection);
    assignments.Open();
    other.Open();
    // Both datasets must stand on the same row, or the two edits would not collide.
    ASSERT_TRUE(other.Locate("COD_EMPR;COD_EMPL;COD_PREN",
                             QVariantList{assignments.FieldValues("COD_EMPR"),
                                          assignments.FieldValues("COD_EMPL"),
                                          assignments.FieldValues("COD_PREN")}));
    other.Edit();
    other.FieldByName("ACT_USUA")->SetAsString("OTRO");
    // Stored after assignments was opened, so that one still holds the old values as its original.
    other.Post();

    assignments.Edit();
    assignments.FieldByName("ACT_USUA")->SetAsString("YO");
    // The row no longer matches the original sent with the change, so the server refuses it
    // instead of overwriting OTRO.
    EXPECT_THROW(assignments.Post(), EDatabaseError);
    EXPECT_EQ(assignments.State(), dsEdit);
    EXPECT_EQ(assignments.FieldValues("ACT_USUA"), QVariant("YO"));
    assignments.Cancel();
    // A delete carries the same outdated original and is refused for the same reason.
    EXPECT_THROW(assignments.Delete(), EDatabaseError);
    EXPECT_EQ(assignments.State(), dsBrowse);

    // Fetches the row as it is now, after which the same edit goes through.
    assignments.Refresh();
    EXPECT_EQ(assignments.RecNo(), 1) << "a refresh keeps the position";
    EXPECT_EQ(assignments.FieldValues("ACT_USUA"), QVariant("OTRO"));
    assignments.Edit();
    assignments.FieldByName("ACT_USUA")->SetAsString("YO");
    assignments.Post();
}

TEST_F(ServerDataSets, ClientStatementProviderRefusesWrites) {
    temporal.SetCommandText("SELECT * FROM RL_EMTAL");
    temporal.Open();
    // Editing is local and therefore allowed; the provider refuses only when Post sends the
    // change.
    temporal.Edit();
    temporal.FieldByName("ACT_USUA")->SetAsString("INTRUSO");
    EXPECT_THROW(temporal.Post(), EDatabaseError);
    EXPECT_EQ(temporal.State(), dsEdit);
    EXPECT_EQ(temporal.FieldValues("ACT_USUA"), QVariant("INTRUSO"));
    temporal.Cancel();
    EXPECT_THROW(temporal.Delete(), EDatabaseError);

    temporal.Close();
    temporal.SetCommandText("DELETE FROM RL_EMTAL");
    // A statement that writes is refused at the opening already, and the dataset stays closed.
    EXPECT_THROW(temporal.Open(), EDatabaseError);
    EXPECT_FALSE(temporal.Active());
    // Also shows that temporal can be used again after a failed opening, since the count runs
    // through it.
    EXPECT_GT(storedCount(), 0);
}

TEST_F(ServerDataSets, StatementSetWhileOpenTakesEffectAtTheNextOpen) {
    temporal.SetSQL({"SELECT NOM_EMPR FROM GN_EMPRE ", "WHERE COD_EMPR = 1"});
    temporal.Open();
    const QString first = temporal.FieldValues("NOM_EMPR").toString();

    temporal.SetSQL({"SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ", "WHERE COD_EMPR = :COD_EMPR"});
    // The parameter exists as soon as the statement is set, although the dataset still shows the
    // result of the earlier one.
    temporal.Params().ParamByName("COD_EMPR").SetAsSmallInt(2);
    // Still the single column of the opened statement; the new one has two.
    EXPECT_EQ(temporal.FieldCount(), 1);
    temporal.Refresh();
    EXPECT_EQ(temporal.FieldValues("NOM_EMPR").toString(), first) << "a refresh reruns the "
                                                                     "opened statement";
    temporal.Close();
    // Runs inside Open() before the statement is sent, so what it appends is part of this opening.
    // It would append again at each further one.
    temporal.BeforeOpen = [](TDataSet* dataSet) {
        auto* query = static_cast<SClientDataSet*>(dataSet);
        query->SetCommandText(query->CommandText() + " ORDER BY COD_EMPR");
    };
    temporal.Open();
    EXPECT_EQ(log->last(), "DtsPTemporal: SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE \r\nWHERE "
                           "COD_EMPR = :COD_EMPR\r\n ORDER BY COD_EMPR");
    EXPECT_EQ(temporal.FieldCount(), 2);
    EXPECT_EQ(temporal.FieldValues("COD_EMPR").toInt(), 2);
    EXPECT_NE(temporal.FieldValues("NOM_EMPR").toString(), first);
}

TEST_F(ServerDataSets, OwnStatementProviderRunsWithTheParametersAlone) {
    SClientDataSet garment;
    garment.SetProviderName("DtsPBiPrend");
    garment.SetRemoteServer(&connection);
    // There is no statement to take parameters from, so they are created by hand under the names
    // the provider expects.
    garment.Params().CreateParam(ftFloat, "PCODPREN");
    garment.Params().CreateParam(ftSmallint, "PCODEMPR");
    TField* name = addField<TStringField>(garment, "NOM_PREN", 40);
    // Run before the garment is opened, so that the log's last entry is then that of DtsPBiPrend.
    const QVariantList known = firstRow("SELECT COD_PREN, NOM_PREN FROM BI_PREND WHERE "
                                        "COD_EMPR = 2 ORDER BY COD_PREN");
    ASSERT_EQ(known.size(), 2);

    garment.Params().ParamByName("PCODPREN").SetAsFloat(known[0].toDouble());
    garment.Params().ParamByName("PCODEMPR").SetAsSmallInt(2);
    garment.Open();
    EXPECT_EQ(log->last(), "DtsPBiPrend: ");
    EXPECT_EQ(name->AsString(), known[1].toString());
    garment.Close();
    // No garment has this number: the opening succeeds with no rows, and the field reads as empty
    // text instead of keeping the earlier name.
    garment.Params().ParamByName("PCODPREN").SetAsFloat(-1);
    garment.Open();
    EXPECT_TRUE(garment.IsEmpty());
    EXPECT_TRUE(name->AsString().isEmpty());
}

TEST_F(ServerDataSets, ServerObjectCallsAMethodAndReturnsArgumentsByReference) {
    // The first argument is itself a list, whose one string holds two quoted program names. The
    // last is an empty place that the call fills.
    QVariantList args{QVariantList{QStringLiteral("\"QBiPrend\", \"QRlEmple\"")},
                      QStringLiteral("usuario clave 1A"), QStringLiteral("A"),
                      QStringLiteral("usuario"), QVariant()};
    connection.AppServer().Call("BuscarPathProgramaArreglo", args);
    const QString answer = args[4].toList().value(0).toString();
    EXPECT_TRUE(answer.contains("QBiPrend", Qt::CaseInsensitive)) << answer.toStdString();
    QVariantList none;
    // An unknown method raises the error but leaves the connection open for further calls.
    EXPECT_THROW(connection.AppServer().Call("NoExiste", none), EDatabaseError);
    EXPECT_TRUE(connection.Connected());
    connection.Close();
    EXPECT_FALSE(connection.Connected());
}

} // namespace
