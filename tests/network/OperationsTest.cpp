// What the daemon's operator sees and does: the log's levels, SIGHUP to reopen the log and load a
// renewed certificate, SIGTERM to stop once the running requests are answered, and warnings of
// a certificate that expires.
#include "DaemonProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>

#include <csignal>
#include <thread>

using appserver::Error;

namespace {

// A certificate for 127.0.0.1 and its key, valid for `days`, or expired years ago when `days`
// is negative; empty paths when openssl fails.
TestCertificate makeCertificate(const QDir& dir, const QString& name, int days) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    const TestCertificate made{dir.filePath(name + QStringLiteral(".pem")),
                               dir.filePath(name + QStringLiteral(".key"))};
    const QStringList request{QStringLiteral("-newkey"),
                              QStringLiteral("ec"),
                              QStringLiteral("-pkeyopt"),
                              QStringLiteral("ec_paramgen_curve:prime256v1"),
                              QStringLiteral("-nodes"),
                              QStringLiteral("-keyout"),
                              made.key,
                              QStringLiteral("-subj"),
                              QStringLiteral("/CN=localhost"),
                              QStringLiteral("-addext"),
                              QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")};
    // With -x509 openssl signs the certificate with its own key, so the certificate file can also
    // serve as the authority a client trusts. Zero days does not come this way: it gets the
    // expired certificate below.
    if (days > 0)
        return QProcess::execute(openssl,
                                 QStringList{QStringLiteral("req"), QStringLiteral("-x509"),
                                             QStringLiteral("-days"), QString::number(days),
                                             QStringLiteral("-out"), made.certificate} +
                                     request) == 0
                   ? made
                   : TestCertificate{};
    // openssl req takes no date in the past: a signing authority of one, with its dates given.
    const QString csr = dir.filePath(name + QStringLiteral(".csr"));
    const QString config = dir.filePath(name + QStringLiteral(".cnf"));
    // Each name has its own index and serial, so certificates made in the same directory, all with
    // the subject CN=localhost, do not meet in one authority's database.
    const QString index = dir.filePath(name + QStringLiteral(".index"));
    const QString serial = dir.filePath(name + QStringLiteral(".serial"));
    const auto write = [](const QString& path, const QString& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
    };
    // openssl ca wants its database and serial files to exist beforehand, the first one empty.
    // Without copy_extensions it would drop the address asked for in the request, and the policy
    // asks for no more than the common name.
    if (!write(index, {}) || !write(serial, QStringLiteral("01\n")) ||
        !write(config, QStringLiteral("[ca]\ndefault_ca = here\n[here]\ndatabase = %1\n"
                                      "new_certs_dir = %2\nserial = %3\ndefault_md = sha256\n"
                                      "policy = any\ncopy_extensions = copy\n[any]\n"
                                      "commonName = supplied\n")
                           .arg(index, dir.path(), serial)))
        return {};
    // The request must come first, as it writes the key that -selfsign then signs with; && skips
    // the signing when it fails. -batch keeps openssl from asking for confirmation. The
    // certificate was valid from 1 January to 1 February 2020.
    const bool ok =
        QProcess::execute(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-new"),
                                               QStringLiteral("-out"), csr} +
                                       request) == 0 &&
        QProcess::execute(
            openssl, {QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"),
                      config, QStringLiteral("-selfsign"), QStringLiteral("-keyfile"), made.key,
                      QStringLiteral("-in"), csr, QStringLiteral("-out"), made.certificate,
                      QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"),
                      QStringLiteral("-enddate"), QStringLiteral("20200201000000Z")}) == 0;
    return ok ? made : TestCertificate{};
}

