// RemoteAppServer against the real daemon over TLS: the same answers as the in-process server,
// sign-on and its refusals, deadlines, frame limits and a connection that is lost for good.
#include "Assignments.h"
#include "DaemonProcess.h"

#include <appserver/LocalAppServer.h>

#include <QDateTime>
#include <QElapsedTimer>

#include <csignal>
#include <thread>

using appserver::ChangeKind;
using appserver::Error;
using appserver::Params;
using appserver::ResultSet;

namespace {

// Exercises the client side of the connection against a running daemon, often by doing the same
// work through a LocalAppServer on the same database and comparing the two. RemoteTest starts a
// daemon before each test; LimitsTest leaves the start to the test body, so that a case can pass
// its own command-line options. A test takes a connection from connect(), which still has to sign
// on, or from signedOn(). Expected failures go through errorOf, which checks the kind and hands
// back the message. A connection remembers its sign-on, its refused attempts and its loss, so the
// order of calls within a test matters.
const QString kMain = QStringLiteral("DtsPRlEmtal");
const QString kGeneral = QStringLiteral("DtsPGeneral");
// Runs until the statement timeout stops it.
const QString kEndless = QStringLiteral(
    "WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C) SELECT COUNT(*) FROM C");

// Compares the type first, because QVariant finds numbers of different types equal: a qint16 1
// equals an int 1, and a type changed on the way would go unnoticed. The checks do not stop the
// test, so one run reports each differing value, with `where` naming it.
void expectSameValue(const QVariant& expected, const QVariant& actual, const std::string& where) {
    EXPECT_EQ(expected.typeId(), actual.typeId()) << where;
    EXPECT_EQ(expected, actual) << where;
    if (expected.typeId() == QMetaType::QDateTime) {
        // QDateTime equality compares moments, so noon UTC equals the same moment written in local
        // time. The time spec has to be checked separately.
        EXPECT_EQ(expected.toDateTime().timeSpec(), actual.toDateTime().timeSpec()) << where;
    }
}

void expectSameResult(const ResultSet& expected, const ResultSet& actual) {
    // The sizes are asserted, not just expected, because the loops index both results by the
    // expected counts. A failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_EQ(expected.columns.size(), actual.columns.size());
    for (qsizetype i = 0; i < expected.columns.size(); ++i) {
        EXPECT_EQ(expected.columns[i].name, actual.columns[i].name);
        EXPECT_EQ(expected.columns[i].type, actual.columns[i].type) << i;
        EXPECT_EQ(expected.columns[i].size, actual.columns[i].size) << i;
    }
    ASSERT_EQ(expected.rows.size(), actual.rows.size());
    for (qsizetype r = 0; r < expected.rows.size(); ++r)
        for (qsizetype c = 0; c < expected.columns.size(); ++c)
            expectSameValue(expected.rows[r].value(c), actual.rows[r].value(c),
                            expected.columns[c].name.toStdString() + " of row " +
                                std::to_string(r));
}

// Turns one row into a map from column name to value, the form that apply takes and returns. If
// the result has no such row, the map still holds each column name, with invalid values, so
// comparing it with a real row fails instead of crashing.
QVariantMap asMap(const ResultSet& result, qsizetype row) {
    QVariantMap map;
    for (qsizetype i = 0; i < result.columns.size(); ++i)
        map.insert(result.columns[i].name, result.rows.value(row).value(i));
    return map;
}

class RemoteTest : public DaemonFixture {
protected:
    void SetUp() override {
        DaemonFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so this one would carry
        // on and start a daemon for a test that is not going to run.
        if (!IsSkipped())
            startDaemon();
    }

    // The assignment of the applicant and garment given, read through `server`.
    ResultSet assignment(appserver::AppServer& server, const QVariantMap& key) {
        // The key may be a whole row, since just the three key columns are taken from it. Passing
        // the local server here checks what a remote call really left in the database,
        // independently of what the daemon answered.
        return server.open(kServer, kMain,
                           QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = :COD_EMPR AND "
                                          "COD_EMPL = :COD_EMPL AND COD_PREN = :COD_PREN"),
                           {{QStringLiteral("COD_EMPR"), key.value(QStringLiteral("COD_EMPR"))},
                            {QStringLiteral("COD_EMPL"), key.value(QStringLiteral("COD_EMPL"))},
                            {QStringLiteral("COD_PREN"), key.value(QStringLiteral("COD_PREN"))}});
    }

