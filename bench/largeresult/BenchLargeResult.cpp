// A large result opened, shown, walked and searched, at 10,000, 100,000 and 1,000,000 assignments
// (or the sizes given as arguments): the client dataset with the host's grid against the raw SQLite
// loop, QSqlQueryModel with QTableView, and a scan over a plain vector.
#include "Measure.h"
#include "Memory.h"
#include "PlainQueries.h"
#include "ValueDigest.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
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

const QString kStatement = QStringLiteral("SELECT * FROM RL_EMTAL");
constexpr int kWidth = 900;
constexpr int kHeight = 600;

void require(bool condition, const char* what) {
    if (!condition)
        throw std::runtime_error(what);
}

// Our side: the client dataset on the in-process server, with the grid over it.
struct Ours {
    explicit Ours(host::SDCOMConnection& connection) {
        dataSet.SetRemoteServer(&connection);
        dataSet.SetProviderName(QStringLiteral("DtsPRlEmtal"));
        dataSet.SetCommandText(kStatement);
        source.SetDataSet(&dataSet);
        grid.resize(kWidth, kHeight);
        grid.SetDataSource(&source);
    }
    void paint() { grid.grab(); }

    host::SClientDataSet dataSet;
    host::TDataSource source;
    host::TQuendalDBgrid grid;
};

// The peer: QSqlQueryModel in a QTableView on a connection of the Qt SQL module.
struct Peer {
    explicit Peer(const QSqlDatabase& database) : database(database) {
        view.resize(kWidth, kHeight);
        view.setModel(&model);
    }
    void open() { model.setQuery(QSqlQuery(kStatement, database)); }
    void paint() { view.grab(); }
    void fetchAll() {
        while (model.canFetchMore())
            model.fetchMore();
    }

    QSqlDatabase database;
    QSqlQueryModel model;
    QTableView view;
};

class Bench {
public:
    explicit Bench(int rows) : rows_(rows) {
        path_ = dir_.filePath(QStringLiteral("bench.sqlite"));
        const double createMs = bench::elapsedMs([&] {
            db::createDemoDatabase(path_, db::DemoSize{4, rows, rows, 20261222});
        });
        std::printf("\n== %d assignments (database made in %.0f ms; %s)\n", rows, createMs,
                    bench::timeZoneSetting().c_str());
        server_ = std::make_shared<appserver::LocalAppServer>(path_);
        host::registerServerFactory(QStringLiteral("local"), [server = server_] { return server; });
        gStProtocolo = QStringLiteral("local");
        connection_.SetServerName(QStringLiteral("QRlEmtal.QRlEmtalDmr"));
        connection_.Open();
        plain_ = std::make_unique<bench::PlainDatabase>(path_);
        database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                              QStringLiteral("peer%1").arg(rows));
        database_.setDatabaseName(path_);
        require(database_.open(), "the Qt SQL module cannot open the database");
    }

    ~Bench() {
        const QString name = database_.connectionName();
        database_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    int repetitions() const { return rows_ >= 1'000'000 ? 3 : rows_ >= 100'000 ? 5 : 9; }
    std::string label(const char* what) const {
        return std::string(what) + " " + std::to_string(rows_);
    }

    // The records held by the open dataset and by the model with every row fetched, without
    // their views. The server's connections are opened by a first run: they are no records.
    void memory() {
        auto dataSet = std::make_unique<host::SClientDataSet>();
        dataSet->SetRemoteServer(&connection_);
        dataSet->SetProviderName(QStringLiteral("DtsPRlEmtal"));
        dataSet->SetCommandText(kStatement);
        dataSet->Open();
        require(dataSet->RecordCount() == rows_, "the dataset lost rows");
        dataSet->Close();
        const bench::MemoryUse before = bench::memoryNow();
        dataSet->Open();
        require(dataSet->RecordCount() == rows_, "the dataset lost rows");
        const bench::MemoryUse opened = bench::memoryNow();
        dataSet.reset();

        qint64 natural = 0;
        {
            const QList<QVariantList> rows = bench::readAssignments(plain_->get());
            for (const QVariantList& row : rows)
                for (const QVariant& value : row)
                    natural += bench::naturalSize(value);
        }
        const bench::MemoryUse beforePeer = bench::memoryNow();
        auto model = std::make_unique<QSqlQueryModel>();
        model->setQuery(QSqlQuery(kStatement, database_));
        while (model->canFetchMore())
            model->fetchMore();
        require(model->rowCount() == rows_, "the peer lost rows");
        const bench::MemoryUse peerOpened = bench::memoryNow();
        model.reset();

        const double heap = double(opened.heapBytes - before.heapBytes);
        const double peerHeap = double(peerOpened.heapBytes - beforePeer.heapBytes);
        constexpr double MB = 1024.0 * 1024.0;
        std::printf("memory %d: ours %.1f MB, natural size %.1f MB, ratio %.2f (goal <= 2.5)%s; "
                    "QSqlQueryModel %.1f MB, ratio %.2f (goal <= 0.5)%s; ours %.0f bytes a row\n",
                    rows_, heap / MB, double(natural) / MB, heap / double(natural),
                    heap / double(natural) <= 2.5 ? "" : " GOAL MISSED", peerHeap / MB,
                    heap / peerHeap, heap / peerHeap <= 0.5 ? "" : " GOAL MISSED",
                    heap / double(rows_));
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
            for (const QVariantList& row : bench::readAssignments(plain_->get())) {
                for (const QVariant& value : row)
                    baseline.add(value);
                baseline.endRow();
            }
            require(digest == baseline && digest.rows() == rows_, "open: results differ");
        }
        host::SClientDataSet dataSet;
        dataSet.SetRemoteServer(&connection_);
        dataSet.SetProviderName(QStringLiteral("DtsPRlEmtal"));
        dataSet.SetCommandText(kStatement);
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
            });
        report(label("open every row"), "sqlite3 loop", timing, 1.2);
    }

    // Open and the first screen painted; then also every row fetched and the last one shown.
    void grid() {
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
        report(
            label("open + first paint"), "QSqlQueryModel+QTableView",
            bench::compare(
                repetitions(), [&] { return oursFirst(false); }, [&] { return peerFirst(false); }),
            2.0);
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
        host::TField* code = ours.dataSet.FieldByName(QStringLiteral("COD_EMPL"));
        std::vector<double> plain;
        plain.reserve(size_t(rows_));
        for (ours.dataSet.First(); !ours.dataSet.Eof(); ours.dataSet.Next())
            plain.push_back(code->AsFloat());
        ours.dataSet.First();
        const double missing = -1;
        const int strokes = std::max(20, 20'000'000 / rows_);
        bool foundOurs = false;
        bool foundPlain = false;
        const bench::Timing timing = bench::compare(
            repetitions(),
            [&] {
                return bench::elapsedMs([&] {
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
        require(!foundOurs && !foundPlain && ours.dataSet.RecNo() == 1,
                "keystroke: the key should match nothing");
        bench::report(label("one keystroke of the search"), "scan of a vector<double>",
                      {timing.oursMs * 1000, timing.baselineMs * 1000}, 2.0, "us");
    }

private:
    // With the time per row, which shows whether the growth is linear.
    void report(const std::string& what, const std::string& baseline, const bench::Timing& timing,
                double goal) const {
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
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::stoi(argv[i]));
    if (sizes.empty())
        sizes = {10'000, 100'000, 1'000'000};
    try {
        for (const int rows : sizes) {
            Bench bench(rows);
            bench.memory(); // first, while the heap holds nothing that a later open could reuse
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
