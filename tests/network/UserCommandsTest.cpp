// The commands on users, on SQLite and on PostgreSQL: listing, changing companies without a new
// password, disabling, enabling and removing; user codes found whatever their case; and the open
// sessions of a user who may no longer work ending at their next request.
#include "EngineDaemons.h"
#include "PostgresFixture.h"

using appserver::Error;

namespace {

const QString kGeneral = QStringLiteral("DtsPGeneral");
// Its spaces check that the password is taken as a whole line of input. EVA gets the same one,
// because addLuis uses it for whatever code it is given.
const QString kLuisPassword = QStringLiteral("clave de Luis");

class UserCommandsTest : public EngineDaemons {
protected:
    // Runs a command that must succeed; its output.
    QString run(const QStringList& arguments, const QByteArray& input = {}) {
        // A failed command is recorded but does not stop the test: googletest's fatal assertions
        // cannot be used in a function that returns a value.
        const CommandResult result = command(arguments, input);
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return result.output;
    }
    // Adds a user under the given code, not just LUIS. The password goes through standard input,
    // ended by a line feed, and so does not appear among the arguments.
    void addLuis(const QString& code, const QString& companies) {
        run({QStringLiteral("--add-user"), code, QStringLiteral("--companies"), companies},
            kLuisPassword.toUtf8() + '\n');
    }
    // Connects and signs on. If the daemon refuses, signOn throws, the connection is dropped with
    // the pointer, and the caller gets the error; refusal relies on that.
    std::unique_ptr<appserver::RemoteAppServer> signOn(quint16 port, const QString& user,
                                                       const QString& password, int company) {
        auto server = std::make_unique<appserver::RemoteAppServer>(
            QStringLiteral("127.0.0.1"), port, appserver::Channel::LoopbackTcp);
        server->signOn({user, password, company});
        return server;
    }
    // The message of a sign-on the daemon refuses.
    QString refusal(quint16 port, const QString& user, const QString& password, int company) {
        return errorOf(Error::Kind::Auth, [&] { signOn(port, user, password, company); });
    }
    // One small request that returns a single row, so a working session gives 1. In a session that
    // has ended, the call throws instead.
    static int read(appserver::RemoteAppServer& server) {
        return int(server.open(kServer, kGeneral, QStringLiteral("SELECT 1 AS N"), {}).rows.size());
    }
};

TEST_P(UserCommandsTest, ListChangeDisableEnableAndRemoveUsersWhateverTheCase) {
    addLuis(QStringLiteral("luis"), QStringLiteral("1"));
    // The code typed as luis is stored and listed in capitals. The whole table is compared, so a
    // change to its columns or spacing has to be made here too.
    EXPECT_EQ(run({QStringLiteral("--list-users")}),
              QStringLiteral("Usuario  Tipo Estado       Empresas\n"
                             "ANA      A    activo       1,2\n"
                             "LUIS     A    activo       1\n"));
    // The list of companies replaces the old one: LUIS had 1 and is left with 2 and 3, not with
    // all three.
    EXPECT_EQ(
        run({QStringLiteral("--change-user"), QStringLiteral("Luis"), QStringLiteral("--companies"),
             QStringLiteral("2,3"), QStringLiteral("--user-type"), QStringLiteral("B")}),
        QStringLiteral("Usuario LUIS actualizado: tipo B, empresas 2,3; su contraseña no "
                       "cambia.\n"));
    EXPECT_TRUE(run({QStringLiteral("--disable-user"), QStringLiteral("LUIS")})
                    .startsWith(QStringLiteral("Usuario LUIS desactivado")));
    // Disabling twice still exits with 0, which run checks, and just the message differs.
    EXPECT_EQ(run({QStringLiteral("--disable-user"), QStringLiteral("luis")}),
              QStringLiteral("El usuario LUIS ya estaba desactivado.\n"));
    EXPECT_TRUE(run({QStringLiteral("--list-users")})
                    .contains(QStringLiteral("LUIS     B    desactivado  2,3\n")));

    // The daemon keeps running while the commands below change the users, so each later sign-on
    // has to see the database as it is at that moment.
    const quint16 port = startDaemon();
    // Refused once the password is right, and only then said why.
    EXPECT_EQ(refusal(port, QStringLiteral("luis"), kLuisPassword, 2),
              QStringLiteral("El usuario LUIS está desactivado; pida al administrador que lo "
                             "active."));
    // With a wrong password the answer hides that the account is disabled. It is the same text
    // that a removed user gets further down.
    EXPECT_EQ(refusal(port, QStringLiteral("LUIS"), QStringLiteral("otra"), 2),
              QStringLiteral("Usuario o contraseña incorrectos."));
    // A new password leaves the user disabled.
    EXPECT_EQ(run({QStringLiteral("--add-user"), QStringLiteral("LUIS"),
                   QStringLiteral("--companies"), QStringLiteral("2")},
                  "nueva\n"),
              QStringLiteral("Usuario LUIS actualizado; sigue desactivado.\n"));
    EXPECT_EQ(run({QStringLiteral("--enable-user"), QStringLiteral("lUIs")}),
              QStringLiteral("Usuario LUIS activado.\n"));
    const auto luis = signOn(port, QStringLiteral("Luis"), QStringLiteral("nueva"), 2);
    // The helper returns the connection and not the session's details, so a second sign-on over
    // the same connection is used to read which code the daemon reports.
    EXPECT_EQ(luis->signOn({QStringLiteral("luis"), QStringLiteral("nueva"), 2}).user,
              QStringLiteral("LUIS"));
    EXPECT_EQ(run({QStringLiteral("--remove-user"), QStringLiteral("luis")}),
              QStringLiteral("Usuario LUIS eliminado; lo que hizo sigue en el historial.\n"));
    EXPECT_EQ(refusal(port, QStringLiteral("LUIS"), QStringLiteral("nueva"), 2),
              QStringLiteral("Usuario o contraseña incorrectos."));
    EXPECT_FALSE(run({QStringLiteral("--list-users")}).contains(QStringLiteral("LUIS")));

    for (const char* option :
         {"--change-user", "--disable-user", "--enable-user", "--remove-user"}) {
        QStringList arguments{QString::fromLatin1(option), QStringLiteral("NADIE")};
        // Changing a user needs something to change. The companies are given so that the unknown
        // user is what the command complains about.
        if (arguments[0] == QLatin1String("--change-user"))
            arguments << QStringLiteral("--companies") << QStringLiteral("1");
        const CommandResult unknown = command(arguments);
        EXPECT_EQ(unknown.exitCode, 1) << option;
        EXPECT_TRUE(unknown.output.contains(QStringLiteral("El usuario NADIE no existe.")))
            << unknown.output.toStdString();
    }
    // One company exists and the other does not. The change is refused as a whole, and the listing
    // below still shows 1,2, not a list cut down to 1.
    const CommandResult noCompany =
        command({QStringLiteral("--change-user"), QStringLiteral("ANA"),
                 QStringLiteral("--companies"), QStringLiteral("1,99")});
    EXPECT_EQ(noCompany.exitCode, 1);
    EXPECT_TRUE(noCompany.output.contains(QStringLiteral("La empresa 99 no existe.")));
    EXPECT_TRUE(run({QStringLiteral("--list-users")})
                    .contains(QStringLiteral("ANA      A    activo       1,2\n")));
}

// A user stored in lower case by an earlier version signs on with its code in any case and keeps
// its code as stored.
TEST_P(UserCommandsTest, AUserStoredInLowerCaseKeepsWorking) {
    addLuis(QStringLiteral("LUIS"), QStringLiteral("1"));
    // The company row is deleted first and inserted again last, so that no row of GN_USEMP names
    // the user's code while it is being changed.
    writeDirectly(QStringLiteral("DELETE FROM GN_USEMP WHERE COD_USUA = 'LUIS'"));
    writeDirectly(QStringLiteral("UPDATE GN_USUAR SET COD_USUA = 'luis' WHERE COD_USUA = 'LUIS'"));
    writeDirectly(QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ('luis', 1)"));
    const quint16 port = startDaemon();
    // Both spellings differ from the stored code, and the session still reports it as stored, in
    // lower case.
    for (const QString& typed : {QStringLiteral("LUIS"), QStringLiteral("Luis")})
        EXPECT_EQ(signOn(port, typed, kLuisPassword, 1)->signOn({typed, kLuisPassword, 1}).user,
                  QStringLiteral("luis"));
    EXPECT_TRUE(run({QStringLiteral("--disable-user"), QStringLiteral("LUIS")})
                    .startsWith(QStringLiteral("Usuario luis desactivado")));
}

TEST_P(UserCommandsTest, SessionsOfAUserWhoMayNoLongerWorkEndAtTheirNextRequest) {
    addLuis(QStringLiteral("LUIS"), QStringLiteral("1,2"));
    addLuis(QStringLiteral("EVA"), QStringLiteral("1"));
    const quint16 port = startDaemon();
    // The daemon just started is the last in the list. Its output is needed below to know when it
    // has noticed a change.
    DaemonProcess& daemon = daemons.back();
    const auto ana = signedOn(port);
    const auto luis = signOn(port, QStringLiteral("LUIS"), kLuisPassword, 2);
    const auto eva = signOn(port, QStringLiteral("EVA"), kLuisPassword, 1);
    // Each session has to work before the changes, or a later error would prove nothing about
    // them.
    for (appserver::RemoteAppServer* session : {ana.get(), luis.get(), eva.get()})
        EXPECT_EQ(read(*session), 1);

    run({QStringLiteral("--disable-user"), QStringLiteral("ANA")});
    // The command runs in another process, and the daemon notices its effect on its own. Without
    // waiting for this line, the next request might still be served.
    ASSERT_TRUE(daemon.waitForOutput(QStringLiteral("Usuario ANA desactivado")))
        << daemon.output().toStdString();
    EXPECT_EQ(errorOf(Error::Kind::Auth, [&] { read(*ana); }),
              QStringLiteral("El usuario ANA está desactivado; la sesión terminó."));
    // The reason is given once. After that the connection is closed, so the same call now fails
    // with a transport error.
    errorOf(Error::Kind::Transport, [&] { read(*ana); });
    EXPECT_EQ(read(*luis), 1);

    // Losing a company ends the session even in another company; new companies do not.
    run({QStringLiteral("--change-user"), QStringLiteral("LUIS"), QStringLiteral("--companies"),
         QStringLiteral("2")});
    // EVA goes from 1 to 1,2. Since she loses nothing, her session has to survive, and the read
    // further down checks that it does.
    run({QStringLiteral("--change-user"), QStringLiteral("EVA"), QStringLiteral("--companies"),
         QStringLiteral("1,2")});
    ASSERT_TRUE(daemon.waitForOutput(QStringLiteral("Usuario LUIS sin la empresa 1")));
    // LUIS is signed on to company 2, which he keeps, and is still sent away for losing company 1.
    // The message asks him to sign on again.
    EXPECT_EQ(errorOf(Error::Kind::Auth, [&] { read(*luis); }),
              QStringLiteral("El usuario LUIS ya no tiene acceso a la empresa 1; la sesión "
                             "terminó: inicie sesión de nuevo."));
    EXPECT_EQ(read(*eva), 1);

    run({QStringLiteral("--remove-user"), QStringLiteral("EVA")});
    ASSERT_TRUE(daemon.waitForOutput(QStringLiteral("Usuario EVA eliminado")));
    EXPECT_EQ(errorOf(Error::Kind::Auth, [&] { read(*eva); }),
              QStringLiteral("El usuario EVA ya no existe; la sesión terminó."));

    // Enabled again, the user signs on again and works.
    run({QStringLiteral("--enable-user"), QStringLiteral("ANA")});
    // This takes a new connection, because ANA's earlier one was closed when her session ended.
    // Enabling her does not bring it back.
    EXPECT_EQ(read(*signedOn(port)), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, UserCommandsTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
