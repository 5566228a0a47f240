// A PostgreSQL primary with a synchronous streaming standby of a test's own, on ports that
// scripts/postgres-test-server.sh finds free, with the demo database of two companies; stopped
// and removed again with the test. While it runs, QUENDAL_PG_ENV_FILE names it.
#pragma once

#include <appserver/PostgresServer.h>
#include <db/DemoData.h>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class StandbyCluster {
public:
    StandbyCluster() = default;
    ~StandbyCluster();
    StandbyCluster(const StandbyCluster&) = delete;
    StandbyCluster& operator=(const StandbyCluster&) = delete;

    // Starts both servers and fills the primary with demo data of `assignments` rows; false,
    // with the failure added to the test, when something fails.
    bool start(int assignments);
    // postgres-test-server.sh COMMAND on this cluster: pause-standby, crash, promote, ...
    bool run(const QString& command);

    // Both servers, primary first, as the daemon takes them.
    const appserver::PostgresConfig& config() const { return config_; }
    // One of the servers alone.
    appserver::PostgresConfig primary() const { return server(0); }
    appserver::PostgresConfig standby() const { return server(1); }
    // The cluster's superuser on `server`'s test database.
    db::PostgresLogin adminOn(const appserver::PostgresConfig& server) const;

private:
    appserver::PostgresConfig server(int index) const;

    QProcessEnvironment environment_;
    std::optional<QByteArray> sharedEnvFile_; // the test cluster's, named again at the end
    QString envFile_;
    QString admin_;
    QString adminPassword_;
    appserver::PostgresConfig config_;
};
