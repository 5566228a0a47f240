// A daemon whose readers prefer a standby: client statements run there, each session sees only
// its own companies' rows, also while the standby lags behind the primary, and reads back what it
// saved; a reader on the standby without an entry of its own sees nothing.
#include "Assignments.h"
#include "DaemonRunner.h"
#include "PostgresFixture.h"
#include "StandbyCluster.h"

#include "pq/Connect.h"

#include <appserver/RemoteAppServer.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const QString kMain = QStringLiteral("DtsPRlEmtal");
const QString kGeneral = QStringLiteral("DtsPGeneral");
const QString kPassword = QStringLiteral("Clave-Secreta-Ñ1");
const QString kCount = QStringLiteral("SELECT count(*) AS N FROM RL_EMTAL");
const QString kWhere =
    QStringLiteral("SELECT CASE WHEN pg_is_in_recovery() THEN 'réplica' ELSE 'principal' END AS S");

class StandbyReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testCluster())
            GTEST_SKIP() << "no PostgreSQL test cluster (see scripts/postgres-test-server.sh)";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(cluster.start(600));
        // Company 2 with fewer rows than company 1.
        rawQuery(QStringLiteral("DELETE FROM RL_EMTAL WHERE ctid IN (SELECT ctid FROM RL_EMTAL "
                                "WHERE COD_EMPR = 2 LIMIT 7)"),
                 writerOf(cluster.primary()));
        const QString counted = QStringLiteral("SELECT count(*) FROM RL_EMTAL WHERE COD_EMPR = %1");
        for (const int company : {1, 2})
            stored[company - 1] = primaryValue(counted.arg(company));
        ASSERT_NE(stored[0], stored[1]);
    }

    QString primaryValue(const QString& sql) const {
        return rawQuery(sql, writerOf(cluster.primary())).value(0).value(0).toString();
    }

    // The standby's replay of the primary's log stops, or goes on.
    void replay(bool on) const {
        rawQuery(on ? QStringLiteral("SELECT pg_wal_replay_resume()")
                    : QStringLiteral("SELECT pg_wal_replay_pause()"),
                 cluster.adminOn(cluster.standby()));
    }

    // A daemon on both servers whose readers prefer the standby, with one worker, whose reader
    // every session takes in turn; users CLIENTE of company 1 and OTRO of company 2.
    void startDaemon(DaemonProcess& daemon) {
        const QString path = dir.filePath(QStringLiteral("quendal-appserver.conf"));
        if (!QFile::exists(path)) {
            writeDaemonConfig(path, cluster.config());
            for (const auto& [user, company] : {std::pair{"CLIENTE", "1"}, {"OTRO", "2"}}) {
                const CommandResult added =
                    runDaemonCommand({QStringLiteral("--config"), path,
                                      QStringLiteral("--add-user"), QString::fromLatin1(user),
                                      QStringLiteral("--companies"), QString::fromLatin1(company)},
                                     kPassword.toUtf8() + '\n');
                ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
            }
        }
        ASSERT_TRUE(daemon.start(
            {QStringLiteral("--config"), path, QStringLiteral("--port"), QStringLiteral("0"),
             QStringLiteral("--insecure-tcp"), QStringLiteral("--workers"), QStringLiteral("1"),
             QStringLiteral("--pg-readers"), QStringLiteral("prefer-standby")}))
            << daemon.output().toStdString();
        EXPECT_TRUE(daemon.output().contains(QStringLiteral("en una réplica si la hay")))
            << daemon.output().toStdString();
    }

    QTemporaryDir dir;
    StandbyCluster cluster;
    QString stored[2]; // RL_EMTAL's rows of companies 1 and 2
};

std::unique_ptr<appserver::RemoteAppServer> signedOn(const DaemonProcess& daemon,
                                                     const QString& user, int company) {
    auto remote = std::make_unique<appserver::RemoteAppServer>(
        QStringLiteral("127.0.0.1"), daemon.port(), appserver::Channel::LoopbackTcp);
    remote->signOn({user, kPassword, company});
    return remote;
}

