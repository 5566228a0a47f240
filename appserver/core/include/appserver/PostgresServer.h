// The application server on a PostgreSQL database, reached with two roles.
#pragma once

#include <appserver/BoundedAppServer.h>

#include <chrono>
#include <memory>

namespace appserver {

// Where the database is and who the server is there. The writer runs the server's own
// statements (changes through main-table providers, notes); the reader runs every statement that
// may come from a client and must hold nothing but SELECT grants. Passwords are never logged.
struct PostgresConfig {
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database;
    QString writer;
    QString writerPassword;
    QString reader;
    QString readerPassword;
    // How long a client's statement may run before the engine cancels it with Error(Timeout).
    std::chrono::milliseconds statementTimeout{std::chrono::seconds(10)};
};

// Connects both roles. Throws Error(Database) when a connection fails, or when the reader's role
// could change a table or is a superuser. Requests are served one at a time, each on the
// server's own two connections: servers for parallel requests are made one per thread. signOn
// trusts its caller, as the in-process server does: whoever serves the network checks users
// first.
std::unique_ptr<BoundedAppServer> makePostgresServer(const PostgresConfig& config);

} // namespace appserver
