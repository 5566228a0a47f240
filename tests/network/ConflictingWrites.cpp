/*
 * Runs several threads of clients that update CAS_CONT on shared rows, and checks afterwards that
 * the database agrees with what the clients were told. Two scenarios share the read helpers. In
 * the contended one, clients race for the same rows, and their tallies are merged and compared
 * with the rows as read afterwards. In the other, each client writes its own row around a command,
 * and shared atomic flags sort the acknowledgements into before and during. The check of the copy
 * then relies on the numbering scheme to tell which client wrote a value.
 */
#include "ConflictingWrites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

namespace {

const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
const QString kMain = QStringLiteral("DtsPRlEmtal");
const QString kCounter = QStringLiteral("CAS_CONT");
const QString kConflict = QStringLiteral("El registro fue modificado o eliminado por otro usuario. "
                                         "Vuelva a consultar los datos.");

// Reads with value() instead of indexing, so a row that isn't there gives a map with the column
// names and invalid values, which toInt() turns into 0, rather than an out-of-range access.
QVariantMap asMap(const appserver::ResultSet& result, qsizetype row) {
    QVariantMap map;
    for (qsizetype i = 0; i < result.columns.size(); ++i)
        map.insert(result.columns[i].name, result.rows.value(row).value(i));
    return map;
}

// Works through the rows in turn, beginning at the client's own number so that neighbours start
// apart: with 3 rows, client 2 visits rows 2, 0, 1, 2 and so on. `rows` must not be empty, since
// its size is the divisor.
WriteCounts runClient(const QList<QVariantMap>& rows, int client, int updates,
                      const Connect& connect) {
    WriteCounts counts;
    try {
        const auto server = connect(client);
        for (int update = 0; update < updates; ++update) {
            const int key = (client + update) % int(rows.size());
            const QVariantMap read = reread(*server, rows[key]);
            const int next = read.value(kCounter).toInt() + 1;
            try {
                server->apply(kServer, kMain,
                              {appserver::ChangeKind::Update, read, {{kCounter, next}}});
                // Reached only when apply() returned without throwing, so the list holds
                // acknowledged values alone.
                counts.stored[key].append(next);
            } catch (const appserver::Error& error) {
                // Both kind and text must match: a conflict worded differently counts as
                // unexpected and fails the check later.
                if (error.kind() == appserver::Error::Kind::Conflict &&
                    error.message() == kConflict)
                    ++counts.conflicts;
                else
                    counts.unexpected << error.message();
            }
        }
    } catch (const appserver::Error& error) {
        // A failure to connect or to read lands here and ends the client's run, leaving its
        // remaining updates untried.
        counts.unexpected << error.message();
    }
    return counts;
}

// The value that client `client` stores on its n-th update: no two updates store the same.
int valueOf(int client, int n) {
    // Gives each client a band of a million: client 0 stores 1000001, 1000002 and so on, client 2
    // stores 3000001 onwards. Dividing by a million gives back client + 1, as long as n stays
    // below a million.
    return (client + 1) * 1'000'000 + n;
}

} // namespace

// Only the three key columns of `key` are used, so a whole row read earlier serves as the key.
QVariantMap reread(appserver::AppServer& server, const QVariantMap& key) {
    appserver::Params params;
    for (const char* column : {"COD_EMPR", "COD_EMPL", "COD_PREN"})
        params.append({QString::fromLatin1(column), key.value(QString::fromLatin1(column))});
    return asMap(server.open(kServer, kMain,
                             QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = :COD_EMPR "
                                            "AND COD_EMPL = :COD_EMPL AND COD_PREN = :COD_PREN"),
                             params),
                 0);
}

QList<QVariantMap> contestedRows(appserver::AppServer& server, int keys) {
    const appserver::ResultSet result =
        server.open(kServer, kMain,
                    QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 "
                                   "ORDER BY COD_EMPL, COD_PREN LIMIT %1")
                        .arg(keys),
                    {});
    QList<QVariantMap> rows;
    for (qsizetype row = 0; row < result.rows.size(); ++row)
        rows << asMap(result, row);
    // A shortage is reported but the shorter list is still returned; callers that index by client
    // need a row for each.
    EXPECT_EQ(rows.size(), keys);
    return rows;
}

WriteCounts updateConcurrently(const QList<QVariantMap>& rows, int clients, int updates,
                               const Connect& connect) {
    // Sized before the threads start: each one assigns only its own element, so no lock is needed.
    std::vector<WriteCounts> perClient(std::size_t(clients), WriteCounts{});
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client)
        threads.emplace_back([&, client] {
            perClient[std::size_t(client)] = runClient(rows, client, updates, connect);
        });
    for (std::thread& thread : threads)
        thread.join();
    WriteCounts total;
    for (const WriteCounts& counts : perClient) {
        // Appends client after client, so the values of a key end up out of order; the check sorts
        // them.
        for (auto it = counts.stored.begin(); it != counts.stored.end(); ++it)
            total.stored[it.key()] += it.value();
        total.conflicts += counts.conflicts;
        total.unexpected += counts.unexpected;
    }
    return total;
}

