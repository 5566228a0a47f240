// bench_daemon: quendal-appserver on SQLite and, when scripts/postgres-test-server.sh has started
// the test cluster (QUENDAL_PG_ENV_FILE), on PostgreSQL:
// - one SELECT by key through the daemon, tcp and TLS, against a libpq prepared statement to the
//   same PostgreSQL (goal <= 1.5) and, for the SQLite back end, a bare TCP ping-pong of messages
//   as large as the daemon's request and reply (<= 1.5);
// - read throughput with 1, 4, 16 and 64 clients, in rounds (goal: 16 clients >= 12 times one
//   client on a machine with 8 or more cores, the median of the rounds);
// - a victim's SELECT 1, median and p99, while another client runs a statement to its deadline,
//   against the same on an idle daemon (goal: p99 <= 2 times);
// - a million rows opened in batches through the daemon, against the embedded server on the
//   same database: the first rows, and every row (goal <= 1.3);
// - on PostgreSQL, against libpq through pgbouncer in session mode to the same server (the
//   benchmark starts its own): a row by key (goal <= 1.0), 100 rows (<= 1.2) and a 1-row update
//   of the main table (<= 1.1), both sides doing the same statements.
// Arguments name the parts to run (statement, throughput, victim, batches, pooler); none runs
// them all.
// Exits 1 when a result is wrong, 2 when the databases cannot be served.
#include "Baselines.h"
#include "Clients.h"
#include "Measure.h"
#include "PooledPeer.h"
#include "ServedDatabases.h"

#include <appserver/protocol/Frames.h>
#include <appserver/protocol/Messages.h>
#include <appserver/protocol/Types.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Blocks of calls, ours alternating with the baseline's, each after a pause. After a reply the
// daemon keeps looking at the session's socket for a while, and PostgreSQL's server process
// lingers too; without the pause, that activity keeps a processor awake for the other side's
// calls, which then skip waking one: tens of microseconds on a virtual machine.
constexpr int kCalls = 100;
constexpr int kRepetitions = 60;
constexpr auto kSettle = std::chrono::milliseconds(2);

const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
constexpr int kCompany = 1;
const QString kByKey =
    QStringLiteral("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR FROM GN_EMPRE WHERE COD_EMPR = :COD_EMPR");
const appserver::Params kKey{{QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(kCompany))}};

bool wrong = false;

// Milliseconds per call of `block`, which makes kCalls calls, started after the pause.
template <class Block> double perCall(Block&& block) {
    std::this_thread::sleep_for(kSettle);
    return bench::elapsedMs(block) / kCalls;
}

appserver::ResultSet readByKey(appserver::AppServer& server) {
    return server.open(kServer, QStringLiteral("DtsPGeneral"), kByKey, kKey);
}

void throughDaemon(appserver::AppServer& server) {
    for (int i = 0; i < kCalls; ++i) {
        const appserver::ResultSet result = readByKey(server);
        wrong = wrong || result.rows.size() != 1 || result.rows[0].value(0).toInt() != kCompany;
    }
}

// The larger of the frames of the request and of its reply, which the ping-pong sends each way.
int exchangedBytes(appserver::AppServer& server) {
    namespace protocol = appserver::protocol;
    const QByteArray request = protocol::encode(
        protocol::Request{1, protocol::Operation::Open, std::chrono::seconds(30),
                          protocol::encode(protocol::OpenArguments{
                              kServer, QStringLiteral("DtsPGeneral"), kByKey, kKey})});
    const QByteArray reply =
        protocol::encode(protocol::Reply{1, protocol::encode(readByKey(server)), std::nullopt});
    return int(protocol::frameHeaderSize + std::max(request.size(), reply.size()));
}

