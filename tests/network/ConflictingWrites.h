// Test helper: clients that update the same few assignments at once. Each update reads a row and
// stores its CAS_CONT plus one, with the values it read as the original ones, so that every
// update that succeeds stores a value of its own and every other one is refused as a conflict.
#pragma once

#include <appserver/RemoteAppServer.h>

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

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
