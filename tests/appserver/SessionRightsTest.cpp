// A session of company 2 alone, as the daemon runs one: it reads and changes nothing of
// company 1 and no other user's notes, whatever its requests say.
#include "HiddenRowsCases.h"
#include "HistoryScenario.h"
#include "ImportArguments.h"
#include "ServerFixture.h"

#include <appserver/SessionServer.h>

using appserver::ChangeKind;
using appserver::Error;

namespace {

// Both applyAs() and the direct apply() of the stamp test go through this provider, so one set of
// rules is tested for session and local user.
const QString kMain = QStringLiteral("DtsPRlEmtal");

// The identity is passed with every request, so one server serves several sessions side by side.
// Calls made on the server itself, without an identity, act for the local user.
class SessionRightsTest : public ServerFixture {
protected:
    appserver::ResultSet openAs(const appserver::Identity& who, const QString& provider,
                                const QString& sql, const appserver::Params& params = {}) {
        return server->sessions().open(who, kServer, provider, sql, params);
    }
    // The method may write into args, so the caller's list can differ after the call; the program
    // path test reads its answers there.
    QVariant callAs(const appserver::Identity& who, const QString& method, QVariantList& args) {
        return server->sessions().call(who, kServer, method, args);
    }
    QVariantMap applyAs(const appserver::Identity& who, const appserver::RowChange& change) {
        return server->sessions().apply(who, kServer, kMain, change);
    }
    // A stored assignment of `company`, read past the server.
    QVariantMap assignmentOf(int company) const {
        // Ordered by COD_EMPL and then COD_PREN, so that repeated calls on unchanged data name the
        // same assignment.
        const QVariantList row =
            raw(QStringLiteral("SELECT COD_EMPR, COD_EMPL, COD_PREN, COD_TALL FROM RL_EMTAL "
                               "WHERE COD_EMPR = %1 ORDER BY 2, 3 LIMIT 1")
                    .arg(company))
                .value(0);
        // With no row for the company, value() gives invalid variants here instead of failing.
        return {{"COD_EMPR", row.value(0)},
                {"COD_EMPL", row.value(1)},
                {"COD_PREN", row.value(2)},
                {"COD_TALL", row.value(3)}};
    }

