// A newly created SQLite file, used to build a database from scratch.
#pragma once

#include <QString>

struct sqlite3;

namespace db {

struct TableRows;

class SqliteFile {
public:
    // Creates the file; it must not exist yet.
    explicit SqliteFile(const QString& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const QString& sql);
    // Inserts every row through one prepared statement.
    void insert(const TableRows& table);

private:
    sqlite3* db_ = nullptr;
};

} // namespace db
