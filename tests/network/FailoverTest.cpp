// Two daemons on a primary with one synchronous standby: eight clients save while the primary
// stops at once and the standby is promoted. No change a client saw saved is lost, every other one
// is reported as not saved or as perhaps saved, and both daemons serve again on their own.
#include "DaemonRunner.h"
#include "PostgresFixture.h"
#include "StandbyCluster.h"

#include "pq/Connect.h"

#include <appserver/RemoteAppServer.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");
const QString kMain = QStringLiteral("DtsPRlEmtal");
const QString kGeneral = QStringLiteral("DtsPGeneral");
const QString kUser = QStringLiteral("CLIENTE");
const QString kPassword = QStringLiteral("Clave-Secreta-Ñ1");
const QString kNotStored = QStringLiteral("el cambio no se guardó");
const QString kPerhapsStored = QStringLiteral("puede que se haya guardado o no");
constexpr int kClients = 8;

// A new row of RL_EMTAL for company 1 and its key as the history writes it.
struct Assignment {
    int applicant;
    int garment;
    QString size;
    QString key() const { return QStringLiteral("1 | %1 | %2").arg(applicant).arg(garment); }
};

enum class Outcome { Saved, NotStored, PerhapsStored };

struct Attempt {
    Assignment assignment;
    Outcome outcome;
    Clock::time_point answered;
    int daemon;
    QString message;
};

class FailoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testCluster())
            GTEST_SKIP() << "no PostgreSQL test cluster (see scripts/postgres-test-server.sh)";
        ASSERT_TRUE(dir.isValid());
        // A cluster of the test's own, since it stops its primary.
        ASSERT_TRUE(cluster.start(4000));
        config = cluster.config();
        configPath = dir.filePath(QStringLiteral("quendal-appserver.conf"));
        writeDaemonConfig(configPath, config);
        const CommandResult added =
            runDaemonCommand({QStringLiteral("--config"), configPath, QStringLiteral("--add-user"),
                              kUser, QStringLiteral("--companies"), QStringLiteral("1")},
                             kPassword.toUtf8() + '\n');
        ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
    }

    // The new primary's login as the writer.
    db::PostgresLogin promotedWriter() const { return writerOf(cluster.standby()); }

    // Assignments that company 1 does not have yet, one size of each applicant's garment.
    QList<Assignment> freeAssignments() const {
        const auto rows = rawQuery(
            QStringLiteral("SELECT E.COD_EMPL, T.COD_PREN, min(rtrim(T.COD_TALL)) "
                           "FROM RL_EMPLE E, BI_PRTAL T WHERE E.COD_EMPR = 1 AND T.COD_EMPR = 1 "
                           "AND NOT EXISTS (SELECT 1 FROM RL_EMTAL R WHERE R.COD_EMPR = 1 AND "
                           "R.COD_EMPL = E.COD_EMPL AND R.COD_PREN = T.COD_PREN) "
                           "GROUP BY 1, 2 ORDER BY 1, 2"),
            writerOf(primaryOnly()));
        QList<Assignment> free;
        for (const QVariantList& row : rows)
            free.append({row[0].toInt(), row[1].toInt(), row[2].toString()});
        return free;
    }

    appserver::PostgresConfig primaryOnly() const { return cluster.primary(); }

    QTemporaryDir dir;
    StandbyCluster cluster;
    appserver::PostgresConfig config;
    QString configPath;
    DaemonProcess daemons[2];
};

// What a session of company 1 counts of RL_EMTAL through `daemon`: with one statement, and by
// reading every row in batches, on a cursor's connection of its own.
QStringList rowsSeenThrough(DaemonProcess& daemon) {
    appserver::RemoteAppServer remote(QStringLiteral("127.0.0.1"), daemon.port(),
                                      appserver::Channel::LoopbackTcp);
    remote.signOn({kUser, kPassword, 1});
    const QString counted =
        remote.open(kServer, kGeneral, QStringLiteral("SELECT count(*) AS N FROM RL_EMTAL"), {})
            .rows.value(0)
            .value(0)
            .toString();
    appserver::BatchedResult all =
        remote.openBatched(kServer, kMain, QStringLiteral("SELECT * FROM RL_EMTAL"), {}, 16);
    qsizetype read = all.first.rows.size();
    EXPECT_TRUE(all.rest) << "the rows came whole, without a cursor";
    while (all.rest) {
        const qsizetype more = all.rest->next(4096).size();
        if (more == 0)
            break;
        read += more;
    }
    return {counted, QString::number(read)};
}

