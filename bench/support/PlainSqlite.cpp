/*
 * Wraps a read-only SQLite connection and its statements so that they are released by their
 * destructors and errors become exceptions. A statement is stepped, its columns are read while it
 * stands on a row, and a reset makes it ready to run again.
 */
#include "PlainSqlite.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace bench {
namespace {

// The message belongs to the connection's latest call, so this must run before any other use of
// it.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

PlainStatement::PlainStatement(sqlite3* db, const char* sql, int length) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, length, &statement_, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

PlainStatement::~PlainStatement() {
    sqlite3_finalize(statement_);
}

bool PlainStatement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    // SQLITE_DONE is the normal end; every other code, a busy database included, throws.
    if (rc != SQLITE_DONE)
        fail(db_, "step");
    return false;
}

void PlainStatement::reset() {
    sqlite3_reset(statement_);
}

bool PlainStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

QString PlainStatement::text(int column) const {
    if (isNull(column))
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
                             sqlite3_column_bytes(statement_, column));
}

QString PlainStatement::trimmedText(int column) const {
    if (isNull(column))
        return {};
    // Fetched before the length, so that the byte count is that of the UTF-8 form.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    int length = sqlite3_column_bytes(statement_, column);
    // Works on bytes, since a blank never occurs inside a multi-byte UTF-8 character. A value of
    // blanks alone becomes empty text, not null.
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return QString::fromUtf8(text, length);
}

PlainDatabase::PlainDatabase(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        fail(db_, "open");
}

PlainDatabase::~PlainDatabase() {
    // If statements are still open, this variant postpones the actual closing until the last is
    // finalized.
    sqlite3_close_v2(db_);
}

} // namespace bench