void expectNothingLostOrDoubled(appserver::AppServer& server, const QList<QVariantMap>& before,
                                const WriteCounts& counts, qint64 attempts) {
    EXPECT_TRUE(counts.unexpected.isEmpty())
        << counts.unexpected.size()
        << " unexpected failures, the first: " << counts.unexpected.value(0).toStdString();
    qint64 successes = 0;
    for (qsizetype key = 0; key < before.size(); ++key) {
        SCOPED_TRACE(key);
        // A key without successes gives an empty list, and its row must then still hold its
        // initial value.
        QList<int> stored = counts.stored.value(int(key));
        std::sort(stored.begin(), stored.end());
        successes += stored.size();
        // Successive successes on one row store its value plus one, two, three, ...
        QList<int> expected(stored.size());
        // From an initial 4, three successes must have stored exactly 5, 6, 7. Two clients that
        // both built on 4 would give 5, 5, 6 and fail.
        std::iota(expected.begin(), expected.end(), before[key].value(kCounter).toInt() + 1);
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(reread(server, before[key]).value(kCounter).toInt(),
                  before[key].value(kCounter).toInt() + stored.size());
    }
    // Each attempt must end as a success, a conflict or an unexpected failure, so none disappears
    // silently.
    EXPECT_EQ(successes + counts.conflicts + counts.unexpected.size(), attempts);
    // If every update were refused, the checks above could all hold; this one demands real
    // progress.
    EXPECT_GT(successes, 0);
}

// Needs at least `clients` rows, as each client takes rows[client] for itself and so meets no
// conflict from the others.
WritesAroundCommand writeWhile(const QList<QVariantMap>& rows, int clients, const Connect& connect,
                               const std::function<void()>& command) {
    WritesAroundCommand writes{std::vector<QList<int>>(std::size_t(clients)), 0, {}};
    std::vector<QString> failures(static_cast<std::size_t>(clients));
    std::atomic<bool> begun = false, ended = false, stop = false;
    std::atomic<int> acknowledged = 0, during = 0, writing = 0;
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client)
        threads.emplace_back([&, client] {
            try {
                const auto server = connect(client);
                // The bound on n keeps the values inside the client's band of a million.
                for (int n = 1; !stop && n < 100'000; ++n) {
                    const QVariantMap original = reread(*server, rows[client]);
                    server->apply(kServer, kMain,
                                  {appserver::ChangeKind::Update,
                                   original,
                                   {{kCounter, valueOf(client, n)}}});
                    // Tested after apply() has returned, so a value listed here was certainly
                    // acknowledged before the command. One acknowledged just as the flag changes
                    // is left out of the list, which loosens the check but never makes it wrong.
                    if (!begun) {
                        writes.beforeCommand[std::size_t(client)] << valueOf(client, n);
                        // True once per client, so `writing` counts clients rather than updates.
                        if (n == 3)
                            ++writing;
                    } else if (!ended)
                        ++during;
                    ++acknowledged;
                }
            } catch (const appserver::Error& error) {
                failures[std::size_t(client)] = error.message();
            }
        });
    while (writing < clients) // every client has had a few changes acknowledged
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    begun = true;
    command();
    ended = true;
    // The total is taken after the command ends; waiting for it to grow shows that writes still go
    // through afterwards. The growth is counted over all clients together, not one by one.
    const int afterCommand = acknowledged;
    while (acknowledged < afterCommand + clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    // The lists and failure messages are plain data written by the threads, so they are read only
    // after joining.
    for (std::thread& thread : threads)
        thread.join();
    writes.duringCommand = during;
    for (const QString& failure : failures)
        if (!failure.isEmpty())
            writes.failures << failure;
    return writes;
}

void expectAcknowledgedInCopy(const WritesAroundCommand& writes, const CopyNumbers& numbers) {
    EXPECT_TRUE(writes.failures.isEmpty()) << writes.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(writes.duringCommand, 0); // the clients did write while the copy was taken
    // valueOf(0, 0) is 1000000, the bottom of the lowest band, which filters out rows holding
    // smaller counters.
    const QList<qint64> stored = numbers(
        QStringLiteral("SELECT CAS_CONT FROM RL_EMTAL WHERE CAS_CONT >= %1").arg(valueOf(0, 0)));
    const QList<qint64> history =
        numbers(QStringLiteral("SELECT HIS_NUEV FROM GN_HISTO WHERE HIS_TABL = 'RL_EMTAL' AND "
                               "HIS_COLU = 'CAS_CONT' AND HIS_OPER = 'U'"));
    for (int client = 0; client < int(writes.beforeCommand.size()); ++client) {
        SCOPED_TRACE(client);
        const QList<int>& acked = writes.beforeCommand[std::size_t(client)];
        // Stops here on an empty list, because last() below needs an element.
        ASSERT_FALSE(acked.isEmpty());
        // The row holds the client's last acknowledged value or a later one of its own.
        const auto own = std::find_if(stored.begin(), stored.end(), [&](qint64 value) {
            // Integer division finds the writer: 3000012 gives 3, which is client 2.
            return value / 1'000'000 == client + 1;
        });
        ASSERT_NE(own, stored.end()) << stored.size() << " rows hold values of the clients";
        // Values grow with n, so the last acknowledged is the largest. The copy may also include a
        // later update made while the command ran, hence not equality.
        EXPECT_GE(*own, acked.last());
        for (const int value : acked)
            EXPECT_TRUE(history.contains(value)) << value << " is missing from the history";
    }
}
