/*
 * Opens a PostgreSQL connection through libpq from Qt strings. The settings become two parallel
 * arrays of C strings, keywords and values, matched by index and each closed by a null pointer,
 * which is how libpq finds the end.
 */
#include "pq/Connect.h"

#include <array>
#include <new>

namespace pq {

Connection connect(const QString& host, int port, const QString& database, const QString& user,
                   const QString& password, const QByteArray& options) {
    // These named byte arrays own the characters that the values array points into, so they must
    // live until PQconnectdbParams has returned; a temporary here would leave a dangling pointer.
    const QByteArray hostText = host.toUtf8();
    const QByteArray portText = QByteArray::number(port);
    const QByteArray databaseText = database.toUtf8();
    const QByteArray userText = user.toUtf8();
    const QByteArray passwordText = password.toUtf8();
    const std::array keywords{"host",
                              "port",
                              "dbname",
                              "user",
                              "password",
                              "client_encoding",
                              "options",
                              "application_name",
                              "connect_timeout",
                              static_cast<const char*>(nullptr)};
    // Entry n belongs to keyword n, so a setting is added or removed in both arrays at the same
    // position. The cast on the last entry gives it the type of the others, without which the
    // array's element type could not be deduced.
    const std::array values{hostText.constData(),
                            portText.constData(),
                            databaseText.constData(),
                            userText.constData(),
                            passwordText.constData(),
                            "UTF8",
                            options.constData(),
                            "quendal-appserver",
                            "10",
                            static_cast<const char*>(nullptr)};
    // The final 0 keeps libpq from expanding dbname, so a database name that contains "=" is taken
    // as a name and not as a connection string.
    Connection connection(PQconnectdbParams(keywords.data(), values.data(), 0));
    // libpq returns null only when it cannot allocate the connection object; a failed connection
    // still yields an object that holds the error text.
    if (!connection)
        throw std::bad_alloc();
    return connection;
}

} // namespace pq