void oneStatement(const Served& served, std::optional<PreparedSelect>& libpq) {
    for (const bool tls : {false, true}) {
        const auto server = ServedDatabases::signedOn(tls ? served.tlsPort : served.tcpPort, tls);
        const std::string what = served.backEnd.toStdString() + " back end, " +
                                 (tls ? "tls" : "tcp") + ": a SELECT by key";
        const auto ours = [&] { return perCall([&] { throughDaemon(*server); }); };
        if (libpq)
            bench::report(
                what, "libpq prepared statement",
                bench::compare(
                    kRepetitions, ours,
                    [&] { return perCall([&] { wrong = !libpq->run(kCalls) || wrong; }); }),
                1.5);
        if (served.backEnd == QLatin1String("sqlite") && !tls) {
            PingPong pingPong(exchangedBytes(*server));
            const auto pingPongs = [&] {
                return perCall([&] { wrong = !pingPong.run(kCalls) || wrong; });
            };
            bench::report(what, "bare TCP ping-pong", bench::compare(kRepetitions, ours, pingPongs),
                          1.5);
            // What the statement itself costs, which no wire can save.
            const std::shared_ptr<appserver::AppServer> direct = served.direct();
            const bench::Timing embedded = bench::compare(
                kRepetitions, [&] { return perCall([&] { throughDaemon(*direct); }); }, pingPongs);
            std::printf("%s: the embedded server alone %.3f ms, bare TCP ping-pong %.3f ms\n",
                        what.c_str(), embedded.oursMs, embedded.baselineMs);
        }
    }
}

// The load of the machine, as the kernel averages it over the last minute.
double loadAverage() {
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    return loadavg.open(QIODevice::ReadOnly) ? loadavg.readLine().split(' ').value(0).toDouble()
                                             : -1;
}

// Rounds of steps of 1, 4, 16 and 64 clients, each step's rate against the one client of its own
// round, so that what else the machine runs weighs on both alike; the medians of the rounds are
// the figures. Each step also shows the processors' time per read: with every core busy, the
// clients and the daemon share the machine, and the rate can be no higher than the idle cores
// allow.
void throughput(const Served& served) {
    constexpr int kRounds = 5;
    const std::vector<int> steps{1, 4, 16, 64};
    std::vector<std::vector<double>> ratios(steps.size()), rates(steps.size()),
        daemonUs(steps.size()), clientUs(steps.size()), idle(steps.size()), ceilings(steps.size());
    for (int round = 1; round <= kRounds; ++round) {
        std::printf("%s back end, round %d, load average %.1f:", qPrintable(served.backEnd), round,
                    loadAverage());
        double one = -1;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Throughput measured = readsPerSecond(served.tcpPort, served.tcpPid, steps[i],
                                                       std::chrono::milliseconds(1500));
            wrong = wrong || measured.readsPerSecond < 0;
            if (i == 0)
                one = measured.readsPerSecond;
            rates[i].push_back(measured.readsPerSecond);
            ratios[i].push_back(measured.readsPerSecond / one);
            daemonUs[i].push_back(measured.daemonCpuUs);
            clientUs[i].push_back(measured.clientCpuUs);
            idle[i].push_back(measured.idleCores);
            // The rate the processors allowed: the cores the step used and those it left idle,
            // over the processors' time of a read.
            const double cpuPerRead = (measured.daemonCpuUs + measured.clientCpuUs) / 1e6;
            const double cores = measured.readsPerSecond * cpuPerRead + measured.idleCores;
            ceilings[i].push_back(cores / cpuPerRead / one);
            std::printf(" %d clients %.0f reads/s (%.2fx, %.1f cores idle);", steps[i],
                        measured.readsPerSecond, measured.readsPerSecond / one, measured.idleCores);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double ratio = bench::median(ratios[i]);
        const bool goal = steps[i] == 16;
        const bool missed = goal && QThread::idealThreadCount() >= 8 && ratio < 12;
        std::printf("%s back end: %d clients, median of %d rounds %.0f reads/s, %.2f times one "
                    "client%s%s; per read %.1f us of the daemon's processors, %.1f us of the "
                    "clients'; %.1f cores idle; the cores the daemon and its clients had allowed "
                    "at most %.1f times\n",
                    qPrintable(served.backEnd), steps[i], kRounds, bench::median(rates[i]), ratio,
                    goal ? " (goal >= 12 with 8 or more cores)" : "", missed ? " GOAL MISSED" : "",
                    bench::median(daemonUs[i]), bench::median(clientUs[i]), bench::median(idle[i]),
                    bench::median(ceilings[i]));
    }
    std::fflush(stdout);
}

