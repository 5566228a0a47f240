// A connection to a PostgreSQL database that a new schema and its data are written into.
#pragma once

#include "db/DemoData.h"

#include "pq/Connect.h"

#include <memory>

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
    // The first column of every row of `sql`, as text (empty for NULL).
    QStringList column(const QString& sql);
    // `name` quoted as an identifier.
    QString identifier(const QString& name) const;
    // Copies every row in with COPY, the engine's bulk load.
    void copy(const TableRows& table);

private:
    [[noreturn]] void fail(const QString& what) const;

    pq::Connection connection_;
};

} // namespace db