    // The notes on the window that `server` stores or reads for `user`, as the call names them.
    static void saveNotes(appserver::AppServer& server, const QString& user, const QString& text) {
        // The arguments need a named list because call() may write back into it. The user is
        // merely an argument here; whose notes are touched is decided by the server, as the test
        // with LUIS shows.
        QVariantList args{QStringLiteral("FrmRlEmtal"), user, text};
        server.call(kServer, QStringLiteral("GuardarNotas"), args);
    }
    static QVariant readNotes(appserver::AppServer& server, const QString& user) {
        QVariantList args{QStringLiteral("FrmRlEmtal"), user};
        return server.call(kServer, QStringLiteral("LeerNotas"), args);
    }
};

// The daemon answers as the in-process server does for ANA's identity: her companies only.
TEST_F(RemoteTest, SignOnAndReadsAnswerAsTheInProcessServer) {
    const auto remote = connect();
    const appserver::SessionInfo session = remote->signOn({QStringLiteral("ANA"), kPassword, 2});
    EXPECT_EQ(session.user, QStringLiteral("ANA"));
    EXPECT_EQ(session.userType, QStringLiteral("A"));
    // ANA may work in companies 1 and 2, and the session must carry the one asked for at sign-on.
    EXPECT_EQ(session.company, 2);

    appserver::LocalAppServer local(database);
    // The local side skips the sign-on and is given the identity directly. It has to match what
    // the daemon derives for ANA, companies included, or the two sides would filter different
    // rows.
    const appserver::Identity ana{QStringLiteral("ANA"), QStringLiteral("A"), {1, 2}};
    // The reads differ in the value types they send: blobs and small integers, a 16-bit parameter,
    // then a count, a decimal literal, a NULL and a non-ASCII letter in a single row.
    const struct {
        QString provider;
        QString sql;
        Params params;
    } reads[] = {
        {QStringLiteral("DtsPGnEmpre"), QString(), {}}, // logos as blobs, small integers
        {kMain,
         QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = :E ORDER BY COD_EMPL, COD_PREN"),
         {{QStringLiteral("E"), QVariant::fromValue(qint16(1))}}},
        {kGeneral,
         QStringLiteral("SELECT COUNT(*) AS N, 1.5 AS X, NULL AS Z, 'ñ' AS T FROM RL_EMPLE"),
         {}},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.provider.toStdString());
        const ResultSet expected =
            local.sessions().open(ana, kServer, read.provider, read.sql, read.params);
        // Two empty results would compare equal without a single value having been checked.
        ASSERT_FALSE(expected.rows.isEmpty());
        expectSameResult(expected, remote->open(kServer, read.provider, read.sql, read.params));
    }
}