void victim(const Served& served) {
    const QString slow = served.backEnd == QLatin1String("sqlite")
                             ? QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL "
                                              "SELECT X + 1 FROM C) SELECT COUNT(*) FROM C")
                             : QStringLiteral("SELECT pg_sleep(60)");
    const Latency idle = victimLatency(served.tcpPort, 1000);
    const Latency busy = victimLatency(served.tcpPort, 1000, slow);
    wrong = wrong || idle.p99Ms < 0 || busy.p99Ms < 0;
    const double ratio = busy.p99Ms / idle.p99Ms;
    std::printf("%s back end: victim's SELECT 1 beside a statement running to its deadline: "
                "median %.3f ms, p99 %.3f ms; idle daemon: median %.3f ms, p99 %.3f ms; p99 "
                "ratio %.2f (goal <= 2.0)%s\n",
                qPrintable(served.backEnd), busy.medianMs, busy.p99Ms, idle.medianMs, idle.p99Ms,
                ratio, ratio <= 2.0 ? "" : " GOAL MISSED");
    std::fflush(stdout);
}

// What the window does with a large table: the first rows, then the rest in large batches.
struct Opening {
    double firstMs = 0;
    double allMs = 0;
    qsizetype rows = 0;
};

Opening openInBatches(appserver::AppServer& server) {
    constexpr int million = 1'000'000;
    const QString rows = QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 "
                                        "FROM C WHERE X < %1) SELECT X, 'fila ' || X AS T FROM C")
                             .arg(million);
    Opening opening;
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    appserver::BatchedResult result =
        server.openBatched(kServer, QStringLiteral("DtsPGeneral"), rows, {}, 256);
    opening.firstMs = since();
    opening.rows = result.first.rows.size();
    while (result.rest) {
        const qsizetype read = result.rest->next(65536).size();
        if (read == 0)
            break;
        opening.rows += read;
    }
    opening.allMs = since();
    wrong = wrong || opening.rows != million;
    return opening;
}

void batches(const Served& served) {
    const auto remote = ServedDatabases::signedOn(served.tcpPort, false);
    const std::shared_ptr<appserver::AppServer> direct = served.direct();
    openInBatches(*remote); // warm-up
    const Opening ours = openInBatches(*remote);
    const Opening embedded = openInBatches(*direct);
    const double ratio = ours.allMs / embedded.allMs;
    std::printf(
        "%s back end, tcp: %lld rows in batches through the daemon: first rows %.1f ms, "
        "every row %.0f ms; embedded server: %.1f ms, %.0f ms; ratio %.2f (goal <= 1.3)%s\n",
        qPrintable(served.backEnd), qlonglong(ours.rows), ours.firstMs, ours.allMs,
        embedded.firstMs, embedded.allMs, ratio, ratio <= 1.3 ? "" : " GOAL MISSED");
    std::fflush(stdout);
}

appserver::Params keyParams(const AssignmentKey& key) {
    return {{QStringLiteral("E"), key.company.toInt()},
            {QStringLiteral("C"), key.employee.toDouble()},
            {QStringLiteral("P"), key.garment.toDouble()}};
}

QVariantMap asMap(const appserver::ResultSet& result) {
    QVariantMap map;
    for (qsizetype i = 0; i < result.columns.size(); ++i)
        map.insert(result.columns[i].name, result.rows.value(0).value(i));
    return map;
}

