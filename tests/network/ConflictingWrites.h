// Test helpers: clients that update assignments at once. Contending clients update the same few
// rows: each update reads a row and stores its CAS_CONT plus one, with the values it read as the
// original ones, so that every update that succeeds stores a value of its own and every other one
// is refused as a conflict. Clients writing while a command runs each update a row of their own.
#pragma once

#include <appserver/RemoteAppServer.h>

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct WriteCounts {
    QHash<int, QList<int>> stored; // by key: the CAS_CONT that each successful update stored
    qint64 conflicts = 0;          // updates refused with the conflict message
    QStringList unexpected;        // any other failure, with its message
};

using Connect = std::function<std::unique_ptr<appserver::RemoteAppServer>(int client)>;

// The first `keys` assignments of company 1 and their CAS_CONT (null read as 0).
QList<QVariantMap> contestedRows(appserver::AppServer& server, int keys);

// The assignment with the key of `key`, as `server` reads it now.
QVariantMap reread(appserver::AppServer& server, const QVariantMap& key);

// Runs `clients` clients at once, each connected by `connect` and trying `updates` updates
// spread over the rows.
WriteCounts updateConcurrently(const QList<QVariantMap>& rows, int clients, int updates,
                               const Connect& connect);

// Every update that succeeded shows in the rows as `server` reads them now: each row's
// CAS_CONT went up by one per success, and no two successes stored the same value.
void expectNothingLostOrDoubled(appserver::AppServer& server, const QList<QVariantMap>& before,
                                const WriteCounts& counts, qint64 attempts);

// What clients that each update a row of their own saw while a command ran.
struct WritesAroundCommand {
    std::vector<QList<int>> beforeCommand; // by client: the values acknowledged before it began
    int duringCommand = 0;                 // updates acknowledged while it ran
    QStringList failures;
};

// Runs `clients` clients, each connected by `connect` and updating the CAS_CONT of rows[client]
// again and again with values that no other update stores. Once every client has had a few
// updates acknowledged it runs `command`; the clients stop once they have had as many more
// acknowledged as there are clients.
WritesAroundCommand writeWhile(const QList<QVariantMap>& rows, int clients, const Connect& connect,
                               const std::function<void()>& command);

// The first column of a statement on a copy, as numbers.
using CopyNumbers = std::function<QList<qint64>(const QString& sql)>;

// Expects that the clients wrote without failing, also while the command ran, and that the copy
// the command made holds every change acknowledged before it began: each client's row holds its
// last such value or a later one of its own, and the history every one of them.
void expectAcknowledgedInCopy(const WritesAroundCommand& writes, const CopyNumbers& numbers);
