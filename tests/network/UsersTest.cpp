// Users of the daemon: stored with --add-user as argon2id hashes only, and passwords that never
// reach the daemon's output.
#include "DaemonProcess.h"

#include <sqlite3.h>

using appserver::Error;

namespace {

// Each test starts with ANA already stored, with kPassword and companies 1 and 2, as the first
// test confirms. The checks read the SQLite file directly, so they see what was written and not
// what a program reports about it.
class UsersTest : public DaemonFixture {
protected:
    // The rows of a statement on the database file, each as one text of "|"-joined values.
    QStringList rows(const char* sql) const {
        sqlite3* db = nullptr;
        // Read-only, so that a check can neither change the database it inspects nor create one
        // where the file is missing.
        sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        QStringList result;
        // A statement that does not compile leaves the pointer null: the test is marked as failed,
        // the loop is skipped and an empty list is returned.
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            ADD_FAILURE() << sqlite3_errmsg(db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            QStringList values;
            // An SQL NULL gives a null pointer here, which fromUtf8 turns into an empty text, so
            // the bars still separate the right number of columns.
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                values << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
            result << values.join(QLatin1Char('|'));
        }
        // The statement has to go first, because sqlite3_close refuses to close a connection that
        // still has one.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return result;
    }
};

TEST_F(UsersTest, AddUserStoresAnArgon2idHashAndTheCompanies) {
    const QStringList users = rows("SELECT COD_USUA, TIP_USUA, HASH FROM GN_USUAR");
    ASSERT_EQ(users.size(), 1);
    EXPECT_TRUE(users[0].startsWith(QLatin1String("ANA|A|$argon2id$"))) << users[0].toStdString();
    EXPECT_FALSE(users[0].contains(kPassword));
    EXPECT_EQ(rows("SELECT COD_USUA, COD_EMPR FROM GN_USEMP ORDER BY 2"),
              (QStringList{QStringLiteral("ANA|1"), QStringLiteral("ANA|2")}));
}

// The new company list takes the place of the old one and is not merged with it: 1 and 2 give way
// to 3 alone.
TEST_F(UsersTest, AddingAnExistingUserReplacesPasswordAndCompanies) {
    const QString newPassword = QStringLiteral("otra clave");
    const CommandResult replaced = addUser(QStringLiteral("ANA"), newPassword, QStringLiteral("3"));
    ASSERT_EQ(replaced.exitCode, 0) << replaced.output.toStdString();
    EXPECT_TRUE(replaced.output.contains(QLatin1String("actualizado")));
    EXPECT_EQ(rows("SELECT COD_EMPR FROM GN_USEMP"), QStringList{QStringLiteral("3")});

    startDaemon();
    // Each refused sign-on has a single wrong part: first the old password with the granted
    // company 3, then the new password with company 1, which was withdrawn.
    errorOf(Error::Kind::Auth, [&] { connect()->signOn({QStringLiteral("ANA"), kPassword, 3}); });
    errorOf(Error::Kind::Auth, [&] { connect()->signOn({QStringLiteral("ANA"), newPassword, 1}); });
    EXPECT_EQ(connect()->signOn({QStringLiteral("ANA"), newPassword, 3}).company, 3);
}

TEST_F(UsersTest, AddUserRefusesWhatItCannotStore) {
    const struct {
        QString user;
        QString password;
        QString companies;
        const char* message;
    } cases[] = {
        {QStringLiteral("LUIS"), QStringLiteral("clave"), QStringLiteral("1,99"),
         "La empresa 99 no existe."},
        {QStringLiteral("LUIS"), QString(), QStringLiteral("1"), "no puede estar vacía"},
        {QStringLiteral("NUEVEXXXX"), QStringLiteral("clave"), QStringLiteral("1"),
         "de 1 a 8 caracteres"},
        {QStringLiteral("LUIS"), QStringLiteral("clave"), QStringLiteral("uno"),
         "no es un código de empresa"},
    };
    for (const auto& c : cases) {
        const CommandResult result = addUser(c.user, c.password, c.companies);
        EXPECT_NE(result.exitCode, 0) << c.message;
        EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.message)))
            << result.output.toStdString();
    }
    EXPECT_EQ(rows("SELECT COD_USUA FROM GN_USUAR"), QStringList{QStringLiteral("ANA")});
}

TEST_F(UsersTest, PasswordNeverReachesTheDaemonsOutput) {
    const CommandResult added = addUser(QStringLiteral("LUIS"), kPassword, QStringLiteral("1"));
    EXPECT_FALSE(added.output.contains(kPassword)) << added.output.toStdString();

    startDaemon();
    {
        const auto remote = signedOn();
        // The password sits inside a longer argument of a remote call, so the output is also
        // checked for arguments that would be echoed whole.
        QVariantList args{QVariant(QVariantList{QStringLiteral("\"QRlEmtal\"")}),
                          QStringLiteral("ANA ") + kPassword + QStringLiteral(" 1A"),
                          QStringLiteral("A"), QStringLiteral("ANA"), QVariant()};
        remote->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), args);
        // A password typed into the user field, and wrong passwords.
        errorOf(Error::Kind::Auth, [&] { connect()->signOn({kPassword, kPassword, 1}); });
        errorOf(Error::Kind::Auth, [&] {
            connect()->signOn({QStringLiteral("ANA"), kPassword + kPassword, 1});
        });
        // The password is right here, but LUIS was added for company 1 only.
        errorOf(Error::Kind::Auth, [&] {
            connect()->signOn({QStringLiteral("LUIS"), kPassword, 2});
        });
    }
    ASSERT_EQ(daemon.stop(), 0);
    const QString output = daemon.output();
    // Shows that the refusals did reach the captured output; with an empty capture the next check
    // would pass without proving anything.
    EXPECT_TRUE(output.contains(QStringLiteral("Inicio de sesión rechazado")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(kPassword)) << output.toStdString();
}

// Over TLS as over plain TCP: a disabled user's open session ends at its next request once the
// daemon has read the users again, and its sign-ons are refused.
TEST_F(UsersTest, ADisabledUsersSessionEndsAndItsSignOnsAreRefusedOverTls) {
    startDaemon();
    const auto session = signedOn();
    const auto read = [&] {
        session->open(kServer, QStringLiteral("DtsPGeneral"), QStringLiteral("SELECT 1 AS N"), {});
    };
    read();
    const CommandResult disabled =
        runDaemonCommand({QStringLiteral("--database"), database, QStringLiteral("--disable-user"),
                          QStringLiteral("ana")});
    ASSERT_EQ(disabled.exitCode, 0) << disabled.output.toStdString();
    ASSERT_TRUE(daemon.waitForOutput(QStringLiteral("Usuario ANA desactivado")))
        << daemon.output().toStdString();
    EXPECT_EQ(errorOf(Error::Kind::Auth, read),
              QStringLiteral("El usuario ANA está desactivado; la sesión terminó."));
    EXPECT_EQ(errorOf(Error::Kind::Auth,
                      [&] {
                          connect()->signOn({QStringLiteral("ANA"), kPassword, 1});
                      }),
              QStringLiteral("El usuario ANA está desactivado; pida al administrador que lo "
                             "active."));
}

} // namespace
