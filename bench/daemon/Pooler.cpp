/*
 * Writes a user list and a configuration to a temporary directory, starts pgbouncer on them and
 * waits until a connection through it succeeds. Each file is handed to the system user postgres
 * when the program runs as root, before pgbouncer starts and has to read it. Once the constructor
 * returns, connect opens further connections to the same port, and the destructor stops the
 * process.
 */
#include "Pooler.h"

#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace {

constexpr const char* binary = "/usr/sbin/pgbouncer";

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port for pgbouncer");
    // Port 0 let the system choose; the probe closes on return, which leaves the port for
    // pgbouncer to bind.
    return probe.serverPort();
}

// pgbouncer refuses to run as root: it then runs as the cluster's system user, who must be able
// to read its files.
void handOver(const QString& path) {
    if (::geteuid() != 0)
        return;
    const passwd* postgres = ::getpwnam("postgres");
    if (!postgres ||
        ::chown(QFile::encodeName(path).constData(), postgres->pw_uid, postgres->pw_gid) != 0)
        throw std::runtime_error("running pgbouncer as root needs the system user postgres");
}

void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    // Closing flushes the text to disk before pgbouncer can read it.
    file.close();
    handOver(path);
}

QByteArray quoted(const QString& text) {
    // pgbouncer's user list writes a quote inside a name or password twice: a"b becomes "a""b".
    return '"' + text.toUtf8().replace('"', "\"\"") + '"';
}

} // namespace

Pooler::Pooler(const appserver::PostgresConfig& cluster) : cluster_(cluster), port_(freePort()) {
    if (!QFile::exists(QString::fromLatin1(binary)))
        throw std::runtime_error("no pgbouncer (scripts/install-deps.sh installs it)");
    if (!dir_.isValid())
        throw std::runtime_error("no temporary directory for pgbouncer");
    // QTemporaryDir gives access to its owner alone, so postgres must own the directory to read
    // the files and write the log.
    handOver(dir_.path());
    const QString users = dir_.filePath(QStringLiteral("users.txt"));
    write(users, quoted(cluster.writer) + ' ' + quoted(cluster.writerPassword) + '\n' +
                     quoted(cluster.reader) + ' ' + quoted(cluster.readerPassword) + '\n');
    const QString config = dir_.filePath(QStringLiteral("pgbouncer.ini"));
    // Session mode ties a server process to a client until it disconnects, so settings and
    // prepared statements last. Without ignore_startup_parameters pgbouncer would refuse clients
    // that send `options`. The arg calls fill %1 to %3, then %4, then %5 and %6.
    write(config, QStringLiteral("[databases]\n"
                                 "%1 = host=%2 port=%3 dbname=%1\n"
                                 "[pgbouncer]\n"
                                 "listen_addr = 127.0.0.1\n"
                                 "listen_port = %4\n"
                                 "unix_socket_dir =\n"
                                 "auth_type = scram-sha-256\n"
                                 "auth_file = %5\n"
                                 "pool_mode = session\n"
                                 "max_client_conn = 64\n"
                                 "default_pool_size = 16\n"
                                 "ignore_startup_parameters = options\n"
                                 "logfile = %6\n")
                      .arg(cluster.database, cluster.host, cluster.port)
                      .arg(port_)
                      .arg(users, dir_.filePath(QStringLiteral("pgbouncer.log")))
                      .toUtf8());
    QStringList arguments;
    if (::geteuid() == 0)
        arguments << QStringLiteral("-u") << QStringLiteral("postgres");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromLatin1(binary), arguments << QStringLiteral("-q") << config);
    if (!process_.waitForStarted())
        throw std::runtime_error("pgbouncer did not start");
    // A started process may not listen yet, so it is tried up to 100 times, 50 ms apart: about
    // five seconds plus the attempts themselves.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const pq::Connection probe =
            pq::connect(QStringLiteral("127.0.0.1"), QString::number(port_), cluster.database,
                        cluster.reader, cluster.readerPassword);
        if (PQstatus(probe.get()) == CONNECTION_OK)
            return;
        QThread::msleep(50);
    }
    throw std::runtime_error("pgbouncer takes no connections; see its log in " +
                             dir_.path().toStdString());
}

Pooler::~Pooler() {
    // This runs before the members are destroyed, so pgbouncer gets up to five seconds to end
    // while its directory still exists.
    process_.terminate();
    if (!process_.waitForFinished(5000))
        process_.kill();
}

// `user` must be one of the cluster's two roles, the only ones in the user list. The connection is
// the caller's but works only while this Pooler lives.
pq::Connection Pooler::connect(const QString& user, const QString& password) const {
    pq::Connection connection = pq::connect(QStringLiteral("127.0.0.1"), QString::number(port_),
                                            cluster_.database, user, password);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(connection.get()));
    return connection;
}
