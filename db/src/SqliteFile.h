// A SQLite file that a database is built in from scratch, or whose schema is brought up to date.
#pragma once

#include <QStringList>

struct sqlite3;

namespace db {

struct TableRows;

class SqliteFile {
public:
    enum class Open { New, Existing };
    // Creates the file, which must not exist yet, or opens one that must exist.
    explicit SqliteFile(const QString& path, Open open = Open::New);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const QString& sql);
    // The first column of every row of `sql`, as text (empty for NULL).
    QStringList column(const QString& sql);
    // Writes this database, as one read transaction sees it, over `target` through SQLite's
    // online backup: other connections go on writing meanwhile.
    void copyTo(SqliteFile& target);
    // Inserts every row through one prepared statement.
    void insert(const TableRows& table);

private:
    sqlite3* db_ = nullptr;
};

// Removes the database file `path` and the -wal and -shm files beside it, as a failure leaves
// them half made.
void removeSqliteFiles(const QString& path);

} // namespace db
