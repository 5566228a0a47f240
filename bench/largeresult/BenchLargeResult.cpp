// A large result opened, shown, walked and searched, at 10,000, 100,000 and 1,000,000 assignments
// (or the sizes given as arguments): the client dataset with the host's grid against the raw SQLite
// loop, QSqlQueryModel with QTableView, and a scan over a plain vector.
#include "Measure.h"
#include "Memory.h"
#include "PlainQueries.h"
#include "ValueDigest.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The same text goes to the client dataset and to the Qt model, so both sides are asked for the
// same rows and columns.
const QString kStatement = QStringLiteral("SELECT * FROM RL_EMTAL");
// One size for both grids, so that neither side has more cells to paint than the other.
constexpr int kWidth = 900;
constexpr int kHeight = 600;

// A wrong result ends the run: the exception reaches the handler in main, which prints the text
// and returns 1.
void require(bool condition, const char* what) {
    if (!condition)
        throw std::runtime_error(what);
}

// The client dataset of the assignments on the in-process server.
void setUpAssignments(host::SClientDataSet& dataSet, host::SDCOMConnection& connection) {
    dataSet.SetRemoteServer(&connection);
    dataSet.SetProviderName(QStringLiteral("DtsPRlEmtal"));
    dataSet.SetCommandText(kStatement);
}

// Our side: the client dataset on the in-process server, with the grid over it.
struct Ours {
    explicit Ours(host::SDCOMConnection& connection) {
        setUpAssignments(dataSet, connection);
        source.SetDataSet(&dataSet);
        grid.resize(kWidth, kHeight);
        grid.SetDataSource(&source);
    }
    void paint() { grid.grab(); }

    // The order of these members matters: they are destroyed in reverse, the grid first, then the
    // source, then the dataset they refer to.
    host::SClientDataSet dataSet;
    host::TDataSource source;
    host::TQuendalDBgrid grid;
};

// The peer: QSqlQueryModel in a QTableView on a connection of the Qt SQL module. Its rows have
// the height and the row header the width of our grid's, so that both paint the same cells.
struct Peer {
    explicit Peer(const QSqlDatabase& database) : database(database) {
        view.resize(kWidth, kHeight);
        view.setModel(&model);
        const host::TQuendalDBgrid ours;
        QHeaderView& rows = *view.verticalHeader();
        rows.setSectionResizeMode(QHeaderView::Fixed);
        rows.setDefaultSectionSize(ours.verticalHeader()->defaultSectionSize());
        rows.setFixedWidth(ours.verticalHeader()->width());
    }
    void open() { model.setQuery(QSqlQuery(kStatement, database)); }
    void paint() { view.grab(); }
    void fetchAll() {
        while (model.canFetchMore())
            model.fetchMore();
    }

    // A handle sharing the connection of the Bench. Every Peer must be gone before the Bench
    // removes that connection.
    QSqlDatabase database;
    QSqlQueryModel model;
    QTableView view;
};

// Opens the connection to the in-process server on the database at `path`.
std::shared_ptr<appserver::LocalAppServer> openServer(const QString& path,
                                                      host::SDCOMConnection& connection) {
    auto server = std::make_shared<appserver::LocalAppServer>(path);
    host::registerServerFactory(QStringLiteral("local"), [server] { return server; });
    gStProtocolo = QStringLiteral("local");
    connection.SetServerName(QStringLiteral("QRlEmtal.QRlEmtalDmr"));
    connection.Open();
    return server;
}

// A fingerprint of what the demo data's generator makes with `seed`: the assignments of a small
// database, made in `folder`.
quint64 demoFingerprint(const QString& folder, quint32 seed) {
    const QString path = folder + QStringLiteral("/fingerprint.sqlite");
    db::createDemoDatabase(path, db::DemoSize{4, 200, 200, seed});
    const bench::PlainDatabase plain(path);
    bench::ValueDigest digest;
    for (const QVariantList& row : bench::readAssignments(plain.get())) {
        for (const QVariant& value : row)
            digest.add(value);
        digest.endRow();
    }
    return digest.checksum();
}