// One client: saves new assignments, one after another, until told to stop; counts itself in
// `saving` once its first save is answered.
void save(quint16 port, int daemon, const QList<Assignment>& mine, const std::atomic<bool>& stop,
          std::atomic<int>& saving, std::vector<Attempt>& attempts) {
    appserver::RemoteAppServer remote(QStringLiteral("127.0.0.1"), port,
                                      appserver::Channel::LoopbackTcp);
    remote.setCallTimeout(std::chrono::seconds(30));
    remote.signOn({kUser, kPassword, 1});
    for (const Assignment& assignment : mine) {
        if (stop)
            return;
        const QVariantMap row{{QStringLiteral("ACT_USUA"), kUser},
                              {QStringLiteral("ACT_HORA"), QDateTime::currentDateTime()},
                              {QStringLiteral("ACT_ESTA"), QStringLiteral("A")},
                              {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))},
                              {QStringLiteral("COD_EMPL"), double(assignment.applicant)},
                              {QStringLiteral("COD_PREN"), double(assignment.garment)},
                              {QStringLiteral("COD_TALL"), assignment.size},
                              {QStringLiteral("CAS_CONT"), QVariant()}};
        try {
            remote.apply(kServer, kMain, {appserver::ChangeKind::Insert, {}, row});
            attempts.push_back({assignment, Outcome::Saved, Clock::now(), daemon, {}});
        } catch (const appserver::Error& error) {
            const Outcome outcome = error.message().contains(kPerhapsStored)
                                        ? Outcome::PerhapsStored
                                        : Outcome::NotStored;
            attempts.push_back({assignment, outcome, Clock::now(), daemon, error.message()});
        }
        if (attempts.size() == 1)
            ++saving;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