QString value(appserver::AppServer& remote, const QString& sql) {
    return remote.open(kServer, kGeneral, sql, {}).rows.value(0).value(0).toString();
}

// What `read` answered, once replay goes on again 300 ms after it started, and whether it
// answered only after that.
struct Answer {
    QString value;
    bool afterReplay;
};
Answer readWhileReplayWaits(const std::function<QString()>& read,
                            const std::function<void()>& resume) {
    std::future<std::pair<QString, Clock::time_point>> answer =
        std::async(std::launch::async, [&read] {
            return std::pair{read(), Clock::now()};
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point resumed = Clock::now();
    resume();
    const auto [value, answered] = answer.get();
    return {value, answered > resumed};
}

TEST_F(StandbyReadersTest, EachSessionReadsItsOwnRowsOnTheStandbyAndWhatItSaved) {
    DaemonProcess daemon;
    startDaemon(daemon);
    const auto first = signedOn(daemon, QStringLiteral("CLIENTE"), 1);
    const auto second = signedOn(daemon, QStringLiteral("OTRO"), 2);

    // Both the reader and the cursors' connections read on the standby.
    EXPECT_EQ(value(*first, kWhere), QStringLiteral("réplica"));
    appserver::BatchedResult batched = first->openBatched(
        kServer, kMain, kWhere + QStringLiteral(", COD_EMPR FROM RL_EMTAL"), {}, 16);
    ASSERT_TRUE(batched.rest) << "the rows came whole, without a cursor";
    QList<appserver::Row> rows = batched.first.rows;
    while (true) {
        const QList<appserver::Row> more = batched.rest->next(256);
        if (more.isEmpty())
            break;
        rows += more;
    }
    EXPECT_EQ(QString::number(rows.size()), stored[0]);
    for (const appserver::Row& row : rows) {
        ASSERT_EQ(row.value(0).toString(), QStringLiteral("réplica"));
        ASSERT_EQ(row.value(1).toInt(), 1);
    }
    EXPECT_EQ(value(*second, kCount), stored[1]);
    EXPECT_EQ(value(*second, kCount + QStringLiteral(" WHERE COD_EMPR = 1")), QStringLiteral("0"));

    // Another daemon's start-up cleaning drops the entry of a process gone from the standby and
    // leaves those of the running ones.
    const QString standbyStart =
        rawQuery(QStringLiteral("SELECT pg_postmaster_start_time()"), writerOf(cluster.standby()))
            .value(0)
            .value(0)
            .toString();
    const QString gone =
        QStringLiteral("SELECT count(*) FROM gn_lecto WHERE inicio = '%1' AND pid = -1")
            .arg(standbyStart);
    rawQuery(QStringLiteral("INSERT INTO gn_lecto VALUES ('%1', -1, now() - interval '1 hour', "
                            "'CLIENTE', true, '{1}')")
                 .arg(standbyStart),
             writerOf(cluster.primary()));
    DaemonProcess other;
    startDaemon(other);
    EXPECT_EQ(primaryValue(gone), QStringLiteral("0"));
    EXPECT_EQ(value(*second, kCount), stored[1]);

    // The reader passes to the first session while the standby still holds the second one's
    // entry: it reads once the standby has replayed the first one's.
    replay(false);
    Answer answer =
        readWhileReplayWaits([&] { return value(*first, kCount); }, [this] { replay(true); });
    EXPECT_EQ(answer.value, stored[0]);
    EXPECT_TRUE(answer.afterReplay) << "read by an entry the standby had not replayed";

    // A standby that stays behind reads nothing for the session that comes next.
    replay(false);
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(errorOf(appserver::Error::Kind::Timeout, [&] { value(*second, kCount); }),
              QStringLiteral("La réplica de la base de datos de la que se leen las consultas va "
                             "más de 2000 ms por detrás del servidor principal; no se leyó nada. "
                             "Vuelva a intentarlo en un momento."));
    EXPECT_GE(Clock::now() - asked, std::chrono::seconds(2));
    replay(true);
    EXPECT_EQ(value(*second, kCount), stored[1]);

    // A change saved is read back by the next read, once the standby has replayed it.
    const QVariantMap saved = newAssignment(*first);
    replay(false);
    first->apply(kServer, kMain, {appserver::ChangeKind::Insert, {}, saved});
    answer = readWhileReplayWaits([&] { return value(*first, kCount); }, [this] { replay(true); });
    EXPECT_EQ(answer.value, QString::number(stored[0].toInt() + 1));
    EXPECT_TRUE(answer.afterReplay) << "read before the standby had the change";
    Clock::duration readingBack{};
    for (int change = 0; change < 20; ++change) {
        first->apply(kServer, kMain, {appserver::ChangeKind::Insert, {}, newAssignment(*first)});
        const Clock::time_point read = Clock::now();
        EXPECT_EQ(value(*first, kCount), QString::number(stored[0].toInt() + 2 + change));
        readingBack += Clock::now() - read;
    }
    std::printf("a read after a save: %.2f ms on average\n",
                std::chrono::duration<double, std::milli>(readingBack).count() / 20);
    EXPECT_EQ(value(*second, kCount), stored[1]);

    // Without a standby, the readers take the primary.
    ASSERT_TRUE(cluster.run(QStringLiteral("stop-standby")));
    EXPECT_EQ(value(*second, kWhere), QStringLiteral("principal"));
    EXPECT_EQ(value(*second, kCount), stored[1]);
    EXPECT_EQ(value(*first, kCount), QString::number(stored[0].toInt() + 21));

    EXPECT_EQ(daemon.stop(), 0) << daemon.output().toStdString();
    EXPECT_EQ(other.stop(), 0) << other.output().toStdString();
}

// An outsider with the reader's password on the standby: its process has no entry, or one that
// names the same process number on the primary, and it sees no row; the entry of its own
// process on the standby shows it the rows.
TEST_F(StandbyReadersTest, AReaderOnTheStandbyWithoutAnEntryOfItsOwnSeesNoRow) {
    rawQuery(appserver::postgresRowSecurityInstallation(), writerOf(cluster.primary()));
    const appserver::PostgresConfig standby = cluster.standby();
    const pq::Connection reader = pq::connect(standby.host, standby.port, standby.database,
                                              standby.reader, standby.readerPassword);
    ASSERT_EQ(PQstatus(reader.get()), CONNECTION_OK) << PQerrorMessage(reader.get());
    const auto seen = [&reader] {
        const std::unique_ptr<PGresult, decltype(&PQclear)> result(
            PQexec(reader.get(), "SELECT count(*) FROM RL_EMTAL"), &PQclear);
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(reader.get());
        return QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
    };
    const QString pid = QString::number(PQbackendPID(reader.get()));
    // Writes the entry on the primary and waits until the standby has it.
    const auto enter = [&](const QString& start) {
        rawQuery(QStringLiteral("INSERT INTO gn_lecto (inicio, pid, cod_usua, tod_visi, empresas) "
                                "VALUES ('%1', %2, 'CLIENTE', true, '{1}')")
                     .arg(start, pid),
                 writerOf(cluster.primary()));
        const QString replayed =
            QStringLiteral("SELECT count(*) FROM gn_lecto WHERE inicio = '%1' AND pid = %2")
                .arg(start, pid);
        for (int wait = 0; wait < 100 && rawQuery(replayed, writerOf(standby)).value(0).value(0) !=
                                             QStringLiteral("1");
             ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };

    EXPECT_EQ(seen(), QStringLiteral("0"));
    enter(primaryValue(QStringLiteral("SELECT pg_postmaster_start_time()")));
    EXPECT_EQ(seen(), QStringLiteral("0"));
    enter(rawQuery(QStringLiteral("SELECT pg_postmaster_start_time()"), writerOf(standby))
              .value(0)
              .value(0)
              .toString());
    EXPECT_EQ(seen(), primaryValue(QStringLiteral("SELECT count(*) FROM RL_EMTAL")));
}

} // namespace
