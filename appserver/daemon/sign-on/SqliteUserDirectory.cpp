#include "sign-on/SqliteUserDirectory.h"

#include <appserver/AppServer.h>

#include <sqlite3.h>

namespace appserver::daemon {
namespace {

// The message is that of the connection's latest failed call, so call this before using the
// connection again.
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

    void bind(const QByteArray& name, const QVariant& value) {
        // The name must include its "$" prefix, since SQLite looks it up exactly as written in the
        // statement.
        const int index = sqlite3_bind_parameter_index(statement_, name.constData());
        if (value.typeId() == QMetaType::Int) {
            sqlite3_bind_int(statement_, index, value.toInt());
        } else {
            const QByteArray utf8 = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; utf8 is gone before the statement is
            // stepped.
            sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()),
                              SQLITE_TRANSIENT);
        }
    }
    // True while there is a row to read.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            fail(db_);
        return result == SQLITE_ROW;
    }
    QStringList row() const {
        QStringList values;
        // Integers come out converted to text, 7 as "7", and NULL as a null QString. The text is
        // copied because SQLite's pointer lasts only until the next step.
        for (int column = 0; column < sqlite3_column_count(statement_); ++column)
            values.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
                sqlite3_column_bytes(statement_, column)));
        return values;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace

SqliteUserDirectory::SqliteUserDirectory(const QString& path) {
    // Without SQLITE_OPEN_CREATE a wrong path is an error instead of a new, empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // The reason is copied before the close that frees it. The handle is closed here because a
        // throwing constructor never reaches the destructor.
        const QString reason = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close(db_);
        throw Error(Error::Kind::Database,
                    QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(path, reason));
    }
    // Waits up to 5 s for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // SQLite keeps this setting per connection, so each one has to ask for it.
    execute("PRAGMA foreign_keys = ON");
}

SqliteUserDirectory::~SqliteUserDirectory() {
    sqlite3_close(db_);
}

void SqliteUserDirectory::execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_);
}

// Does not go through execute(), whose exception would end the program from a noexcept method; a
// failed rollback goes unreported.
void SqliteUserDirectory::rollback() noexcept {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// SQLite takes $1, $2, ... for names, numbered in the order they first appear: each value is
// bound by its name.
QList<QStringList> SqliteUserDirectory::rows(const char* sql, const QVariantList& values) {
    Statement statement(db_, sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        statement.bind(QByteArray("$") + QByteArray::number(i + 1), values[i]);
    QList<QStringList> result;
    while (statement.step())
        result.append(statement.row());
    return result;
}

} // namespace appserver::daemon