// Waits up to ten seconds for `text` in the daemon's log.
bool logShows(DaemonProcess& daemon, const QString& text) {
    // The whole output is searched on each round, so a text logged earlier matches at once. To
    // wait for a new event, ask for a text that cannot be in the log yet.
    for (QDeadlineTimer deadline(10'000); !deadline.hasExpired();) {
        if (daemon.output().contains(text))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// QFile::copy refuses to overwrite, hence the removal first. A failed ASSERT leaves just this
// helper, and the calling test goes on.
void replace(const QString& from, const QString& to) {
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
}

// Adds to the daemon fixture what the certificate tests share: the arguments that name a pair of
// files, and a sign-on that trusts one given certificate.
class OperationsTest : public DaemonFixture {
protected:
    QStringList certificateArguments(const TestCertificate& certificate) {
        return {QStringLiteral("--certificate"), certificate.certificate, QStringLiteral("--key"),
                certificate.key};
    }
    // The test certificates sign themselves, so passing one as the CA file makes the sign-on tell
    // which pair the daemon is serving. An Error is recorded as a failure with its message and
    // gives false, so the test can go on.
    bool signsOnTrusting(const QString& caFile) {
        try {
            appserver::RemoteOptions options;
            options.caFile = caFile;
            return connect(options)->signOn({QStringLiteral("ANA"), kPassword, 1}).user ==
                   QStringLiteral("ANA");
        } catch (const Error& error) {
            ADD_FAILURE() << error.message().toStdString();
            return false;
        }
    }
};

TEST_F(OperationsTest, SighupReopensTheLogAndLoadsARenewedCertificateButNotABadOne) {
    const QDir files(dir.path());
    // 400 days is too far off for a warning of expiry and 10 days is near enough for one, so the
    // text about expiry can come only from the renewed pair.
    const TestCertificate first = makeCertificate(files, QStringLiteral("first"), 400);
    const TestCertificate renewed = makeCertificate(files, QStringLiteral("renewed"), 10);
    const TestCertificate other = makeCertificate(files, QStringLiteral("other"), 400);
    ASSERT_FALSE(first.certificate.isEmpty() || renewed.certificate.isEmpty() ||
                 other.certificate.isEmpty());
    // The daemon is told of these two paths once, at its start. The test then changes what the
    // files hold, as a renewal in place would.
    const TestCertificate served{files.filePath(QStringLiteral("served.pem")),
                                 files.filePath(QStringLiteral("served.key"))};
    replace(first.certificate, served.certificate);
    replace(first.key, served.key);
    const QString log = files.filePath(QStringLiteral("daemon.log"));
    daemon.logTo(log);
    startDaemon(certificateArguments(served) << QStringLiteral("--log-file") << log);
    // kill returns before the daemon has acted on the signal, so each use is followed by a wait
    // for the line the reload logs.
    const auto hangUp = [&] { ::kill(pid_t(daemon.pid()), SIGHUP); };

    // Rotated: the daemon writes to a new file of the same name.
    ASSERT_TRUE(QFile::rename(log, log + QStringLiteral(".1")));
    hangUp();
    EXPECT_TRUE(logShows(daemon, QStringLiteral(" info Certificado TLS recargado de ")));
    // The line from the start must be in the renamed file, which shows that the daemon wrote there
    // before the signal.
    QFile rotated(log + QStringLiteral(".1"));
    ASSERT_TRUE(rotated.open(QIODevice::ReadOnly));
    EXPECT_TRUE(rotated.readAll().contains("escuchando en"));
    EXPECT_TRUE(signsOnTrusting(first.certificate));

    // A key that is not the certificate's: the old pair stays.
    replace(other.key, served.key);
    // The served certificate is still the first one, now beside the key of another, so the two
    // files do not match.
    hangUp();
    EXPECT_TRUE(logShows(daemon, QStringLiteral(" critical No se recargó el certificado TLS; se "
                                                "sigue usando el anterior:")));
    // A new connection still gets the first certificate, although the key file on disk no longer
    // belongs to it.
    EXPECT_TRUE(signsOnTrusting(first.certificate));

    // The renewed pair serves the connections that come next, and expires soon.
    replace(renewed.certificate, served.certificate);
    replace(renewed.key, served.key);
    hangUp();
    // This text tells the reload apart from the first one, whose message about a reloaded
    // certificate is already in the log.
    EXPECT_TRUE(logShows(daemon, QStringLiteral(" vence el ")));
    EXPECT_TRUE(signsOnTrusting(renewed.certificate));
    EXPECT_EQ(daemon.stop(), 0) << daemon.output().toStdString();
}

// Starts one daemon per case and reads its log after it has stopped. An expired certificate is
// warned of too, but does not keep the daemon from starting.
TEST_F(OperationsTest, CertificateThatExpiresWithinAMonthOrHasExpiredIsWarnedOfAtStart) {
    const QDir files(dir.path());
    const struct {
        int days;
        const char* warning; // null: none
    } cases[] = {{400, nullptr}, {29, " warning El certificado TLS "}, {-1, " venció el "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        // The files are named c401, c30 and c0, so the cases do not overwrite each other's in the
        // shared directory. The case of -1 takes the branch with the dates of 2020.
        const TestCertificate certificate =
            makeCertificate(files, QStringLiteral("c%1").arg(c.days + 1), c.days);
        ASSERT_FALSE(certificate.certificate.isEmpty());
        // A process of its own for each case keeps one case's warnings out of the next one's log.
        DaemonProcess started;
        const QStringList arguments{QStringLiteral("--database"),  database,
                                    QStringLiteral("--port"),      QStringLiteral("0"),
                                    QStringLiteral("--log-level"), QStringLiteral("warning")};
        ASSERT_TRUE(started.start(arguments + certificateArguments(certificate)))
            << started.output().toStdString();
        EXPECT_EQ(started.stop(), 0);
        const QString log = started.output();
        if (c.warning)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.warning))) << log.toStdString();
        else
            EXPECT_FALSE(log.contains(QStringLiteral("certificado"))) << log.toStdString();
    }
}

// The client waits for its answer on a second thread, while this one tells the daemon to stop.
TEST_F(OperationsTest, SigtermAnswersTheRunningRequestAndThenStops) {
    startDaemon({}, false);
    auto client = signedOn();
    std::optional<appserver::ResultSet> result;
    // Counting to three million keeps the engine busy well past the pause below, and the count in
    // the answer shows that the statement ran to its end.
    std::thread running([&] {
        result = client->open(kServer, QStringLiteral("DtsPGeneral"),
                              QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT "
                                             "X + 1 FROM C WHERE X < 3000000) SELECT count(*) "
                                             "AS N FROM C"),
                              {});
    });
    // Gives the request time to reach the daemon and start; otherwise the stop could come before
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(daemon.stop(), 0);
    // The other thread writes the result, so it may be read only after the join.
    running.join();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->rows.size(), 1);
    EXPECT_EQ(result->rows.first().first().toLongLong(), 3'000'000);
    const QString log = daemon.output();
    EXPECT_LT(log.indexOf(QStringLiteral("Deteniendo")),
              log.indexOf(QStringLiteral("operación=open objeto=DtsPGeneral")))
        << log.toStdString();
}