TEST_F(RemoteTest, ChangesAndCallsReachTheDatabase) {
    const auto remote = signedOn();
    appserver::LocalAppServer local(database);

    const QVariantMap row = newAssignment(*remote);
    // The answer to an insert is the row as stored, which is why it can serve below as the old row
    // of the update.
    const QVariantMap inserted = remote->apply(kServer, kMain, {ChangeKind::Insert, {}, row});
    const ResultSet stored = assignment(local, row);
    ASSERT_EQ(stored.rows.size(), 1);
    // The loop runs over the stored columns, so a column that the caller left out and the database
    // filled in must be in the answer too, with the same type and value.
    for (const auto& [column, value] : asMap(stored, 0).asKeyValueRange())
        expectSameValue(value, inserted.value(column), column.toStdString());

    // Starting from the inserted row leaves ACT_ESTA as the sole difference between the old and
    // the new row.
    QVariantMap edited = inserted;
    edited[QStringLiteral("ACT_ESTA")] = QStringLiteral("M");
    const QVariantMap updated =
        remote->apply(kServer, kMain, {ChangeKind::Update, inserted, edited});
    EXPECT_EQ(updated.value(QStringLiteral("ACT_ESTA")), QVariant(QStringLiteral("M")));
    // Read back through the local server, so the new value is known to be in the database and not
    // just in the daemon's answer.
    EXPECT_EQ(asMap(assignment(local, row), 0).value(QStringLiteral("ACT_ESTA")),
              QVariant(QStringLiteral("M")));

    // The old row is now `updated`, not `inserted`: the stored ACT_ESTA has been M since the
    // update.
    remote->apply(kServer, kMain, {ChangeKind::Delete, updated, {}});
    EXPECT_TRUE(assignment(local, row).rows.isEmpty());

    saveNotes(*remote, QStringLiteral("ANA"), QStringLiteral("nota ñ"));
    EXPECT_EQ(readNotes(local, QStringLiteral("ANA")), QVariant(QStringLiteral("nota ñ")));

    // Arguments passed by reference come back as the method left them.
    const QVariantList programs{QVariant(QVariantList{QStringLiteral("\"QRlEmtal\"")}),
                                QStringLiteral("ANA ") + kPassword + QStringLiteral(" 1A"),
                                QStringLiteral("A"), QStringLiteral("ANA"), QVariant()};
    // Each server gets its own copy, because the call changes the list. The fifth argument goes in
    // as an invalid QVariant and must come back as a list; the size is asserted before it is
    // indexed.
    QVariantList remoteArgs = programs, localArgs = programs;
    remote->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), remoteArgs);
    local.call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), localArgs);
    ASSERT_EQ(remoteArgs.size(), 5);
    EXPECT_EQ(remoteArgs[4].typeId(), QMetaType::QVariantList);
    EXPECT_EQ(remoteArgs, localArgs);
}

// A user of company 2 alone, whatever his requests say, reads and changes nothing of company 1
// and no other user's notes; the server says who he is.
TEST_F(RemoteTest, AUserOfOneCompanyReachesNothingOfAnother) {
    // LUIS is given company 2 alone. Without this user the refusals below would prove nothing, so
    // a failed creation ends the test.
    ASSERT_EQ(addUser(QStringLiteral("LUIS"), kPassword, QStringLiteral("2")).exitCode, 0);
    const auto remote = connect();
    remote->signOn({QStringLiteral("LUIS"), kPassword, 2});
    appserver::LocalAppServer local(database);
    // Counts through either server with the same statement, so that the remote figure, limited to
    // LUIS's company, can be set against the unrestricted local one.
    const auto count = [&](appserver::AppServer& server, const QString& where) {
        return server
            .open(kServer, kGeneral, QStringLiteral("SELECT count(*) FROM RL_EMTAL WHERE ") + where,
                  {})
            .rows.value(0)
            .value(0)
            .toInt();
    };
    EXPECT_EQ(count(*remote, QStringLiteral("COD_EMPR = 1")), 0);
    // The condition 1 = 1 asks for every row. The answer must still equal the local count for
    // company 2, which shows that the restriction comes from the server and not from the
    // statement.
    EXPECT_EQ(count(*remote, QStringLiteral("1 = 1")),
              count(local, QStringLiteral("COD_EMPR = 2")));
    const ResultSet companies = remote->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {});
    ASSERT_EQ(companies.rows.size(), 1);
    EXPECT_EQ(companies.rows[0][0].toInt(), 2);

    const QVariantMap ofOne = newAssignment(local);
    // A row that really exists in company 1, read locally because LUIS cannot see it. The update
    // and delete are then refused for the company, not for want of a matching row.
    const QVariantMap stored = asMap(
        local.open(kServer, kMain,
                   QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 ORDER BY 5, 6"), {}),
        0);
    const int before = count(local, QStringLiteral("COD_EMPR = 1"));
    for (const appserver::RowChange& change :
         {appserver::RowChange{ChangeKind::Insert, {}, ofOne},
          appserver::RowChange{ChangeKind::Update, stored, {{"ACT_ESTA", "M"}}},
          appserver::RowChange{ChangeKind::Delete, stored, {}}})
        errorOf(Error::Kind::Refused, [&] { remote->apply(kServer, kMain, change); });
    // The count shows that no insert or delete got through, and the comparison after it that the
    // row's columns kept their values.
    EXPECT_EQ(count(local, QStringLiteral("COD_EMPR = 1")), before);
    EXPECT_EQ(asMap(assignment(local, stored), 0), stored);

    // The order matters. ANA's notes are stored first, then LUIS saves under her name. If the
    // daemon took the user from the argument, his text would replace hers; instead it lands under
    // LUIS, and his read, again naming ANA, returns it.
    saveNotes(local, QStringLiteral("ANA"), QStringLiteral("de ANA"));
    saveNotes(*remote, QStringLiteral("ANA"), QStringLiteral("de LUIS"));
    EXPECT_EQ(readNotes(local, QStringLiteral("ANA")), QVariant(QStringLiteral("de ANA")));
    EXPECT_EQ(readNotes(*remote, QStringLiteral("ANA")), QVariant(QStringLiteral("de LUIS")));

    QVariantList programs{QVariant(QVariantList{QStringLiteral("\"QRlEmtal\"")}),
                          QStringLiteral("ANA x 1A"), QStringLiteral("A"), QStringLiteral("ANA"),
                          QVariant()};
    remote->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), programs);
    // The fourth argument went in as ANA and comes back as LUIS: the server overwrites it with the
    // signed-on user.
    EXPECT_EQ(programs[3], QVariant(QStringLiteral("LUIS")));
}

