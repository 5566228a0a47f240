// Opening a libpq connection the one way the server, the daemon and the generator all use.
#pragma once

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <memory>

namespace pq {

struct Closer {
    void operator()(pg_conn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<pg_conn, Closer>;

// Connects with UTF-8 text, a 10-second connect timeout and the server's application name;
// `options` are server settings ("-c name=value ..."). The result is never null (std::bad_alloc
// otherwise); the caller checks PQstatus and reports failures in its own words.
Connection connect(const QString& host, int port, const QString& database, const QString& user,
                   const QString& password, const QByteArray& options = {});

} // namespace pq