// The daemon on PostgreSQL over tcp against libpq through the pooler, one block of calls each.
void pooledPeer(const Served& served, const appserver::PostgresConfig& cluster) {
    pooled::addHundredApplicants(cluster);
    const Pooler pooler(cluster);
    PooledPeer peer(pooler, cluster);
    const auto server = ServedDatabases::signedOn(served.tcpPort, false);
    const QString general = QStringLiteral("DtsPGeneral");
    const appserver::ResultSet first =
        server->open(kServer, general,
                     QStringLiteral("SELECT COD_EMPR, COD_EMPL, COD_PREN FROM RL_EMTAL WHERE "
                                    "COD_EMPR = 1 ORDER BY COD_EMPL, COD_PREN LIMIT 2"),
                     {});
    std::vector<AssignmentKey> keys;
    for (const appserver::Row& row : first.rows)
        keys.push_back({row.value(0).toByteArray(),
                        QByteArray::number(row.value(1).toDouble(), 'f', 0),
                        QByteArray::number(row.value(2).toDouble(), 'f', 0)});
    if (keys.size() != 2) {
        wrong = true;
        return;
    }
    const std::string what = "postgres back end, tcp: ";
    const std::string peerName = "libpq through pgbouncer (session mode)";
    const auto reads = [&](const char* sql, const appserver::Params& params, qsizetype rows) {
        for (int i = 0; i < kCalls; ++i)
            wrong = server->open(kServer, general, QString::fromLatin1(sql), params).rows.size() !=
                        rows ||
                    wrong;
    };
    bench::report(
        what + "one SELECT by key", peerName,
        bench::compare(
            kRepetitions,
            [&] { return perCall([&] { reads(pooled::byKey, keyParams(keys[0]), 1); }); },
            [&] { return perCall([&] { wrong = !peer.lookUp(keys[0], kCalls) || wrong; }); }),
        1.0);
    bench::report(
        what + "100 rows", peerName,
        bench::compare(
            kRepetitions,
            [&] {
                return perCall([&] { reads(pooled::hundred, {{QStringLiteral("E"), 1}}, 100); });
            },
            [&] { return perCall([&] { wrong = !peer.readHundred(kCalls) || wrong; }); }),
        1.2);
    // Each side updates a row of its own: the daemon's client holds the row as last stored.
    const QString main = QStringLiteral("DtsPRlEmtal");
    QVariantMap stored =
        asMap(server->open(kServer, main, QString::fromLatin1(pooled::byKey), keyParams(keys[0])));
    int counter = 0, peerCounter = 0;
    bench::report(
        what + "a 1-row update", peerName,
        bench::compare(
            kRepetitions,
            [&] {
                return perCall([&] {
                    for (int i = 0; i < kCalls; ++i)
                        stored = server->apply(kServer, main,
                                               {appserver::ChangeKind::Update,
                                                stored,
                                                {{QStringLiteral("CAS_CONT"), ++counter}}});
                    wrong = stored.value(QStringLiteral("CAS_CONT")).toInt() != counter || wrong;
                });
            },
            [&] {
                return perCall([&] {
                    wrong = !peer.update(keys[1], peerCounter + 1, kCalls) || wrong;
                    peerCounter += kCalls;
                });
            }),
        1.1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], readerOption) == 0)
        return runReader(quint16(QByteArray(argv[2]).toUInt()),
                         std::chrono::milliseconds(QByteArray(argv[3]).toLongLong()),
                         QByteArray(argv[4]).toInt());
    std::optional<ServedDatabases> databases;
    try {
        databases.emplace();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_daemon: %s\n", error.what());
        return 2;
    }
    std::printf("bench_daemon on %d cores%s\n", QThread::idealThreadCount(),
                databases->cluster()
                    ? ""
                    : "; no PostgreSQL test cluster (QUENDAL_PG_ENV_FILE): the "
                      "libpq comparisons and the PostgreSQL back end are left out");
    std::optional<PreparedSelect> libpq;
    if (databases->cluster())
        libpq.emplace(*databases->cluster(), kCompany);
    // The parts named on the command line (statement, throughput, victim), or all of them.
    const QStringList chosen = app.arguments().mid(1);
    const auto runs = [&chosen](const char* part) {
        return chosen.isEmpty() || chosen.contains(QLatin1String(part));
    };
    for (const Served& served : databases->all())
        if (runs("statement"))
            oneStatement(served, libpq);
    for (const Served& served : databases->all())
        if (runs("throughput"))
            throughput(served);
    for (const Served& served : databases->all())
        if (runs("victim"))
            victim(served);
    for (const Served& served : databases->all())
        if (runs("batches"))
            batches(served);
    for (const Served& served : databases->all())
        if (runs("pooler") && served.backEnd == QLatin1String("postgres"))
            pooledPeer(served, *databases->cluster());
    if (wrong)
        std::printf("WRONG RESULTS\n");
    return wrong ? 1 : 0;
}
