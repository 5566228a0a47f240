// Opening a libpq connection the one way the server, the daemon and the generator all use.
#pragma once

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <chrono>
#include <memory>

namespace pq {

struct Closer {
    void operator()(pg_conn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<pg_conn, Closer>;

// Which of several servers a connection takes: libpq's target_session_attrs. A writer needs the
// primary, which accepts writes; a reader whose role reads only takes the primary too ("read-write"
// would refuse every server, its sessions being read-only by default), or a standby when one is
// up and the primary otherwise.
enum class Target { Any, ReadWrite, Primary, PreferStandby };

// Connects with UTF-8 text, a 10-second connect timeout per server and the server's application
// name. `host` and `port` may be comma lists, as libpq takes them: the servers are tried in order
// until one fits `target`. `options` are server settings ("-c name=value ..."). The result is
// never null (std::bad_alloc otherwise); the caller checks PQstatus and reports failures in its
// own words.
Connection connect(const QString& host, const QString& port, const QString& database,
                   const QString& user, const QString& password, const QByteArray& options = {},
                   Target target = Target::Any);

// Opens a lost connection again, trying its servers every 0.1 s until one takes it (a standby
// promoted in place of the primary, say) or `within` has passed; whether it is connected.
bool reconnect(pg_conn* connection, std::chrono::milliseconds within);

// "host:port" of each server of the lists, with the one port of all or each its own: for
// messages.
QString servers(const QString& host, const QString& port);

} // namespace pq