TEST_F(RemoteTest, ServerErrorsArriveWithTheirKindAndMessage) {
    const auto remote = signedOn();
    appserver::LocalAppServer local(database);
    // Inserting this row again, unchanged, collides with itself, which gives the duplicate case
    // below its error.
    const QVariantMap existing =
        asMap(local.open(kServer, kMain,
                         QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 "
                                        "ORDER BY COD_EMPL, COD_PREN LIMIT 1"),
                         {}),
              0);
    const struct {
        const char* what;
        Error::Kind kind;
        std::function<void(appserver::AppServer&)> run;
    } cases[] = {
        {"unknown provider", Error::Kind::NotFound,
         [](appserver::AppServer& s) { s.open(kServer, QStringLiteral("DtsPNada"), {}, {}); }},
        {"unknown method", Error::Kind::NotFound,
         [](appserver::AppServer& s) {
             QVariantList none;
             s.call(kServer, QStringLiteral("Inexistente"), none);
         }},
        {"write through a read-only provider", Error::Kind::Refused,
         [](appserver::AppServer& s) {
             s.open(kServer, kGeneral, QStringLiteral("DELETE FROM RL_EMTAL"), {});
         }},
        {"duplicate assignment", Error::Kind::Duplicate,
         [&](appserver::AppServer& s) {
             s.apply(kServer, kMain, {ChangeKind::Insert, {}, existing});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The local run supplies the message that the remote run must repeat word for word. Both
        // work on the same database, which is possible because each case fails and so leaves the
        // second run the same state.
        const QString expected = errorOf(c.kind, [&] { c.run(local); });
        EXPECT_EQ(errorOf(c.kind, [&] { c.run(*remote); }), expected);
    }
    // Four errors in a row are answers like others; the connection is still signed on and usable.
    EXPECT_FALSE(remote->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}).rows.isEmpty());
}

TEST_F(RemoteTest, WrongPasswordAndUnknownUserAreRefusedAlike) {
    const auto remote = connect();
    const QString wrongPassword = errorOf(Error::Kind::Auth, [&] {
        remote->signOn({QStringLiteral("ANA"), kPassword + QStringLiteral("x"), 1});
    });
    const QString unknownUser = errorOf(Error::Kind::Auth, [&] {
        remote->signOn({QStringLiteral("NADIE"), kPassword, 1});
    });
    EXPECT_FALSE(wrongPassword.isEmpty());
    // Equal messages keep the answer from telling which user names exist.
    EXPECT_EQ(wrongPassword, unknownUser);

    // The first connection already has two refusals, and a third would end it, so the company
    // check needs a fresh one.
    const auto other = connect();
    const QString company = errorOf(Error::Kind::Auth, [&] {
        other->signOn({QStringLiteral("ANA"), kPassword, 3});
    });
    // Here the password is right, so the message may be specific and name the company refused. The
    // single refusal leaves the connection open for the valid sign-on that follows.
    EXPECT_NE(company, wrongPassword);
    EXPECT_TRUE(company.contains(QLatin1String("3"))) << company.toStdString();
    EXPECT_EQ(other->signOn({QStringLiteral("ANA"), kPassword, 1}).company, 1);
}