// Causes one failure of each kind, stops the daemon so that its log is complete, and then looks
// for the line each one left.
TEST_F(OperationsTest, RefusalsAreWarningsAndDatabaseErrorsAreErrorsWithTheirCause) {
    startDaemon({QStringLiteral("--log-level"), QStringLiteral("warning")});
    errorOf(Error::Kind::Auth, [&] {
        connect()->signOn({QStringLiteral("ANA"), QStringLiteral("mal"), 1});
    });
    {
        QTcpSocket notTls; // a handshake that is no handshake
        notTls.connectToHost(QStringLiteral("127.0.0.1"), daemon.port());
        ASSERT_TRUE(notTls.waitForConnected(5000));
        // These bytes are no TLS record, so the handshake fails; the wait gives the daemon up to
        // five seconds to close the connection.
        notTls.write(QByteArray(64, 'x'));
        notTls.waitForDisconnected(5000);
    }
    // The smallest 64-bit integer is -9223372036854775808, and its absolute value is one more than
    // the largest, 9223372036854775807, so SQLite reports an overflow. It is written as a
    // subtraction because SQLite would read the literal 9223372036854775808 as a floating-point
    // number.
    errorOf(Error::Kind::Database, [&] {
        signedOn()->open(kServer, QStringLiteral("DtsPGeneral"),
                         QStringLiteral("SELECT abs(-9223372036854775807 - 1) AS N"), {});
    });
    // The quote is never closed, so SQLite's message repeats the rest of the statement as the
    // unrecognized token. The log must show an ellipsis in its place, as the text may hold
    // someone's data.
    errorOf(Error::Kind::Database, [&] {
        signedOn()->open(kServer, QStringLiteral("DtsPGeneral"),
                         QStringLiteral("SELECT 'secreto AS N"), {});
    });
    ASSERT_EQ(daemon.stop(), 0);
    const QString log = daemon.output();
    EXPECT_TRUE(
        log.contains(QStringLiteral(" warning Inicio de sesión rechazado desde 127.0.0.1:")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" warning Conexión TLS fallida desde 127.0.0.1:")));
    EXPECT_TRUE(log.contains(QStringLiteral(" usuario=ANA operación=open objeto=DtsPGeneral ms=")));
    EXPECT_TRUE(log.contains(QStringLiteral(" error de la base de datos: Error de la base de "
                                            "datos: integer overflow")));
    EXPECT_TRUE(log.contains(QStringLiteral(" error de la base de datos: Error de la base de "
                                            "datos: unrecognized token: \"…\"")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("secreto")));
    // The sign-ons that succeeded would have left such lines at the info level.
    EXPECT_FALSE(log.contains(QStringLiteral(" info solicitud"))) << log.toStdString();

    // At debug the request's line also tells how long it waited.
    DaemonProcess verbose;
    ASSERT_TRUE(verbose.start({QStringLiteral("--database"), database, QStringLiteral("--port"),
                               QStringLiteral("0"), QStringLiteral("--insecure-tcp"),
                               QStringLiteral("--log-level"), QStringLiteral("debug")}));
    appserver::RemoteAppServer(QStringLiteral("127.0.0.1"), verbose.port(),
                               appserver::Channel::LoopbackTcp)
        .signOn({QStringLiteral("ANA"), kPassword, 1});
    ASSERT_EQ(verbose.stop(), 0);
    EXPECT_TRUE(verbose.output().contains(QRegularExpression(
        QStringLiteral(" info solicitud desde=\\S+ usuario=ANA operación=signon objeto=- "
                       "ms=\\d+\\.\\d{3} resultado=ok espera_ms=\\d+\\.\\d{3}\n"))))
        << verbose.output().toStdString();
}

} // namespace
