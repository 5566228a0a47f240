// quendal-appserver: serves one database's application server over the network, creates it
// with init, copies, restores or upgrades it, or manages its users (--add-user, --list-users,
// ...).
#include "administration/DatabaseTasks.h"
#include "administration/InitDatabase.h"
#include "administration/UserCommands.h"
#include "configuration/Config.h"
#include "configuration/ServedDatabase.h"
#include "network/Daemon.h"
#include "network/DaemonLog.h"
#include "network/Dispatcher.h"
#include "network/LogWriter.h"
#include "network/RequestMemory.h"
#include "network/SignalWatcher.h"

#include <appserver/LocalTimeZone.h>
#include <appserver/WallClock.h>

#include <QCoreApplication>
#include <QDebug>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

using namespace appserver::daemon;

namespace {

// Every connection holds a descriptor: the daemon may open as many as the system lets it.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        // A process may raise its soft limit up to the hard one without privileges. If either call
        // fails, the daemon goes on with the limit it has.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Large blocks, such as a request's values, go back to the system when freed, rather than stay
// with the allocator of the thread that freed them: with many threads, what they kept would
// add up to hundreds of megabytes.
void returnLargeBlocks() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

// SIGHUP: the log file again, after rotation, and the certificate and key, after renewal.
void reload(const DaemonConfig& config, Daemon& daemon) {
    if (!config.logFile.isEmpty()) {
        const QString failure = redirectLog(config.logFile);
        if (!failure.isEmpty())
            qCritical().noquote() << "No se pudo volver a abrir el registro" << config.logFile
                                  << ":" << failure;
    }
    daemon.reloadCertificate();
}

int serve(const DaemonConfig& config) {
    if (!config.logFile.isEmpty()) {
        const QString failure = redirectLog(config.logFile);
        if (!failure.isEmpty())
            throw ConfigError(QStringLiteral("No se puede abrir el registro %1: %2")
                                  .arg(config.logFile, failure));
    }
    raiseDescriptorLimit();
    returnLargeBlocks();
    requestMemory::install();
    Dispatcher dispatcher(config);
    SignalWatcher signalWatcher;
    Daemon daemon(config, dispatcher);
    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &daemon, &Daemon::stop);
    QObject::connect(&signalWatcher, &SignalWatcher::reloadRequested, &daemon,
                     [&config, &daemon] { reload(config, daemon); });
    QObject::connect(&daemon, &Daemon::stopped, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    daemon.start();
    if (const QString durability = describeDurability(config.database); !durability.isEmpty())
        qCInfo(serviceLog).noquote() << durability;
    qCInfo(serviceLog).noquote() << "quendal-appserver escuchando en" << daemon.address()
                                 << (config.insecureTcp ? "(tcp sin cifrar)" : "(tls)") << "con"
                                 << describe(config.database) << "," << dispatcher.workers()
                                 << "trabajadores," << dispatcher.signOnWorkers()
                                 << "para iniciar sesión y" << dispatcher.cursors()
                                 << "resultados por partes a la vez";
    const int code = QCoreApplication::exec();
    qCInfo(serviceLog).noquote() << "quendal-appserver detenido";
    return code;
}

} // namespace

int main(int argc, char** argv) {
    appserver::nameLocalTimeZone();
    // The daemon only passes the database's date-times on: it holds them without a zone.
    appserver::wallclock::holdWithoutZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quendal-appserver"));
    writeLogToStandardError();
    try {
        const Command command = parseCommand(QCoreApplication::arguments());
        if (command.initDatabase) {
            initDatabase(command.config.database, *command.initDatabase);
            return 0;
        }
        if (command.task) {
            runDatabaseTask(command.config.database, *command.task);
            return 0;
        }
        if (command.users) {
            runUserCommand(*openUsers(command.config.database), *command.users);
            return 0;
        }
        return serve(command.config);
    } catch (const ConfigError& error) {
        std::fprintf(stderr, "quendal-appserver: %s\n", error.what());
        return 2;
    } catch (const appserver::Error& error) {
        std::fprintf(stderr, "quendal-appserver: %s\n", qPrintable(error.message()));
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quendal-appserver: %s\n", error.what());
        return 1;
    }
}
