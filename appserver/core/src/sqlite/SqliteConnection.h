// One connection to a SQLite file with its cache of prepared statements.
#pragma once

#include "ReadOnlyGuard.h"
#include "SqliteValues.h"
#include "StatementCache.h"

#include <appserver/AppServer.h>

#include <QDeadlineTimer>
#include <QSet>

#include <chrono>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver::sqlite {

class Connection {
public:
    // ReadWrite: the server's own statements, with WAL, synchronous=FULL and foreign keys.
    // ReadOnly: statements that may come from clients; everything but a single read-only
    // statement is refused by the engine, each statement must end within the timeout and keep
    // its rows within the result limit, and it sees only the rows of its session.
    enum class Access { ReadWrite, ReadOnly };

    Connection(const QString& path, Access access);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ResultSet query(const QString& sql, const Params& params);
    // A statement on a read-only connection, seeing the rows of `who`.
    ResultSet query(const Identity& who, const QString& sql, const Params& params);
    // The columns and up to `firstRows` rows of such a statement. When rows remain, it stays
    // running, and with it the read transaction, for readMore until its last row or abandon().
    ResultSet queryFirst(const Identity& who, const QString& sql, const Params& params,
                         int firstRows);
    // Up to `count` further rows of the running statement into the sink, each batch within the
    // result limit; returns how many, none once it has ended.
    int readMore(int count, RowSink& sink);
    bool reading() const { return pending_ != nullptr; }
    void abandon();
    qint64 execute(const QString& sql, const Params& params);
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    void setResultLimit(qint64 bytes) { resultLimit_ = bytes; }

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    class Run;
    struct Pending;
    // A prepared statement with what is read of it once: the names of its placeholders, its
    // declared columns, whether a column's name shows a parameter. The engine prepares it
    // again when the schema changes, and then the description is read again.
    struct Prepared {
        sqlite3_stmt* statement = nullptr;
        QStringList names;
        DeclaredColumns declared;
        bool namesShowParameters = false;
        int reprepared = 0; // the engine's count when the description was read
    };
    // What a statement runs as: the prepared statement and the values of the literals lifted
    // out of the text, for its anonymous parameters in order.
    struct Chosen {
        Prepared prepared;
        QVariantList literals;
    };

    Chosen chosenStatement(const QString& sql);
    const Prepared* liftedStatement(const QString& lifted, qsizetype literals);
    const Prepared& statement(const QString& sql);
    sqlite3_stmt* prepare(const QString& sql);
    [[noreturn]] void refuse(int rc);
    int readBatch(int count, RowSink& sink);
    bool onlyBlanksFollow(const char* tail, const char* end);
    void pragma(const char* sql, const QString& path);
    static int onProgress(void* connection);
    static void finalize(Prepared& prepared);

    std::unique_ptr<sqlite3, Closer> db_; // closed after the cache has finalized its statements
    Access access_;
    StatementCache<Prepared> cache_{64, 8 * 1024 * 1024, &finalize};
    QSet<QString> runAsWritten_; // lifted texts that mean something else than their statements
    std::chrono::milliseconds timeout_{std::chrono::seconds(10)};
    qint64 resultLimit_ = 0;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
    ReadGuard guard_;
    std::unique_ptr<Pending> pending_; // ended before the cache finalizes its statement
};

} // namespace appserver::sqlite
