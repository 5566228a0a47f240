// The PostgreSQL back end: a writer's connection for the server's own statements, a reader's
// connection, whose role may only SELECT and meets row-level security, for client statements
// (on the primary, or on a standby when its login prefers one), and a second writer's connection
// that tells the policies whom the reader serves.
#pragma once

#include "Backend.h"
#include "PostgresConnection.h"
#include "PostgresCursors.h"
#include "PostgresRowSecurity.h"

namespace appserver {

class PostgresBackend final : public Backend {
public:
    // Connects both roles; throws Error when a connection fails or when the reader's role may
    // change any table, since its grants are what keeps client statements from writing.
    PostgresBackend(const postgres::Login& writer, const postgres::Login& reader);

    ResultSet query(const QString& sql, const Params& params) override;
    qint64 execute(const QString& sql, const Params& params) override;
    ResultSet queryReadOnly(const Identity& who, const QString& sql, const Params& params) override;
    BatchedResult queryReadOnlyBatched(const Identity& who, const QString& sql,
                                       const Params& params, int firstRows) override;
    void setStatementTimeout(std::chrono::milliseconds timeout) override;
    void setResultLimit(qint64 bytes) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    QStringList tableNames() override;
    QString sameValue(const Column& column, const QString& parameter) const override;

private:
    void requireReadOnlyRole();
    void requireHiddenPasswords();

    postgres::Connection writer_;
    postgres::Connection reader_;
    postgres::Connection sessions_; // writes the reader's entry outside the writer's transactions
    postgres::RowSecurity rowSecurity_;
    std::shared_ptr<postgres::CursorConnections> cursors_;
    bool readersOnStandby_;
};

} // namespace appserver
