// The daemon's log: one line per request with who, what, how long and how it ended, and no
// values, statements or passwords; the level hides what is below it.
#include "DaemonProcess.h"

#include <QRegularExpression>

namespace {

using appserver::Error;

// Both tests follow one path: clients send requests to a running daemon, the daemon is stopped,
// and only then is its collected output searched. The first test fixes the form of a request line
// and checks that secrets stay out of the whole log. The second shows that a higher level silences
// those lines and that an unknown level keeps the daemon from starting.
class RequestLogTest : public DaemonFixture {};

TEST_F(RequestLogTest, EachRequestGetsOneLineWithoutValuesOrPasswords) {
    startDaemon();
    {
        // The order of the requests in this block is the order of the patterns in expected, since
        // lines are matched by index. The block also destroys both clients before the daemon is
        // stopped.
        auto refused = connect();
        errorOf(Error::Kind::Auth, [&] {
            refused->signOn({QStringLiteral("ANA"), QStringLiteral("mal-Ñ-9"), 1});
        });
        auto server = signedOn();
        server->open(kServer, QStringLiteral("DtsPRlEmtal"),
                     QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_TALL = 'XL'"), {});
        // The failing statement is a bare x, yet the line expected for it names only the object
        // and the result.
        errorOf(Error::Kind::NotFound,
                [&] { server->open(kServer, QStringLiteral("NoHay"), QStringLiteral("x"), {}); });
    }
    ASSERT_EQ(daemon.stop(), 0);
    const QString log = daemon.output();
    const QStringList lines =
        log.split(QLatin1Char('\n')).filter(QStringLiteral(" info solicitud desde=127.0.0.1:"));
    // Four lines: the refused sign-on, the one made by signedOn() and the two opens. This has to
    // be an ASSERT, because the loop below indexes expected with the line number and an extra line
    // would read past its end.
    ASSERT_EQ(lines.size(), 4) << log.toStdString();
    const char* expected[] = {
        "usuario=- operación=signon objeto=- ms=\\d+\\.\\d{3} resultado=no-autorizada$",
        "usuario=ANA operación=signon objeto=- ms=\\d+\\.\\d{3} resultado=ok$",
        "usuario=ANA operación=open objeto=DtsPRlEmtal ms=\\d+\\.\\d{3} resultado=ok$",
        "usuario=ANA operación=open objeto=NoHay ms=\\d+\\.\\d{3} resultado=no-encontrado$",
    };
    // The patterns are anchored only at the end, so the time and the client's port in front may
    // vary. They go through fromUtf8 because of the accented ó.
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(expected[i])).match(lines[i]).hasMatch())
            << lines[i].toStdString();
    // This searches the complete output, not just the four request lines, so a secret in any other
    // message fails too.
    for (const QString& secret : {kPassword, QStringLiteral("mal-Ñ-9"), QStringLiteral("'XL'")})
        EXPECT_FALSE(log.contains(secret)) << log.toStdString();
}

TEST_F(RequestLogTest, TheLevelHidesWhatIsBelowItAndMustBeKnown) {
    startDaemon({QStringLiteral("--log-level"), QStringLiteral("warning")});
    // A successful request is logged at info, one step below warning.
    signedOn()->open(kServer, QStringLiteral("DtsPRlEmtal"), QStringLiteral("SELECT 1"), {});
    ASSERT_EQ(daemon.stop(), 0);
    EXPECT_FALSE(daemon.output().contains(QStringLiteral("solicitud")))
        << daemon.output().toStdString();

    const CommandResult unknown =
        runDaemonCommand({QStringLiteral("--database"), database, QStringLiteral("--insecure-tcp"),
                          QStringLiteral("--log-level"), QStringLiteral("verbose")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.output.contains(QStringLiteral("log-level debe ser error, warning, info "
                                                       "o debug")))
        << unknown.output.toStdString();
}

} // namespace
