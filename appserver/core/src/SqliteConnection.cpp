/*
 * Runs SQL on one SQLite connection, opened either read-write or read-only. query() and execute()
 * each create a Run, which takes the statement from the cache or has it prepared, binds the values
 * and resets it at the end. Two members link the steps: denied_, through which the authorizer
 * tells prepare() of a refusal, and deadline_, which the progress handler checks while a read-only
 * statement runs. Both belong to the connection, as do the cached statements, so runs must follow
 * one another.
 */
#include "SqliteConnection.h"

#include "BackendErrors.h"
#include "Placeholders.h"
#include "ReadOnlyGuard.h"
#include "SqliteErrors.h"
#include "SqliteValues.h"

#include <sqlite3.h>

#include <QSet>

namespace appserver::sqlite {

namespace {

// Names are compared in upper case, so values for "id" and "ID" count as a repetition.
bool repeatsAName(const Params& params) {
    QSet<QString> names;
    for (const Param& param : params) {
        const QString name = param.name.toUpper();
        if (names.contains(name))
            return true;
        names.insert(name);
    }
    return false;
}

} // namespace

// One execution of a prepared statement: binds on creation (placeholders not given stay NULL,
// whatever an earlier run bound), steps, and leaves the statement reset, so that no read
// transaction stays open, whatever happens. SQLite gives every use of one name the same
// parameter, so when values repeat a name each use is numbered apart to take its own value.
class Connection::Run {
public:
    Run(Connection& connection, const QString& sql, const Params& params)
        : connection_(connection) {
        QStringList names;
        if (repeatsAName(params)) {
            const PositionalStatement numbered = positional(sql, Dialect::Sqlite);
            // The cache entry is keyed by the numbered text, so it stays apart from the entry of
            // the same SQL run without repeated names.
            statement_ = connection.statement(QString::fromUtf8(numbered.text));
            names = numbered.parameters;
        } else {
            statement_ = connection.statement(sql);
            names = parameterNames(statement_);
        }
        sqlite3_clear_bindings(statement_);
        bindPlaceholders(statement_, names, params);
        // Set last: preparing does not use up the statement's time, and if binding throws, no
        // deadline stays behind, since ~Run does not run for an unfinished object.
        if (connection_.access_ == Access::ReadOnly)
            connection_.deadline_.setRemainingTime(connection_.timeout_);
    }
    ~Run() {
        // An expired deadline left here could make onProgress interrupt the work of preparing the
        // next statement.
        connection_.deadline_ = QDeadlineTimer(QDeadlineTimer::Forever);
        sqlite3_reset(statement_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // True while there is a row; throws on any failure.
    bool step() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // onProgress returning 1 is what ends a step this way. The read-write connection installs
        // no progress handler, so there the code is reported like any other failure.
        if (rc == SQLITE_INTERRUPT && connection_.access_ == Access::ReadOnly)
            throw backendErrors::timedOut(connection_.timeout_);
        fail(connection_.db_.get(), rc);
    }
    sqlite3_stmt* statement() const { return statement_; }

private:
    Connection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

void Connection::Closer::operator()(sqlite3* db) const {
    // The v2 form puts off the real closing until the last statement is finalized, so cached
    // statements may be released after the handle.
    sqlite3_close_v2(db);
}

Connection::Connection(const QString& path, Access access) : access_(access) {
    sqlite3* db = nullptr;
    const int flags = access == Access::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    // SQLite usually gives a handle even when opening fails, and it must be closed too; db_ takes
    // it before the throw.
    db_.reset(db);
    if (rc != SQLITE_OK)
        throw Error(Error::Kind::Database,
                    QStringLiteral("No se pudo abrir la base de datos %1: %2")
                        .arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    pragma("SELECT count(*) FROM sqlite_schema", path); // reads the header: is it a database?
    if (access == Access::ReadWrite) {
        // SQLite may open a write-protected file read-only although read-write was asked for,
        // without an error, so this has to be checked.
        if (sqlite3_db_readonly(db, "main") == 1)
            throw Error(Error::Kind::Database,
                        QStringLiteral("La base de datos %1 es de solo lectura y no se "
                                       "podrían guardar los cambios; dé permiso de escritura "
                                       "al archivo y a su carpeta.")
                            .arg(path));
        pragma("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON",
               path);
    } else {
        pragma("PRAGMA query_only = ON", path);
        restrictToReading(db, &denied_);
        // The handler is called about every 1000 virtual machine instructions and keeps this
        // address, so the connection must not move.
        sqlite3_progress_handler(db, 1000, &Connection::onProgress, this);
    }
}

Connection::~Connection() = default;

void Connection::pragma(const char* sql, const QString& path) {
    if (const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
        throw Error(Error::Kind::Database,
                    QStringLiteral("%1 no es una base de datos que se pueda usar: %2")
                        .arg(path, QString::fromUtf8(sqlite3_errmsg(db_.get()))));
}

void Connection::finalize(sqlite3_stmt*& statement) {
    sqlite3_finalize(statement);
}

int Connection::onProgress(void* connection) {
    return static_cast<Connection*>(connection)->deadline_.hasExpired() ? 1 : 0;
}

ResultSet Connection::query(const QString& sql, const Params& params) {
    Run run(*this, sql, params);
    const DeclaredColumns declared = declaredColumns(run.statement());
    QList<Row> rows;
    while (run.step())
        rows.append(readRow(run.statement(), declared));
    // run must still be alive here, because its end resets the statement that describe is given.
    return describe(run.statement(), declared, std::move(rows));
}

qint64 Connection::execute(const QString& sql, const Params& params) {
    Run run(*this, sql, params);
    while (run.step()) {
    }
    // SQLite counts only INSERT, UPDATE and DELETE here; after a statement such as BEGIN the
    // number is still that of an earlier change.
    return sqlite3_changes64(db_.get());
}

sqlite3_stmt* Connection::statement(const QString& sql) {
    if (sqlite3_stmt** cached = cache_.find(sql))
        return *cached;
    // A throw from prepare comes before the insertion, so a refused text is never cached.
    return cache_.insert(sql, prepare(sql));
}

// Prepares exactly one statement; on a read-only connection it must also be read-only.
sqlite3_stmt* Connection::prepare(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Left set by an earlier refusal, it would make a plain syntax error look like an attempt to
    // write.
    denied_ = false;
    const int rc = sqlite3_prepare_v3(db_.get(), utf8.constData(), int(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    if (rc != SQLITE_OK) {
        if (denied_)
            throw backendErrors::readOnlyOnly();
        fail(db_.get(), rc);
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(raw, &sqlite3_finalize);
    // An empty text or a mere comment prepares without error but yields no statement.
    if (!raw)
        throw backendErrors::noStatement();
    if (!onlyBlanksFollow(tail, utf8.constData() + utf8.size()))
        throw backendErrors::oneStatementOnly();
    if (access_ == Access::ReadOnly && !sqlite3_stmt_readonly(raw))
        throw backendErrors::readOnlyOnly();
    return owned.release();
}

// What follows the first statement may only be blanks, semicolons and comments: the engine's
// parser decides, by finding no further statement in it.
bool Connection::onlyBlanksFollow(const char* tail, const char* end) {
    // After "SELECT 1; ; -- x" the first pass takes " ;", the second the comment, and the end is
    // reached: true. After "SELECT 1; SELECT 2" a statement is found: false. Text that does not
    // parse also gives false, and a pass that consumes nothing ends the loop.
    while (tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* rest = nullptr;
        const int rc = sqlite3_prepare_v2(db_.get(), tail, int(end - tail), &next, &rest);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next)
            return false;
        if (rest == tail)
            return true;
        tail = rest;
    }
    return true;
}

} // namespace appserver::sqlite
