/*
 * Opens, reopens and describes libpq connections. connect() turns its arguments into libpq's
 * parallel keyword and value arrays and returns the connection whether or not it succeeded,
 * reconnect() retries an existing one against a time limit, and servers() pairs hosts with ports
 * for display.
 */
#include "pq/Connect.h"

#include <QStringList>

#include <array>
#include <new>
#include <thread>

namespace pq {

namespace {

const char* sessionAttributes(Target target) {
    switch (target) {
    case Target::ReadWrite:
        return "read-write";
    case Target::Primary:
        return "primary";
    case Target::PreferStandby:
        return "prefer-standby";
    case Target::Any:
        break;
    }
    return "any";
}

} // namespace

Connection connect(const QString& host, const QString& port, const QString& database,
                   const QString& user, const QString& password, const QByteArray& options,
                   Target target) {
    // These copies must live until PQconnectdbParams returns, since the array below holds bare
    // pointers into them.
    const QByteArray hostText = host.toUtf8();
    const QByteArray portText = port.toUtf8();
    const QByteArray databaseText = database.toUtf8();
    const QByteArray userText = user.toUtf8();
    const QByteArray passwordText = password.toUtf8();
    // Each keyword belongs to the value at the same position in the next array, so change both
    // together; the null at the end of each marks its end for libpq.
    const std::array keywords{"host",
                              "port",
                              "dbname",
                              "user",
                              "password",
                              "client_encoding",
                              "options",
                              "application_name",
                              "connect_timeout",
                              "target_session_attrs",
                              static_cast<const char*>(nullptr)};
    const std::array values{hostText.constData(),
                            portText.constData(),
                            databaseText.constData(),
                            userText.constData(),
                            passwordText.constData(),
                            "UTF8",
                            options.constData(),
                            "quendal-appserver",
                            "10",
                            sessionAttributes(target),
                            static_cast<const char*>(nullptr)};
    // The 0 turns off expansion of dbname, so a name that looks like a connection string is taken
    // literally.
    Connection connection(PQconnectdbParams(keywords.data(), values.data(), 0));
    // libpq returns null only when it runs out of memory; a refused connection is an object with a
    // bad status.
    if (!connection)
        throw std::bad_alloc();
    return connection;
}

bool reconnect(pg_conn* connection, std::chrono::milliseconds within) {
    constexpr std::chrono::milliseconds pause(100);
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        // Reuses the same object and its original parameters, target included, so the caller's
        // pointer stays valid; prepared statements and other state of the old session are gone.
        PQreset(connection);
        if (PQstatus(connection) == CONNECTION_OK)
            return true;
        // Gives up when the next pause would reach the limit. With 250 ms and attempts that fail
        // at once, it tries at 0, 100 and 200 ms; even a limit of 0 gets one try.
        if (std::chrono::steady_clock::now() + pause >= until)
            return false;
        std::this_thread::sleep_for(pause);
    }
}

QString servers(const QString& host, const QString& port) {
    const QStringList hosts = host.split(QLatin1Char(','));
    const QStringList ports = port.split(QLatin1Char(','));
    QStringList servers;
    // A host without a port of its own takes the first: "a,b" with "5432" gives "a:5432, b:5432".
    // split() returns at least one element even for empty text, so first() is valid.
    for (qsizetype i = 0; i < hosts.size(); ++i)
        servers << QStringLiteral("%1:%2").arg(hosts.at(i).trimmed(),
                                               ports.value(i, ports.first()).trimmed());
    return servers.join(QStringLiteral(", "));
}

} // namespace pq