// Puts the demo database of `rows` assignments at `path`, copied from the one made for that size
// by an earlier run and kept in the user's cache folder, by size, schema version and the
// generator's fingerprint: making a million rows takes longer than the rest of the run. Says
// where it came from.
std::string putDemoDatabase(const QString& path, int rows) {
    const db::DemoSize size{4, rows, rows, 20261222};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/quendal-bench");
    const QString cached =
        folder + QStringLiteral("/largeresult-%1-v%2-%3.sqlite")
                     .arg(rows)
                     .arg(db::schemaVersion)
                     .arg(demoFingerprint(QFileInfo(path).absolutePath(), size.seed), 16, 16,
                          QLatin1Char('0'));
    std::string origin = "copied from " + cached.toStdString();
    if (!QFile::exists(cached)) {
        require(QDir().mkpath(folder), "the cache folder cannot be made");
        const double ms = bench::elapsedMs([&] {
            try {
                db::createDemoDatabase(cached, size);
            } catch (const std::runtime_error&) {
                if (!QFile::exists(cached)) // another run made it meanwhile
                    throw;
            }
        });
        origin = "made in " + std::to_string(int(ms)) + " ms and kept in " + cached.toStdString();
    }
    require(QFile::copy(cached, path), "the cached database cannot be copied");
    return origin;
}

// What a first open adds to a fresh process, in bytes.
struct Growth {
    qint64 heap = 0;
    qint64 resident = 0;
    qint64 peak = 0; // the highest resident memory during the open, above that before it
};

// Run in a child process started by the benchmark: a first open of every row by one side, ours
// or the peer's, printed as heap, resident and peak growth for the parent to read.
void firstOpen(const QString& side, int rows, const QString& path) {
    bench::MemoryUse before;
    bench::MemoryUse after;
    qint64 peak = 0;
    auto measure = [&](auto&& open) {
        before = bench::memoryNow();
        bench::resetResidentPeak();
        open();
        peak = bench::residentPeakBytes();
        after = bench::memoryNow();
    };
    if (side == QLatin1String("ours")) {
        host::SDCOMConnection connection;
        const auto server = openServer(path, connection);
        host::SClientDataSet dataSet;
        setUpAssignments(dataSet, connection);
        measure([&] {
            dataSet.Open();
            require(dataSet.RecordCount() == rows, "the dataset lost rows");
        });
    } else {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        database.setDatabaseName(path);
        require(database.open(), "the Qt SQL module cannot open the database");
        QSqlQueryModel model;
        measure([&] {
            model.setQuery(QSqlQuery(kStatement, database));
            while (model.canFetchMore())
                model.fetchMore();
            require(model.rowCount() == rows, "the peer lost rows");
        });
    }
    std::printf("%lld %lld %lld\n", qlonglong(after.heapBytes - before.heapBytes),
                qlonglong(after.residentBytes - before.residentBytes),
                qlonglong(peak - before.residentBytes));
}

