// A bare SQLite connection and prepared statement for the baselines: the C API with nothing on top.
#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

class PlainStatement {
public:
    PlainStatement(sqlite3* db, const char* sql, int length = -1);
    ~PlainStatement();
    PlainStatement(const PlainStatement&) = delete;
    PlainStatement& operator=(const PlainStatement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    // True while there is a row; throws on failure.
    bool step();
    // Ends the run and with it the read transaction, so that the next run sees the database as
    // it is then; the bindings stay.
    void reset();

    // The column as text without trailing blanks (a CHAR column's value); null text for NULL.
    QString trimmedText(int column) const;
    QString text(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class PlainDatabase {
public:
    explicit PlainDatabase(const QString& path);
    ~PlainDatabase();
    PlainDatabase(const PlainDatabase&) = delete;
    PlainDatabase& operator=(const PlainDatabase&) = delete;

    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

} // namespace bench
