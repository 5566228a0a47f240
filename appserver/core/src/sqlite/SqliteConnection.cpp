#include "SqliteConnection.h"

#include "BackendErrors.h"
#include "Placeholders.h"
#include "RequestLimits.h"
#include "SqliteErrors.h"
#include "SqliteFileCheck.h"
#include "SqliteLiterals.h"
#include "SqliteRowFilter.h"
#include "SqliteValues.h"

#include <appserver/Names.h>
#include <appserver/SessionServer.h>

#include <sqlite3.h>

#include <QSet>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace appserver::sqlite {

namespace {

// Most statements have a few parameters, which are compared where they lie rather than through
// a set of upper-case copies.
bool repeatsAName(const Params& params) {
    if (params.size() <= 16) {
        for (qsizetype i = 1; i < params.size(); ++i)
            for (qsizetype j = 0; j < i; ++j)
                if (sameName(params.at(i).name, params.at(j).name))
                    return true;
        return false;
    }
    QSet<QString> names;
    names.reserve(params.size());
    for (const Param& param : params) {
        const QString name = param.name.isUpper() ? param.name : param.name.toUpper();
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
    Run(Connection& connection, const QString& sql, const Params& params,
        const Identity* who = nullptr)
        : connection_(connection), who_(who) {
        QStringList names;
        QVariantList literals;
        if (repeatsAName(params)) {
            const PositionalStatement numbered = positional(sql, Dialect::Sqlite);
            const Prepared& prepared = connection.statement(QString::fromUtf8(numbered.text));
            statement_ = prepared.statement;
            declared_ = prepared.declared;
            names = numbered.parameters;
        } else {
            Chosen chosen = connection.chosenStatement(sql);
            statement_ = chosen.prepared.statement;
            declared_ = std::move(chosen.prepared.declared);
            names = std::move(chosen.prepared.names);
            literals = std::move(chosen.literals);
        }
        sqlite3_clear_bindings(statement_);
        bindPlaceholders(statement_, names, params);
        if (!literals.isEmpty())
            bindAnonymous(statement_, names, literals);
        resume();
    }
    ~Run() {
        pause();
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
        if (rc == SQLITE_INTERRUPT && connection_.access_ == Access::ReadOnly)
            throw backendErrors::timedOut(connection_.timeout_);
        fail(connection_.db_.get(), rc);
    }
    sqlite3_stmt* statement() const { return statement_; }
    const DeclaredColumns& declared() const { return declared_; }

    // Between the batches of a query read in batches, the time it may run does not pass and
    // no session is reading.
    void pause() {
        connection_.guard_.who = nullptr;
        connection_.deadline_ = QDeadlineTimer(QDeadlineTimer::Forever);
    }
    void resume() {
        if (connection_.access_ == Access::ReadOnly)
            connection_.deadline_.setRemainingTime(connection_.timeout_);
        connection_.guard_.who = who_;
    }

    // Appends up to `count` rows, within the budget if there is one; false once the statement
    // has no more.
    bool readInto(QList<Row>& rows, const DeclaredColumns& declared, qsizetype count,
                  limits::ResultBudget* budget) {
        for (qsizetype i = 0; i < count; ++i) {
            if (!step())
                return false;
            Row row = readRow(statement_, declared);
            if (budget)
                budget->add(row);
            rows.append(std::move(row));
        }
        return true;
    }

private:
    Connection& connection_;
    const Identity* who_;
    sqlite3_stmt* statement_ = nullptr;
    DeclaredColumns declared_;
};

void Connection::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

Connection::Connection(const QString& path, Access access) : access_(access) {
    sqlite3* db = nullptr;
    // One thread at a time uses a connection (a worker's own, or one taken from a pool), so the
    // engine need not lock it around every call, every column read included.
    const int flags = (access == Access::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK)
        throw Error(Error::Kind::Database,
                    QStringLiteral("No se pudo abrir la base de datos %1: %2")
                        .arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    pragma("SELECT count(*) FROM sqlite_schema", path); // reads the header: is it a database?
    if (access == Access::ReadWrite) {
        if (sqlite3_db_readonly(db, "main") == 1)
            throw readOnlyDatabase(path);
        pragma("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON",
               path);
    } else {
        pragma("PRAGMA query_only = ON", path);
        restrictToReading(db, guard_);
        followSchema(db, guard_).end();
        // Bounds the engine keeps while it parses and computes: no value larger than a result
        // may be, no more placeholders than a statement may have.
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 64 * 1024 * 1024);
        sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, int(limits::maxPlaceholders));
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

void Connection::finalize(Prepared& prepared) {
    sqlite3_finalize(prepared.statement);
}

int Connection::onProgress(void* connection) {
    return static_cast<Connection*>(connection)->deadline_.hasExpired() ? 1 : 0;
}

ResultSet Connection::query(const QString& sql, const Params& params) {
    Run run(*this, sql, params);
    const DeclaredColumns& declared = run.declared();
    QList<Row> rows;
    while (run.step())
        rows.append(readRow(run.statement(), declared));
    return describe(run.statement(), declared, std::move(rows));
}

// A query left running between its batches, for its own copy of the session, with the row read
// to learn that there are more.
struct Connection::Pending {
    Pending(Connection& connection, const Identity& session, const QString& sql,
            const Params& params)
        : who(session), run(connection, sql, params, &who), declared(run.declared()) {}
    const Identity who;
    Run run;
    DeclaredColumns declared;
    QList<Column> columns;
    QList<Row> ahead;
};

namespace {

// An expression column takes its type from its first non-null value, so a first batch that
// has none for one leaves its type unknown.
bool typedByFirstRows(const DeclaredColumns& declared, const QList<Row>& rows) {
    for (qsizetype i = 0; i < declared.size(); ++i) {
        if (!declared[i] && std::none_of(rows.begin(), rows.end(),
                                         [i](const Row& row) { return !row.at(i).isNull(); }))
            return false;
    }
    return true;
}

} // namespace

ResultSet Connection::query(const Identity& who, const QString& sql, const Params& params) {
    return queryFirst(who, sql, params, std::numeric_limits<int>::max());
}

ResultSet Connection::queryFirst(const Identity& who, const QString& sql, const Params& params,
                                 int firstRows) {
    abandon(); // its statement may be the one this query runs
    const SchemaSnapshot snapshot = followSchema(db_.get(), guard_);
    auto pending = std::make_unique<Pending>(*this, who, sql, params);
    limits::ResultBudget budget(resultLimit_);
    QList<Row> rows;
    bool more = pending->run.readInto(rows, pending->declared, firstRows, &budget) &&
                pending->run.readInto(pending->ahead, pending->declared, 1, nullptr);
    if (more && !typedByFirstRows(pending->declared, rows)) {
        rows += std::exchange(pending->ahead, {});
        budget.add(rows.last());
        more = pending->run.readInto(rows, pending->declared, std::numeric_limits<qsizetype>::max(),
                                     &budget);
    }
    ResultSet result = describe(pending->run.statement(), pending->declared, std::move(rows));
    if (more) {
        pending->columns = result.columns;
        pending->run.pause();
        pending_ = std::move(pending);
    }
    return result;
}

// With a result limit, each batch is counted as the rows the client receives, as they pass.
int Connection::readMore(int count, RowSink& sink) {
    if (!pending_ || resultLimit_ <= 0)
        return readBatch(count, sink);
    limits::ResultBudget budget(resultLimit_);
    limits::BudgetedSink counted(budget, sink);
    return readBatch(count, counted);
}

int Connection::readBatch(int count, RowSink& sink) {
    if (!pending_)
        return 0;
    Pending& pending = *pending_;
    QList<Row> ahead = std::exchange(pending.ahead, {});
    toClientTypes(ahead, pending.declared, pending.columns);
    deliver(ahead, sink);
    int delivered = int(ahead.size());
    bool more = true;
    try {
        pending.run.resume();
        while (delivered < count && (more = pending.run.step())) {
            readRowInto(pending.run.statement(), pending.columns, sink);
            ++delivered;
        }
        // The row ahead counts with the batch it goes out with.
        more = more && pending.run.readInto(pending.ahead, pending.declared, 1, nullptr);
    } catch (...) {
        pending_.reset();
        throw;
    }
    if (more) {
        pending.run.pause();
    } else {
        pending_.reset();
        // A result read in batches to its end has filled the page cache with pages that the
        // next statement rarely needs; the process gives them back instead of keeping them.
        sqlite3_db_release_memory(db_.get());
    }
    return delivered;
}

void Connection::abandon() {
    pending_.reset();
}

qint64 Connection::execute(const QString& sql, const Params& params) {
    Run run(*this, sql, params);
    while (run.step()) {
    }
    return sqlite3_changes64(db_.get());
}

// A client's statements that differ only in the literals they compare with run as one statement
// with those values bound, where that statement means what the written one does. A text
// prepared as written (one with nothing to lift, say) is taken as it is.
Connection::Chosen Connection::chosenStatement(const QString& sql) {
    if (access_ == Access::ReadOnly && !cache_.find(sql)) {
        LiftedLiterals lifted = liftLiterals(sql);
        if (!lifted.values.isEmpty()) {
            if (const Prepared* prepared = liftedStatement(lifted.text, lifted.values.size()))
                return {*prepared, std::move(lifted.values)};
        }
    }
    return {statement(sql), {}};
}

// Null when the lifted text is no statement (the written one then gives the engine's own
// refusal) or one whose columns are named after its parameters; the text is then remembered
// as one to run as written.
const Connection::Prepared* Connection::liftedStatement(const QString& lifted, qsizetype literals) {
    if (runAsWritten_.contains(lifted))
        return nullptr;
    const Prepared* prepared = nullptr;
    try {
        prepared = &statement(lifted);
    } catch (const Error&) {
    }
    if (prepared && !prepared->namesShowParameters &&
        std::count(prepared->names.begin(), prepared->names.end(), QString()) == literals)
        return prepared;
    if (runAsWritten_.size() >= 256)
        runAsWritten_.clear();
    runAsWritten_.insert(lifted);
    return nullptr;
}

namespace {

bool namesShowParameters(sqlite3_stmt* statement) {
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
        if (std::strchr(sqlite3_column_name(statement, i), '?'))
            return true;
    return false;
}

int reprepared(sqlite3_stmt* statement) {
    return sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
}

} // namespace

// What is read of a statement is read with it and again after the engine prepared it again:
// reading the names is as much work as binding their values.
const Connection::Prepared& Connection::statement(const QString& sql) {
    Prepared* prepared = cache_.find(sql);
    if (!prepared) {
        sqlite3_stmt* statement = prepare(sql);
        prepared = &cache_.insert(sql, {statement, parameterNames(statement), {}, false, -1},
                                  sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_MEMUSED, 0));
    }
    if (const int count = reprepared(prepared->statement); count != prepared->reprepared) {
        prepared->declared = declaredColumns(prepared->statement);
        prepared->namesShowParameters = namesShowParameters(prepared->statement);
        prepared->reprepared = count;
    }
    return *prepared;
}

// Prepares exactly one statement; on a read-only connection it must also be read-only.
sqlite3_stmt* Connection::prepare(const QString& sql) {
    // A client's placeholders are counted by the same linear reading as PostgreSQL's, before
    // the engine parses anything; the engine's own limit stays behind it.
    if (access_ == Access::ReadOnly)
        limits::requirePlaceholderCount(positional(sql, Dialect::Sqlite));
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    guard_.denied = ReadGuard::Denial::None;
    const int rc = sqlite3_prepare_v3(db_.get(), utf8.constData(), int(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    if (rc != SQLITE_OK)
        refuse(rc);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(raw, &sqlite3_finalize);
    if (!raw)
        throw backendErrors::noStatement();
    if (!onlyBlanksFollow(tail, utf8.constData() + utf8.size()))
        throw backendErrors::oneStatementOnly();
    // EXPLAIN would show a plan that names the server's filtering views.
    if (access_ == Access::ReadOnly && (!sqlite3_stmt_readonly(raw) || sqlite3_stmt_isexplain(raw)))
        throw backendErrors::readOnlyOnly();
    return owned.release();
}

// Explains a failed prepare: the guard's refusal, too many placeholders, or the engine's error.
void Connection::refuse(int rc) {
    const QString name = QString::fromUtf8(guard_.deniedName);
    switch (guard_.denied) {
    case ReadGuard::Denial::Read:
        throw backendErrors::unreadable(name);
    case ReadGuard::Denial::Function:
        throw backendErrors::forbiddenFunction(name);
    case ReadGuard::Denial::Action:
        throw backendErrors::readOnlyOnly();
    case ReadGuard::Denial::None:
        break;
    }
    if (access_ == Access::ReadOnly && rc == SQLITE_ERROR) {
        const QByteArray message(sqlite3_errmsg(db_.get()));
        if (message.startsWith("too many SQL variables"))
            throw backendErrors::tooManyPlaceholders(limits::maxPlaceholders);
        if (message.startsWith("cannot modify ")) // a write to a shadowing view
            throw backendErrors::readOnlyOnly();
    }
    fail(db_.get(), rc);
}

// What follows the first statement may only be blanks, semicolons and comments: the engine's
// parser decides, by finding no further statement in it.
bool Connection::onlyBlanksFollow(const char* tail, const char* end) {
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
