/*
 * Reads and writes users through one SQLite connection, with queries wrapped in a Statement that
 * prepares, binds, steps and finalizes itself. Failures to prepare, step or execute become
 * Error(Database) carrying the connection's own message. find() joins two reads into one record,
 * while save() does its checks and writes inside a single transaction.
 */
#include "SqliteUserDirectory.h"

#include <appserver/AppServer.h>

#include <sqlite3.h>

namespace appserver::daemon {
namespace {

// The message is that of the connection's latest failure, so call this before anything else uses
// `db`.
[[noreturn]] void fail(sqlite3* db) {
    throw Error(Error::Kind::Database, QStringLiteral("La tabla de usuarios no se pudo usar: %1")
                                           .arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

// A prepared statement whose values are bound by position.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            fail(db);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Positions count from 1 here, while the columns read by text() and integer() count from 0.
    Statement& bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because `utf8` is gone when this returns.
        sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, int number) {
        sqlite3_bind_int(statement_, index, number);
        return *this;
    }
    // True while there is a row to read.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            fail(db_);
        // False means the statement ran to its end, which for an INSERT or DELETE is success.
        return result == SQLITE_ROW;
    }
    QString text(int column) const {
        return QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
            sqlite3_column_bytes(statement_, column));
    }
    int integer(int column) const { return sqlite3_column_int(statement_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace

SqliteUserDirectory::SqliteUserDirectory(const QString& path) {
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the handle is closed here,
        // after its message has been copied.
        const QString reason = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close(db_);
        throw Error(Error::Kind::Database,
                    QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(path, reason));
    }
    // Waits up to 5 s for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // Foreign key enforcement is a setting of each connection, not of the file.
    execute("PRAGMA foreign_keys = ON");
}

SqliteUserDirectory::~SqliteUserDirectory() {
    sqlite3_close(db_);
}

void SqliteUserDirectory::execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_);
}

std::optional<UserRecord> SqliteUserDirectory::find(const QString& code) {
    Statement user(db_, "SELECT HASH, TIP_USUA FROM GN_USUAR WHERE COD_USUA = ?");
    if (!user.bind(1, code).step())
        return std::nullopt;
    UserRecord record{code, user.text(0), user.text(1), {}};
    Statement companies(db_, "SELECT COD_EMPR FROM GN_USEMP WHERE COD_USUA = ? ORDER BY COD_EMPR");
    companies.bind(1, code);
    while (companies.step())
        record.companies.append(companies.integer(0));
    return record;
}

bool SqliteUserDirectory::save(const UserRecord& user) {
    // Takes the write lock at once, so what the checks below read still holds at COMMIT. It stands
    // outside the try because there is nothing to roll back if it fails.
    execute("BEGIN IMMEDIATE");
    try {
        for (const int company : user.companies) {
            Statement exists(db_, "SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = ?");
            if (!exists.bind(1, company).step())
                throw Error(Error::Kind::NotFound,
                            QStringLiteral("La empresa %1 no existe.").arg(company));
        }
        Statement known(db_, "SELECT 1 FROM GN_USUAR WHERE COD_USUA = ?");
        // Must be asked before the upsert, after which the row exists either way.
        const bool created = !known.bind(1, user.code).step();
        Statement(db_, "INSERT INTO GN_USUAR (COD_USUA, HASH, TIP_USUA) VALUES (?, ?, ?) "
                       "ON CONFLICT (COD_USUA) DO UPDATE SET HASH = excluded.HASH, "
                       "TIP_USUA = excluded.TIP_USUA")
            .bind(1, user.code)
            .bind(2, user.hash)
            .bind(3, user.type)
            .step();
        // Replaces the whole set: a user with companies 1 and 2 saved with 2 and 3 loses 1 and
        // gains 3; an empty list leaves none.
        Statement(db_, "DELETE FROM GN_USEMP WHERE COD_USUA = ?").bind(1, user.code).step();
        for (const int company : user.companies)
            Statement(db_, "INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES (?, ?)")
                .bind(1, user.code)
                .bind(2, company)
                .step();
        execute("COMMIT");
        return created;
    } catch (...) {
        // Calls SQLite directly because execute() could throw and hide the error being rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace appserver::daemon
