// The users of a SQLite database, in GN_USUAR and GN_USEMP, through a connection of their own.
#pragma once

#include "sign-on/SqlUserDirectory.h"

struct sqlite3;

namespace appserver::daemon {

class SqliteUserDirectory final : public SqlUserDirectory {
public:
    // Opens an existing database file; throws Error(Database).
    explicit SqliteUserDirectory(const QString& path);
    ~SqliteUserDirectory() override;
    SqliteUserDirectory(const SqliteUserDirectory&) = delete;
    SqliteUserDirectory& operator=(const SqliteUserDirectory&) = delete;

protected:
    QList<QStringList> rows(const char* sql, const QVariantList& values) override;
    void begin() override { execute("BEGIN IMMEDIATE"); }
    void commit() override { execute("COMMIT"); }
    void rollback() noexcept override;

private:
    void execute(const char* sql);

    sqlite3* db_ = nullptr;
};

} // namespace appserver::daemon
