/*
 * Runs a script to set up a primary and its standby, and keeps the path of the environment file
 * that the script's start prints. That path names the cluster in every later command, up to the
 * stop in the destructor. start() must succeed before the rest is used: it also fills the primary
 * and joins both servers into one configuration of comma-separated lists, which server() takes
 * apart again.
 */
#include "StandbyCluster.h"

#include "TestCluster.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace {

// scripts/postgres-test-server.sh with its arguments; its output, or nothing when it failed.
std::optional<QString> testServer(const QStringList& arguments,
                                  const QProcessEnvironment& environment) {
    QProcess script;
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral(QUENDAL_TEST_SERVER_SCRIPT), arguments);
    // The exit code means something only after a normal exit, so the exit status is looked at
    // first.
    if (!script.waitForFinished(60'000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0) {
        ADD_FAILURE() << "postgres-test-server.sh " << arguments.join(u' ').toStdString() << ": "
                      << script.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

} // namespace

StandbyCluster::~StandbyCluster() {
    if (!envFile_.isEmpty())
        testServer({QStringLiteral("stop"), envFile_}, environment_);
    if (sharedEnvFile_)
        qputenv("QUENDAL_PG_ENV_FILE", *sharedEnvFile_);
    else
        qunsetenv("QUENDAL_PG_ENV_FILE");
}

bool StandbyCluster::start(int assignments) {
    environment_ = QProcessEnvironment::systemEnvironment();
    // The script is to find free ports itself, so ports set for the caller must not reach it. Only
    // this copy loses them.
    environment_.remove(QStringLiteral("PGPORT"));
    environment_.remove(QStringLiteral("STANDBY_PGPORT"));
    const std::optional<QString> env = testServer({QStringLiteral("start")}, environment_);
    if (!env)
        return false;
    // Kept before anything else can fail, so that the destructor stops what already runs.
    envFile_ = *env;
    if (!run(QStringLiteral("standby")))
        return false;
    if (qEnvironmentVariableIsSet("QUENDAL_PG_ENV_FILE"))
        sharedEnvFile_ = qgetenv("QUENDAL_PG_ENV_FILE");
    // Has to precede the two calls below, which are to find this cluster and not the shared one.
    qputenv("QUENDAL_PG_ENV_FILE", envFile_.toUtf8());
    const std::optional<appserver::PostgresConfig> primary = testCluster();
    const QHash<QString, QString> variables = testClusterVariables();
    const QString standbyPort = variables.value(QStringLiteral("QUENDAL_PG_STANDBY_PORT"));
    if (!primary || standbyPort.isEmpty()) {
        ADD_FAILURE() << "the cluster's environment file names no primary and standby";
        return false;
    }
    admin_ = variables.value(QStringLiteral("QUENDAL_PG_ADMIN"));
    adminPassword_ = variables.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD"));
    config_ = *primary;
    dropAllTables(writerOf(config_));
    db::createDemoDatabase(writerOf(config_), {2, assignments, 100, 20270102});
    // Done after the filling, which needs the primary alone. The lists pair up by position, so the
    // host is repeated: ports 5433 and 5434 on localhost give "localhost,localhost" and
    // "5433,5434".
    config_.host = config_.host + QLatin1Char(',') + config_.host;
    config_.port = config_.port + QLatin1Char(',') + standbyPort;
    return true;
}

bool StandbyCluster::run(const QString& command) {
    return testServer({command, envFile_}, environment_).has_value();
}

appserver::PostgresConfig StandbyCluster::server(int index) const {
    // The copy keeps the database and the logins; from "5433,5434", index 1 picks "5434".
    appserver::PostgresConfig one = config_;
    one.host = config_.host.section(QLatin1Char(','), index, index);
    one.port = config_.port.section(QLatin1Char(','), index, index);
    return one;
}

db::PostgresLogin StandbyCluster::adminOn(const appserver::PostgresConfig& server) const {
    // Takes a single server, from primary() or standby(): a list of ports would convert to 0.
    return {server.host, server.port.toInt(), server.database, admin_, adminPassword_};
}