TEST_F(FailoverTest, NoSavedChangeIsLostWhenTheStandbyTakesOver) {
    // The first daemon reads on the primary, the second on the standby, which then takes the
    // primary's place under its readers.
    const QString readers[] = {QStringLiteral("primary"), QStringLiteral("prefer-standby")};
    for (int which = 0; which < 2; ++which) {
        DaemonProcess& daemon = daemons[which];
        // Workers enough that one user's four clients on each daemon, its fair part, run at once.
        ASSERT_TRUE(daemon.start({QStringLiteral("--config"), configPath, QStringLiteral("--port"),
                                  QStringLiteral("0"), QStringLiteral("--insecure-tcp"),
                                  QStringLiteral("--workers"), QStringLiteral("8"),
                                  QStringLiteral("--pg-readers"), readers[which]}))
            << daemon.output().toStdString();
        EXPECT_TRUE(daemon.output().contains(QStringLiteral("Confirmaciones síncronas")))
            << daemon.output().toStdString();
    }
    // Each daemon's reader and cursor connections open, on the primary or on the standby.
    const QString before =
        rawQuery(QStringLiteral("SELECT count(*) FROM RL_EMTAL WHERE COD_EMPR = 1"),
                 writerOf(primaryOnly()))
            .value(0)
            .value(0)
            .toString();
    for (DaemonProcess& daemon : daemons)
        EXPECT_EQ(rowsSeenThrough(daemon), (QStringList{before, before}));
    const QList<Assignment> free = freeAssignments();
    ASSERT_GE(free.size(), 4000);

    std::atomic<bool> stop = false;
    std::atomic<int> saving = 0;
    std::vector<std::vector<Attempt>> attempts(kClients);
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client) {
        QList<Assignment> mine;
        for (const Assignment& assignment : free)
            if (assignment.applicant % kClients == client)
                mine.append(assignment);
        const int daemon = client % 2;
        clients.emplace_back(save, daemons[daemon].port(), daemon, mine, std::cref(stop),
                             std::ref(saving), std::ref(attempts[std::size_t(client)]));
    }
    // Every client saving, signed on however slowly a loaded machine lets it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    for (int wait = 0; saving < kClients && wait < 300; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(saving, kClients) << "not every client saved within 30 s";
    // The primary stops while every client's save is under way. The first half's wait for the
    // applicants, which another session holds: their transactions are lost with the primary.
    // The others' wait, committed on the primary, for the standby, whose receiver is held:
    // none has been acknowledged, and the standby may or may not have them.
    const db::PostgresLogin primary = writerOf(primaryOnly());
    const pq::Connection holder = pq::connect(primary.host, QString::number(primary.port),
                                              primary.database, primary.user, primary.password);
    ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
    PQclear(PQexec(holder.get(), "BEGIN"));
    const std::unique_ptr<PGresult, decltype(&PQclear)> held(
        PQexec(holder.get(), "SELECT 1 FROM RL_EMPLE WHERE COD_EMPR = 1 AND "
                             "CAST(COD_EMPL AS integer) % 8 < 4 FOR UPDATE"),
        &PQclear);
    ASSERT_EQ(PQresultStatus(held.get()), PGRES_TUPLES_OK) << PQerrorMessage(holder.get());
    ASSERT_TRUE(cluster.run(QStringLiteral("pause-standby")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(cluster.run(QStringLiteral("crash")));
    ASSERT_TRUE(cluster.run(QStringLiteral("resume-standby")));
    // The next saves wait for a primary to take them.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Clock::time_point promoted = Clock::now();
    ASSERT_TRUE(cluster.run(QStringLiteral("promote")));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    for (std::thread& client : clients)
        client.join();

    // Each daemon, still the same process, saved again soon after the promotion.
    std::optional<Clock::time_point> servedAgain[2];
    QSet<QString> saved, notStored, perhapsStored;
    for (const std::vector<Attempt>& ofClient : attempts)
        for (const Attempt& attempt : ofClient) {
            const QString key = attempt.assignment.key();
            switch (attempt.outcome) {
            case Outcome::Saved:
                saved.insert(key);
                if (attempt.answered > promoted &&
                    (!servedAgain[attempt.daemon] ||
                     attempt.answered < *servedAgain[attempt.daemon]))
                    servedAgain[attempt.daemon] = attempt.answered;
                break;
            case Outcome::NotStored:
                EXPECT_TRUE(attempt.message.contains(kNotStored)) << attempt.message.toStdString();
                notStored.insert(key);
                break;
            case Outcome::PerhapsStored:
                perhapsStored.insert(key);
                break;
            }
        }
    for (int daemon = 0; daemon < 2; ++daemon) {
        ASSERT_TRUE(servedAgain[daemon]) << "daemon " << daemon << " never served again";
        const auto after =
            std::chrono::duration_cast<std::chrono::milliseconds>(*servedAgain[daemon] - promoted);
        EXPECT_LT(after, std::chrono::seconds(10));
        std::printf("daemon %d: first save %lld ms after the promotion\n", daemon,
                    qlonglong(after.count()));
    }
    std::printf("%lld saved, %lld not saved, %lld perhaps saved\n", qlonglong(saved.size()),
                qlonglong(notStored.size()), qlonglong(perhapsStored.size()));
    EXPECT_GE(notStored.size(), kClients / 2) << "saves were not waiting at the stop";
    EXPECT_GE(perhapsStored.size(), kClients / 2) << "saves were not being committed at the stop";

    // What the new primary holds: every save that was acknowledged, none that was refused, and
    // for each row exactly one history entry of its insertion.
    QSet<QString> stored;
    for (const QVariantList& row :
         rawQuery(QStringLiteral("SELECT COD_EMPL::integer, COD_PREN::integer FROM RL_EMTAL "
                                 "WHERE COD_EMPR = 1 AND ACT_USUA = '%1'")
                      .arg(kUser),
                  promotedWriter()))
        stored.insert(Assignment{row[0].toInt(), row[1].toInt(), {}}.key());
    EXPECT_EQ(stored - saved - perhapsStored, QSet<QString>());
    EXPECT_EQ(saved - stored, QSet<QString>()) << "acknowledged saves lost";
    EXPECT_EQ(notStored & stored, QSet<QString>()) << "saves reported as not stored are there";
    std::printf("%lld of the perhaps saved are on the new primary\n",
                qlonglong((perhapsStored & stored).size()));

    QSet<QString> recorded;
    for (const QVariantList& row : rawQuery(
             QStringLiteral("SELECT HIS_LLAV, count(*) FROM GN_HISTO WHERE HIS_TABL = 'RL_EMTAL' "
                            "AND HIS_OPER = 'I' AND HIS_COLU = 'COD_TALL' AND COD_USUA = '%1' "
                            "GROUP BY HIS_LLAV")
                 .arg(kUser),
             promotedWriter())) {
        EXPECT_EQ(row[1].toInt(), 1) << row[0].toString().toStdString();
        recorded.insert(row[0].toString());
    }
    EXPECT_EQ(recorded, stored);

    // The readers and the cursors' connections are on the new primary now (the second daemon's
    // were there before), where the policies show each session its own company's rows as before.
    const QString company1 =
        rawQuery(QStringLiteral("SELECT count(*) FROM RL_EMTAL WHERE COD_EMPR = 1"),
                 promotedWriter())
            .value(0)
            .value(0)
            .toString();
    ASSERT_NE(rawQuery(QStringLiteral("SELECT count(*) FROM RL_EMTAL"), promotedWriter())
                  .value(0)
                  .value(0)
                  .toString(),
              company1);
    for (DaemonProcess& daemon : daemons)
        EXPECT_EQ(rowsSeenThrough(daemon), (QStringList{company1, company1}));

    for (DaemonProcess& daemon : daemons)
        EXPECT_EQ(daemon.stop(), 0) << daemon.output().toStdString();
}

} // namespace
