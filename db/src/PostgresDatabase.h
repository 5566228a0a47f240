// A connection to a PostgreSQL database that a new schema and its data are written into.
#pragma once

#include "db/DemoData.h"

#include <memory>

struct pg_conn;

namespace db {

struct TableRows;

class PostgresDatabase {
public:
    // Throws std::runtime_error when the connection fails.
    explicit PostgresDatabase(const PostgresLogin& login);
    ~PostgresDatabase();
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    // Statements of our own, several at a time.
    void exec(const QString& sql);
    // Copies every row in with COPY, the engine's bulk load.
    void copy(const TableRows& table);

private:
    struct Closer {
        void operator()(pg_conn* connection) const;
    };
    [[noreturn]] void fail(const QString& what) const;

    std::unique_ptr<pg_conn, Closer> connection_;
};

} // namespace db