    // LUIS is the code expected later in ACT_USUA and COD_USUA, U the value expected back in the
    // program path call, and 2 the only company.
    const appserver::Identity luis{QStringLiteral("LUIS"), QStringLiteral("U"), {2}};
};

TEST_F(SessionRightsTest, ClientStatementsSeeOnlyTheSessionsCompaniesAndNotes) {
    // Stored by the local user for ADMIN, so that GN_NOTAS holds a row which is not the session's.
    QVariantList note{QStringLiteral("FrmRlEmtal"), QStringLiteral("ADMIN"), QStringLiteral("x")};
    server->call(kServer, QStringLiteral("GuardarNotas"), note);
    rawExec(QStringLiteral("ANALYZE")); // statistics that would tell the hidden values
    // A session with both companies serves as the second reader, beside that of luis, for the same
    // statements.
    const appserver::Identity all{QStringLiteral("ANA"), QStringLiteral("A"), {1, 2}, true};
    expectRowsHidden(
        hiddenRowsCases({}), &HiddenRowsCase::sqlite,
        [&](const QString& sql) { return openAs(luis, QStringLiteral("DtsPGeneral"), sql); },
        [&](const QString& sql) { return openAs(all, QStringLiteral("DtsPGeneral"), sql); });

    // What is the session's own stays in view, through every kind of provider.
    const qlonglong own =
        raw(QStringLiteral("SELECT count(*) FROM RL_EMTAL WHERE COD_EMPR = 2"))[0][0].toLongLong();
    // Without a row of company 2, a session that saw nothing at all would pass the next
    // comparison.
    ASSERT_GT(own, 0);
    EXPECT_EQ(openAs(luis, kMain, QStringLiteral("SELECT count(*) FROM RL_EMTAL"))
                  .rows[0][0]
                  .toLongLong(),
              own);
    // The statement is left empty, so the provider's own one runs and must be narrowed to the
    // session too.
    const auto companies = openAs(luis, QStringLiteral("DtsPGnEmpre"), {});
    ASSERT_EQ(companies.rows.size(), 1);
    EXPECT_EQ(companies.rows[0][0].toInt(), 2);
    // Both keys come from stored assignments. Company 1 must give no row although its key exists,
    // and company 2 exactly one, so an empty answer is due to the session and not to a wrong key.
    for (const int company : {1, 2}) {
        const QVariantMap key = assignmentOf(company);
        const appserver::Params garment{{"PCODEMPR", key["COD_EMPR"]},
                                        {"PCODPREN", key["COD_PREN"]}};
        const appserver::Params triple{{"P_COD_EMPR", key["COD_EMPR"]},
                                       {"P_COD_EMPL", key["COD_EMPL"]},
                                       {"P_COD_PREN", key["COD_PREN"]}};
        const qsizetype expected = company == 2 ? 1 : 0;
        EXPECT_EQ(openAs(luis, QStringLiteral("DtsPBiPrend"), {}, garment).rows.size(), expected);
        EXPECT_EQ(openAs(luis, QStringLiteral("DtsPExEmtal"), {}, triple).rows.size(), expected);
    }
}

TEST_F(SessionRightsTest, ATableAddedWhileTheServerRunsShowsOnlyTheSessionsRows) {
    const QString sql = QStringLiteral("SELECT COD_EMPR FROM RL_EMTAL_COPIA ORDER BY 1");
    // The table does not exist yet, so the statement fails. The same text is sent again below,
    // once the table has been created.
    errorOf(Error::Kind::Database, [&] { openAs(luis, QStringLiteral("DtsPGeneral"), sql); });
    // Created on a separate connection, so the server has no part in the change and must notice it
    // by itself.
    rawExec(QStringLiteral("CREATE TABLE RL_EMTAL_COPIA (COD_EMPR SMALLINT, COD_EMPL INTEGER)"));
    // One row of company 1 and two of company 2: the session must get two rows, not three.
    rawExec(QStringLiteral("INSERT INTO RL_EMTAL_COPIA VALUES (1, 10), (2, 20), (2, 21)"));
    for (int read = 0; read < 2; ++read) { // the first read after the change, and a later one
        const appserver::ResultSet seen = openAs(luis, QStringLiteral("DtsPGeneral"), sql);
        ASSERT_EQ(seen.rows.size(), 2);
        EXPECT_EQ(seen.rows[0][0].toInt(), 2);
        EXPECT_EQ(seen.rows[1][0].toInt(), 2);
    }
}

TEST_F(SessionRightsTest, ChangesToOrFromAnotherCompanyAreRefusedAndWriteNothing) {
    const QVariantMap ofOne = assignmentOf(1);
    const QVariantMap ofTwo = assignmentOf(2);
    // A row that company 1 would take, but not from a session of company 2.
    const QVariantMap newOfOne = history_scenario::freeAssignment(*server).row;
    // A change is its kind, the original row and the new values, so an insert has no original and
    // a delete no values. The last two cases differ in where company 1 stands: in the new values,
    // or in the original while the new values say 2. Checking one side alone would let one of them
    // through.
    const struct {
        const char* what;
        appserver::RowChange change;
    } cases[] = {
        {"insert", {ChangeKind::Insert, {}, newOfOne}},
        {"update", {ChangeKind::Update, ofOne, {{"COD_TALL", ofOne["COD_TALL"]}}}},
        {"delete", {ChangeKind::Delete, ofOne, {}}},
        {"move into company 1", {ChangeKind::Update, ofTwo, {{"COD_EMPR", 1}}}},
        {"original claimed as company 2",
         {ChangeKind::Update, ofOne, {{"COD_EMPR", 2}, {"COD_EMPL", ofTwo["COD_EMPL"]}}}},
    };
    // One snapshot serves all five cases, so a write by any of them shows in the comparison after
    // the loop.
    const QString before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString message = errorOf(Error::Kind::Refused, [&] { applyAs(luis, c.change); });
        // The message names company 1 in every case, also when the row being moved belongs to
        // company 2.
        EXPECT_TRUE(message.contains(QLatin1String("no tiene acceso a la empresa 1")))
            << message.toStdString();
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SessionRightsTest, AnImportThatTouchesAnotherCompanyKeepsNothing) {
    const QVariantMap ofTwo = assignmentOf(2);
    // The assignment is free, so a refusal comes from the session's rights and not from a
    // duplicate.
    const QVariantMap newOfOne = history_scenario::freeAssignment(*server).row;
    // A change of its own company first, then one of company 1: neither is kept.
    QVariantList args = importArguments({
        {QStringLiteral("fila 2"), ofTwo, {{"COD_TALL", ofTwo["COD_TALL"]}}},
        {QStringLiteral("fila 3"), {}, newOfOne},
    });
    const QString before = snapshot();
    const QString message = errorOf(Error::Kind::Refused,
                                    [&] { callAs(luis, QStringLiteral("ImportarTallas"), args); });
    // The label of the change at fault is in the message, so the user can find the line of the
    // import.
    EXPECT_TRUE(message.contains(QLatin1String("fila 3"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("no tiene acceso a la empresa 1")));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SessionRightsTest, TheServerStampsWhoChangedTheRow) {
    const QVariantMap ofTwo = assignmentOf(2);
    // The answer of apply() carries the row as stored, so the stamp can be read from it: the OTRO
    // sent by the client has given way to the session's user.
    const QVariantMap stored =
        applyAs(luis, {ChangeKind::Update, ofTwo, {{"ACT_USUA", QStringLiteral("OTRO")}}});
    EXPECT_EQ(stored.value("ACT_USUA"), QVariant(QStringLiteral("LUIS")));

    // The local user's code as signed on, cut to the column's eight characters.
    server->signOn({QStringLiteral("SUPERVISORA"), {}, 1});
    // The answer of the first change is the original of this one, because the row no longer holds
    // what ofTwo was read from.
    const QVariantMap local =
        server->apply(kServer, kMain, {ChangeKind::Update, stored, {{"ACT_ESTA", "M"}}});
    EXPECT_EQ(local.value("ACT_USUA"), QVariant(QStringLiteral("SUPERVIS")));
}

TEST_F(SessionRightsTest, NotesAndProgramPathsFollowTheSessionNotTheArguments) {
    QVariantList admin{QStringLiteral("FrmRlEmtal"), QStringLiteral("ADMIN"),
                       QStringLiteral("de ADMIN")};
    server->call(kServer, QStringLiteral("GuardarNotas"), admin);
    // Same form and same claimed user as the note above. If the argument were believed, this text
    // would replace that of ADMIN.
    QVariantList save{QStringLiteral("FrmRlEmtal"), QStringLiteral("ADMIN"),
                      QStringLiteral("de LUIS")};
    callAs(luis, QStringLiteral("GuardarNotas"), save);
    // Two rows show that the second call wrote a note of its own and left the first as it was.
    EXPECT_EQ(raw(QStringLiteral("SELECT COD_USUA, TEXTO FROM GN_NOTAS ORDER BY 1")),
              (QList<QVariantList>{{"ADMIN", "de ADMIN"}, {"LUIS", "de LUIS"}}));
    // Asks for the note of ADMIN by name and still gets the session's own.
    QVariantList read{QStringLiteral("FrmRlEmtal"), QStringLiteral("ADMIN")};
    EXPECT_EQ(callAs(luis, QStringLiteral("LeerNotas"), read), QVariant(QStringLiteral("de LUIS")));

    // Elements 2 and 3 claim A and ADMIN, and the call overwrites them with the session's U and
    // LUIS. Element 4 goes in empty and comes back as the list of paths.
    QVariantList paths{QVariant(QVariantList{QStringLiteral("\"QBiPrend\"")}),
                       QStringLiteral("ADMIN s3creto 1A"), QStringLiteral("A"),
                       QStringLiteral("ADMIN"), QVariant()};
    callAs(luis, QStringLiteral("BuscarPathProgramaArreglo"), paths);
    EXPECT_EQ(paths[2], QVariant(QStringLiteral("U")));
    EXPECT_EQ(paths[3], QVariant(QStringLiteral("LUIS")));
    EXPECT_EQ(paths[4].toList().value(0).toString(),
              QStringLiteral("\"/opt/quendal/QBiPrend.sdql\""));
}

} // namespace
