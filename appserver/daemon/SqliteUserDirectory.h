// The users of a SQLite database, in GN_USUAR and GN_USEMP, through a connection of their own.
#pragma once

#include "UserDirectory.h"

struct sqlite3;

namespace appserver::daemon {

class SqliteUserDirectory final : public UserDirectory {
public:
    // Opens an existing database file; throws Error(Database).
    explicit SqliteUserDirectory(const QString& path);
    ~SqliteUserDirectory() override;
    SqliteUserDirectory(const SqliteUserDirectory&) = delete;
    SqliteUserDirectory& operator=(const SqliteUserDirectory&) = delete;

    std::optional<UserRecord> find(const QString& code) override;
    bool save(const UserRecord& user) override;

private:
    void execute(const char* sql);

    sqlite3* db_ = nullptr;
};

} // namespace appserver::daemon
