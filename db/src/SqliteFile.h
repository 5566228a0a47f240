// A newly created SQLite file with bulk-insert helpers, used to build a database from scratch.
#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class SqliteFile {
public:
    // Creates the file; it must not exist yet.
    explicit SqliteFile(const QString& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const QString& sql);

    // One prepared INSERT (or any statement) run once per row with positional values.
    class Statement {
    public:
        Statement(sqlite3* db, const QString& sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        template <typename... Values> void run(const Values&... values) {
            int index = 0;
            (bind(++index, values), ...);
            step();
        }

    private:
        template <std::integral T> void bind(int index, T value) {
            bindInteger(index, static_cast<qint64>(value));
        }
        void bind(int index, double value);
        void bind(int index, const QString& value);
        void bind(int index, const QByteArray& value);
        void bind(int index, const std::optional<QString>& value);
        void bindInteger(int index, qint64 value);
        void step();

        sqlite3* db_;
        sqlite3_stmt* stmt_ = nullptr;
    };

    Statement prepare(const QString& sql) { return Statement(db_, sql); }

private:
    sqlite3* db_ = nullptr;
};

} // namespace db
