// The users of a PostgreSQL database, in GN_USUAR and GN_USEMP, through a connection of the
// writer's own: only the tables' owner may read the password hashes.
#pragma once

#include "sign-on/SqlUserDirectory.h"

#include <appserver/PostgresServer.h>

#include "pq/Connect.h"

#include <memory>

namespace appserver::daemon {

class PostgresUserDirectory final : public SqlUserDirectory {
public:
    // Connects as the configuration's writer; throws Error(Database).
    explicit PostgresUserDirectory(const PostgresConfig& config);

protected:
    QList<QStringList> rows(const char* sql, const QVariantList& values) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;

private:
    void execute(const char* sql);
    void reconnectIfLost();
    [[noreturn]] void fail() const;

    pq::Connection connection_;
    bool inTransaction_ = false; // a lost session is then not replaced: its changes are gone
};

} // namespace appserver::daemon