class Bench {
public:
    explicit Bench(int rows) : rows_(rows) {
        path_ = dir_.filePath(QStringLiteral("bench.sqlite"));
        std::string origin;
        const double ms = bench::elapsedMs([&] { origin = putDemoDatabase(path_, rows); });
        std::printf("\n== %d assignments (database %s; %.0f ms; %s)\n", rows, origin.c_str(), ms,
                    bench::timeZoneSetting().c_str());
        server_ = openServer(path_, connection_);
        plain_ = std::make_unique<bench::PlainDatabase>(path_);
        database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                              QStringLiteral("peer%1").arg(rows));
        database_.setDatabaseName(path_);
        require(database_.open(), "the Qt SQL module cannot open the database");
    }

    // Qt wants no handle left in use when a connection is removed. So the name is read first, then
    // the member is emptied, and only then is the connection removed.
    ~Bench() {
        const QString name = database_.connectionName();
        database_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    // Fewer runs as each grows longer: 9 at 10,000 rows, 5 at 100,000 and 3 at 1,000,000.
    int repetitions() const { return rows_ >= 1'000'000 ? 3 : rows_ >= 100'000 ? 5 : 9; }
    std::string label(const char* what) const {
        return std::string(what) + " " + std::to_string(rows_);
    }

    // A first open of every row in a fresh process, ours and the peer's, each in a child process
    // running this program again: what it adds to the heap and to the resident memory, against
    // the values' natural size.
    void memory() {
        const Growth ours = firstOpenInChild(QStringLiteral("ours"));
        const Growth peer = firstOpenInChild(QStringLiteral("peer"));
        qint64 natural = 0;
        for (const QVariantList& row : plainRows())
            for (const QVariant& value : row)
                natural += bench::naturalSize(value);
        constexpr double MB = 1024.0 * 1024.0;
        const double resident = double(ours.resident) / double(natural);
        const double heap = double(ours.heap) / double(natural);
        const double toPeer = double(ours.heap) / double(peer.heap);
        // Below 100,000 rows the server's connection outweighs the records.
        const bool residentGoal = rows_ >= 100'000;
        std::printf("first open %d in a fresh process: natural size %.1f MB; ours resident +%.1f "
                    "MB (peak +%.1f MB), ratio %.2f (%s)%s; ours heap %.1f MB, ratio %.2f (goal "
                    "<= 2.5)%s; QSqlQueryModel heap %.1f MB (resident +%.1f MB), ours to it %.2f "
                    "(goal <= 0.5)%s; ours %.0f bytes a row\n",
                    rows_, double(natural) / MB, double(ours.resident) / MB, double(ours.peak) / MB,
                    resident, residentGoal ? "goal <= 1.3" : "no goal below 100,000 rows",
                    residentGoal && resident > 1.3 ? " GOAL MISSED" : "", double(ours.heap) / MB,
                    heap, heap <= 2.5 ? "" : " GOAL MISSED", double(peer.heap) / MB,
                    double(peer.resident) / MB, toPeer, toPeer <= 0.5 ? "" : " GOAL MISSED",
                    double(ours.resident) / double(rows_));
    }

    // Every row into the dataset against the raw sqlite3 loop building the same values.
    void open() {
        {
            Ours ours(connection_);
            ours.dataSet.Open();
            bench::ValueDigest digest;
            for (ours.dataSet.First(); !ours.dataSet.Eof(); ours.dataSet.Next()) {
                for (const host::TField* field : ours.dataSet.Fields())
                    digest.add(field->AsVariant());
                digest.endRow();
            }
            bench::ValueDigest baseline;
            for (const QVariantList& row : plainRows()) {
                for (const QVariant& value : row)
                    baseline.add(value);
                baseline.endRow();
            }
            require(digest == baseline && digest.rows() == rows_, "open: results differ");
            plainRows_.clear();
        }
        host::SClientDataSet dataSet;
        setUpAssignments(dataSet, connection_);
        const bench::Timing timing = bench::compare(
            repetitions(),
            [&] {
                int count = 0;
                const double ms = bench::elapsedMs([&] {
                    dataSet.Open();
                    count = dataSet.RecordCount();
                });
                require(count == rows_, "the dataset lost rows");
                dataSet.Close();
                return ms;
            },
            [&] {
                QList<QVariantList> rows;
                const double ms =
                    bench::elapsedMs([&] { rows = bench::readAssignments(plain_->get()); });
                require(rows.size() == rows_, "the baseline lost rows");
                return ms;
            },
            bench::WarmUp::AlreadyDone); // both read every row for the check above
        report(label("open every row"), "sqlite3 loop", timing, 1.2);
    }

    // Open and the first screen painted; then also every row fetched and the last one shown.
    void grid() {
        {
            Ours ours(connection_);
            Peer peer(database_);
            ours.dataSet.Open();
            ours.grid.show();
            peer.open();
            peer.view.show();
            auto lastShown = [](const QTableView& view) {
                return view.rowAt(view.viewport()->height() - 1);
            };
            require(lastShown(ours.grid) == lastShown(peer.view) &&
                        ours.grid.model()->columnCount() == peer.model.columnCount(),
                    "the grids show different rows or columns");
        }
        auto oursFirst = [&](bool toEnd) {
            Ours ours(connection_);
            const double ms = bench::elapsedMs([&] {
                ours.dataSet.Open();
                ours.grid.show();
                ours.paint();
                if (toEnd) {
                    ours.dataSet.Last(); // what Ctrl+End does
                    QCoreApplication::processEvents();
                    ours.paint();
                }
            });
            require(ours.grid.model()->rowCount() > 0, "our grid shows nothing");
            if (toEnd)
                require(ours.grid.model()->rowCount() == rows_ &&
                            ours.grid.currentIndex().row() == rows_ - 1,
                        "our grid is not at the last row");
            return ms;
        };
        auto peerFirst = [&](bool toEnd) {
            Peer peer(database_);
            const double ms = bench::elapsedMs([&] {
                peer.open();
                peer.view.show();
                peer.paint();
                if (toEnd) {
                    peer.fetchAll();
                    peer.view.scrollToBottom();
                    peer.paint();
                }
            });
            require(peer.model.rowCount() > 0, "the peer shows nothing");
            if (toEnd)
                require(peer.model.rowCount() == rows_, "the peer did not reach the end");
            return ms;
        };
        // A first paint takes milliseconds: enough runs for a steady median on a busy machine.
        constexpr int firstPaintRuns = 21;
        report(
            label("open + first paint"), "QSqlQueryModel+QTableView",
            bench::compare(
                firstPaintRuns, [&] { return oursFirst(false); }, [&] { return peerFirst(false); }),
            1.2);
        report(label("open + first paint + scroll to the end"), "QSqlQueryModel+QTableView",
               bench::compare(
                   repetitions(), [&] { return oursFirst(true); }, [&] { return peerFirst(true); }),
               1.0);
    }

    // First() ... Next() over every record while the grid shows them, against the same walk with
    // the controls disabled: a move should cost the two rows it repaints, not a layout.
    void walk() {
        Ours ours(connection_);
        ours.dataSet.Open();
        ours.dataSet.Last(); // every record read before the walks, which both should take
        ours.grid.show();
        ours.paint();
        host::TField* code = ours.dataSet.FieldByName(QStringLiteral("COD_EMPL"));
        auto walkAll = [&](bool shown) {
            double sum = 0;
            if (!shown)
                ours.dataSet.DisableControls();
            const double ms = bench::elapsedMs([&] {
                for (ours.dataSet.First(); !ours.dataSet.Eof(); ours.dataSet.Next())
                    sum += code->AsFloat();
                QCoreApplication::processEvents(); // the grid shows where the walk ended
            });
            if (!shown)
                ours.dataSet.EnableControls();
            require(sum > 0 && ours.grid.currentIndex().row() == rows_ - 1,
                    "walk: the grid is not at the last record");
            return ms;
        };
        report(label("walk every record with the grid shown"), "the same walk, controls disabled",
               bench::compare(
                   repetitions(), [&] { return walkAll(true); }, [&] { return walkAll(false); }),
               1.5);
    }

    // One keystroke of the incremental search on the applicant code: a locate that finds
    // nothing (every row compared) with the grid bound, against a scan over the same doubles.
    void keystroke() {
        Ours ours(connection_);
        ours.dataSet.Open();
        ours.grid.show();
        ours.paint();
        // The field reads from the current record, so one pointer serves for the whole walk below.
        host::TField* code = ours.dataSet.FieldByName(QStringLiteral("COD_EMPL"));
        std::vector<double> plain;
        plain.reserve(size_t(rows_));
        for (ours.dataSet.First(); !ours.dataSet.Eof(); ours.dataSet.Next())
            plain.push_back(code->AsFloat());
        ours.dataSet.First();
        const double missing = -1;
        // Many strokes are averaged, as one is too short to time well: 2,000 at 10,000 rows, 200
        // at 100,000 and 20 at 1,000,000, with 20 as the least.
        const int strokes = std::max(20, 20'000'000 / rows_);
        bool foundOurs = false;
        bool foundPlain = false;
        const bench::Timing timing = bench::compare(
            repetitions(),
            [&] {
                return bench::elapsedMs([&] {
                           // The operator |= does not short-circuit, so each stroke runs its
                           // search, and one hit in any of them is remembered for the check below.
                           for (int i = 0; i < strokes; ++i)
                               foundOurs |= ours.dataSet.Locate(
                                   QStringLiteral("COD_EMPL"), QVariant(missing),
                                   host::loPartialKey | host::loCaseInsensitive);
                       }) /
                       strokes;
            },
            [&] {
                return bench::elapsedMs([&] {
                           for (int i = 0; i < strokes; ++i)
                               foundPlain |=
                                   std::find(plain.begin(), plain.end(), missing) != plain.end();
                       }) /
                       strokes;
            });
        // The dataset was put on its first record before the timing, so record 1 here also shows
        // that the failed searches left the cursor where it was.
        require(!foundOurs && !foundPlain && ours.dataSet.RecNo() == 1,
                "keystroke: the key should match nothing");
        // Both times go from milliseconds to microseconds, which leaves their ratio as it is: 0.05
        // ms becomes 50 us.
        bench::report(label("one keystroke of the search"), "scan of a vector<double>",
                      {timing.oursMs * 1000, timing.baselineMs * 1000}, 2.0, "us");
    }

private:
    // The rows as the raw sqlite3 loop reads them, read once for the checks that need them.
    const QList<QVariantList>& plainRows() {
        if (plainRows_.isEmpty())
            plainRows_ = bench::readAssignments(plain_->get());
        return plainRows_;
    }

    Growth firstOpenInChild(const QString& side) const {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--first-open"), side, QString::number(rows_), path_});
        require(child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit &&
                    child.exitCode() == 0,
                "the child process of a first open failed");
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        require(figures.size() == 3, "the child process of a first open printed no figures");
        return {figures[0].toLongLong(), figures[1].toLongLong(), figures[2].toLongLong()};
    }

    // With the time per row, which shows whether the growth is linear.
    void report(const std::string& what, const std::string& baseline, const bench::Timing& timing,
                double goal) const {
        // Milliseconds times 1e6 are nanoseconds: 50 ms over 10,000 rows gives 5,000 ns a row.
        bench::report(what, baseline, timing, goal);
        std::printf("    ours %.1f ns a row\n", timing.oursMs * 1e6 / double(rows_));
    }

    int rows_;
    QTemporaryDir dir_;
    QString path_;
    std::shared_ptr<appserver::LocalAppServer> server_;
    host::SDCOMConnection connection_;
    std::unique_ptr<bench::PlainDatabase> plain_;
    QSqlDatabase database_;
    QList<QVariantList> plainRows_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--first-open") {
        try {
            firstOpen(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]),
                      QString::fromLocal8Bit(argv[4]));
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bench_largeresult, first open: %s\n", error.what());
            return 1;
        }
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::stoi(argv[i]));
    if (sizes.empty())
        sizes = {10'000, 100'000, 1'000'000};
    try {
        for (const int rows : sizes) {
            Bench bench(rows);
            bench.memory();
            bench.open();
            bench.grid();
            bench.walk();
            bench.keystroke();
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_largeresult failed: %s\n", error.what());
        return 1;
    }
}