TEST_F(RemoteTest, EveryCallBeforeASuccessfulSignOnIsRefused) {
    const auto remote = connect();
    appserver::LocalAppServer local(database);
    // Tries a read, a change and a method call, since each is a separate way in. It runs on a
    // fresh connection and again after a failed sign-on, which must not open anything either.
    const auto refusedAll = [&] {
        errorOf(Error::Kind::Auth,
                [&] { remote->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}); });
        errorOf(Error::Kind::Auth, [&] {
            remote->apply(kServer, kMain, {ChangeKind::Insert, {}, newAssignment(local)});
        });
        QVariantList save{QStringLiteral("F"), QStringLiteral("ANA"), QStringLiteral("no")};
        errorOf(Error::Kind::Auth,
                [&] { remote->call(kServer, QStringLiteral("GuardarNotas"), save); });
    };
    refusedAll();
    errorOf(Error::Kind::Auth, [&] {
        remote->signOn({QStringLiteral("ANA"), QStringLiteral("otra"), 1});
    });
    refusedAll();
    QVariantList read{QStringLiteral("F"), QStringLiteral("ANA")};
    // The refused saves carried the text "no" under this same key. Reading an empty text locally
    // shows that they were not carried out before being refused.
    EXPECT_EQ(local.call(kServer, QStringLiteral("LeerNotas"), read), QVariant(QString()));
}

TEST_F(RemoteTest, ThirdRefusedSignOnEndsTheConnection) {
    const auto remote = connect();
    for (int attempt = 0; attempt < 3; ++attempt)
        errorOf(Error::Kind::Auth, [&] {
            remote->signOn({QStringLiteral("ANA"), QStringLiteral("mal"), 1});
        });
    // The right password no longer helps after three refusals. Any Error will do for this call;
    // the next one must report Transport and tell the user to sign on again.
    EXPECT_THROW(remote->signOn({QStringLiteral("ANA"), kPassword, 1}), Error);
    EXPECT_TRUE(errorOf(Error::Kind::Transport, [&] {
                    remote->signOn({QStringLiteral("ANA"), kPassword, 1});
                }).contains(QStringLiteral("inicie la sesión de nuevo")));
}

TEST_F(RemoteTest, LostConnectionIsNeverReestablished) {
    const auto remote = signedOn();
    ASSERT_EQ(daemon.stop(), 0) << daemon.output().toStdString();
    // The first call runs into the loss itself. The second finds a connection already known to be
    // lost and must say so, without trying to connect again.
    errorOf(Error::Kind::Transport,
            [&] { remote->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}); });
    EXPECT_TRUE(errorOf(Error::Kind::Transport, [&] {
                    remote->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {});
                }).contains(QStringLiteral("inicie la sesión de nuevo")));
    errorOf(Error::Kind::Transport, [&] { connect(); });
}

TEST_F(RemoteTest, AliasMustNameTheServedDatabase) {
    appserver::RemoteOptions options;
    // The alias matches whatever its case, so the upper-case name is accepted. An unknown one
    // already fails in connect(), before any sign-on.
    options.alias = database.toUpper();
    EXPECT_EQ(connect(options)->signOn({QStringLiteral("ANA"), kPassword, 1}).user,
              QStringLiteral("ANA"));
    options.alias = QStringLiteral("otra");
    EXPECT_TRUE(
        errorOf(Error::Kind::NotFound, [&] { connect(options); }).contains(QLatin1String("otra")));
}

// A sign-on sent with the hello: the hello's refusal fails the sign-on, and a request other than
// a sign-on waits for the hello's answer before it goes out.
TEST_F(RemoteTest, ASignOnSentWithTheHelloGetsTheHellosAnswerFirst) {
    appserver::RemoteOptions options;
    // With this option connect() returns without the hello's verdict, so the wrong alias does not
    // surface until signOn. The connection is closed afterwards.
    options.greetWithFirstRequest = true;
    options.alias = QStringLiteral("otra");
    const auto refused = connect(options);
    EXPECT_TRUE(errorOf(Error::Kind::NotFound, [&] {
                    refused->signOn({QStringLiteral("ANA"), kPassword, 1});
                }).contains(QLatin1String("otra")));
    EXPECT_FALSE(refused->isConnected());

    options.alias.clear();
    const auto first = connect(options);
    // The hello is accepted this time, so the error must be the Auth of a call made before
    // sign-on.
    errorOf(Error::Kind::Auth,
            [&] { first->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}); });
    EXPECT_EQ(connect(options)->signOn({QStringLiteral("ANA"), kPassword, 1}).user,
              QStringLiteral("ANA"));
}

class LimitsTest : public DaemonFixture {};

TEST_F(LimitsTest, DeadlineEndsTheCallOnBothSides) {
    // The statement timeout is far beyond the client's 300 ms, so it cannot be what ends the
    // endless query. The limit of 2500 ms leaves room for a slow machine.
    startDaemon({QStringLiteral("--statement-timeout"), QStringLiteral("60000")});
    const auto remote = signedOn();
    remote->setCallTimeout(std::chrono::milliseconds(300));
    QElapsedTimer clock;
    clock.start();
    errorOf(Error::Kind::Timeout, [&] { remote->open(kServer, kGeneral, kEndless, {}); });
    EXPECT_LT(clock.elapsed(), 2500);

    // Had the daemon kept running the query, this would wait for the statement timeout.
    remote->setCallTimeout(std::chrono::seconds(20));
    clock.restart();
    EXPECT_FALSE(remote->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}).rows.isEmpty());
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST_F(LimitsTest, MaximumFrameBoundsRequestsAndReplies) {
    startDaemon({QStringLiteral("--max-frame"), QStringLiteral("4096")});
    const auto remote = signedOn();
    // The statement has 13 characters plus 5000 blanks, 5013 in all. It is valid SQL, so nothing
    // but its size against the limit of 4096 can get it refused.
    const QString longStatement = QStringLiteral("SELECT 1 AS N") + QString(5000, QLatin1Char(' '));
    EXPECT_TRUE(errorOf(Error::Kind::Refused, [&] {
                    remote->open(kServer, kGeneral, longStatement, {});
                }).contains(QLatin1String("4096")));
    // Here the request is short and the reply is what exceeds the frame. It must arrive as a
    // refusal that names the limit, and the connection must survive both cases, as the last read
    // shows.
    EXPECT_TRUE(errorOf(Error::Kind::Refused, [&] {
                    remote->open(kServer, kGeneral, QStringLiteral("SELECT * FROM RL_EMTAL"), {});
                }).contains(QLatin1String("4096")));
    EXPECT_EQ(remote->open(kServer, kGeneral, QStringLiteral("SELECT 1 AS N"), {}).rows.size(), 1);
}

TEST_F(LimitsTest, StopLetsTheRunningCallFinish) {
    startDaemon();
    const auto remote = signedOn();
    remote->setCallTimeout(std::chrono::milliseconds(1500));
    // Read before the thread starts and captured by value, so the thread does not touch the daemon
    // object while the test uses it.
    const qint64 pid = daemon.pid();
    std::thread stopper([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid_t(pid), SIGTERM);
    });
    QElapsedTimer clock;
    clock.start();
    // Cut off at the signal, the call would fail with Error(Transport) at once.
    errorOf(Error::Kind::Timeout, [&] { remote->open(kServer, kGeneral, kEndless, {}); });
    // The signal comes at about 300 ms and the deadline at 1500 ms. An end after 1000 ms or more
    // can therefore be the deadline, but not the signal.
    EXPECT_GE(clock.elapsed(), 1000);
    stopper.join();
    // Once the call has ended, the daemon must leave by itself, with exit code 0 and its closing
    // message, and the connection is gone for the client.
    EXPECT_EQ(daemon.waitForExit(), 0) << daemon.output().toStdString();
    EXPECT_TRUE(daemon.output().contains(QLatin1String("detenido")));
    errorOf(Error::Kind::Transport,
            [&] { remote->open(kServer, QStringLiteral("DtsPGnEmpre"), {}, {}); });
}

} // namespace
