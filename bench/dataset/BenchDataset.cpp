// Client datasets on the in-process server against the same reads on the bare SQLite C API:
// opening a large table, the single-row lookup cycle, and the memory an opened table holds.
#include "Measure.h"
#include "Memory.h"
#include "PlainQueries.h"
#include "ValueDigest.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"
#include "host/core/data/Fields.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Both the applicants and the assignments are made in this number, and every check of a full read
// compares with it. The label of the open report spells the figure out, so the two change
// together.
constexpr int kRows = 100'000;
constexpr int kLookupCycles = 20'000;

// The garment code is a double because it is read from SQLite as one and set as a float parameter.
struct Key {
    int company;
    double garment;
};

// Digest of every record of an open dataset, read through its fields.
bench::ValueDigest digestOf(host::SClientDataSet& dataSet) {
    bench::ValueDigest digest;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        // Values go in field order and each record is closed with endRow(), the same sequence in
        // which the overload for plain rows feeds its digest, so the two can be compared.
        for (const host::TField* field : dataSet.Fields())
            digest.add(field->AsVariant());
        digest.endRow();
    }
    return digest;
}

bench::ValueDigest digestOf(const QList<QVariantList>& rows) {
    bench::ValueDigest digest;
    for (const QVariantList& row : rows) {
        for (const QVariant& value : row)
            digest.add(value);
        digest.endRow();
    }
    return digest;
}

// Throws unless both digests agree and hold kRows rows. The count is checked as well because two
// reads that were both empty or cut short alike would still agree with each other.
void requireEqual(const bench::ValueDigest& ours, const bench::ValueDigest& baseline,
                  const char* what) {
    if (ours == baseline && ours.rows() == kRows)
        return;
    std::fprintf(stderr,
                 "%s: RESULTS DIFFER: ours %lld rows, %lld values, checksum %016llx; baseline "
                 "%lld rows, %lld values, checksum %016llx\n",
                 what, ours.rows(), ours.values(), (unsigned long long)ours.checksum(),
                 baseline.rows(), baseline.values(), (unsigned long long)baseline.checksum());
    throw std::runtime_error("results differ");
}

class Bench {
public:
    // The order matters: the database file must exist before the server and the plain connection
    // open it, and the factory and protocol name are set before the connection is opened.
    Bench() {
        path_ = dir_.filePath(QStringLiteral("bench.sqlite"));
        const double createMs = bench::elapsedMs([&] {
            db::createDemoDatabase(path_, db::DemoSize{4, kRows, kRows, 20261222});
        });
        std::printf("demo database: %d applicants, %d assignments in %.0f ms; %s\n", kRows, kRows,
                    createMs, bench::timeZoneSetting().c_str());
        server_ = std::make_shared<appserver::LocalAppServer>(path_);
        // The factory hands out this one server on each call and holds its own reference to it, so
        // the server can outlive this object.
        host::registerServerFactory(QStringLiteral("local"), [server = server_] { return server; });
        gStProtocolo = QStringLiteral("local");
        connection_.SetServerName(QStringLiteral("QRlEmtal.QRlEmtalDmr"));
        connection_.Open();
        plain_ = std::make_unique<bench::PlainDatabase>(path_);
    }

    void memory() {
        // Made before the first reading, so that the cost of the closed dataset itself stays out
        // of the difference.
        const std::unique_ptr<host::SClientDataSet> dataSet = assignments();
        const bench::MemoryUse before = bench::memoryNow();
        const bool peakKnown = bench::resetResidentPeak();
        dataSet->Open();
        dataSet->RecordCount(); // fetches the records that the opening has not delivered yet
        // Both readings come before the digest, so that walking the records through their fields
        // adds nothing to the figures.
        const qint64 peak = bench::residentPeakBytes();
        const bench::MemoryUse opened = bench::memoryNow();
        const bench::ValueDigest ours = digestOf(*dataSet);

        // A fresh starting point: the dataset is still open here, and only what the plain rows add
        // should count for them.
        const bench::MemoryUse beforePlain = bench::memoryNow();
        const QList<QVariantList> rows = bench::readAssignments(plain_->get());
        const bench::MemoryUse plainRead = bench::memoryNow();
        requireEqual(ours, digestOf(rows), "open memory");

        // Sum of the natural sizes of the values, the divisor of both ratios: 30 MB of heap over
        // 10 MB of raw values prints as 3.00.
        qint64 raw = 0;
        for (const QVariantList& row : rows)
            for (const QVariant& value : row)
                raw += bench::naturalSize(value);
        const double heap = double(opened.heapBytes - before.heapBytes);
        const double resident = double(opened.residentBytes - before.residentBytes);
        const double plainHeap = double(plainRead.heapBytes - beforePlain.heapBytes);
        constexpr double MB = 1024.0 * 1024.0;
        std::printf("memory of the opened %d rows: heap %.1f MB, RSS %.1f MB", kRows, heap / MB,
                    resident / MB);
        if (peakKnown)
            std::printf(" (RSS peak during open +%.1f MB)",
                        double(peak - before.residentBytes) / MB);
        std::printf("; raw values %.1f MB; ratio heap/raw %.2f, RSS/raw %.2f (no goal); plain "
                    "QVariantList rows: heap %.1f MB\n",
                    double(raw) / MB, heap / double(raw), resident / double(raw), plainHeap / MB);
    }

    // Compares the contents once, outside the timing; the timed rounds then check only the row
    // count, which costs little.
    void openAll() {
        const std::unique_ptr<host::SClientDataSet> dataSet = assignments();
        dataSet->Open();
        requireEqual(digestOf(*dataSet), digestOf(bench::readAssignments(plain_->get())),
                     "open all rows");
        // Each timed round must begin with a closed dataset, the first one included.
        dataSet->Close();
        const bench::Timing timing = bench::compare(
            7,
            [&] {
                // Counting fetches the records that the opening has not delivered yet.
                int count = 0;
                // Only opening and counting are timed; the check and the Close() that readies the
                // next round fall outside.
                const double ms = bench::elapsedMs([&] {
                    dataSet->Open();
                    count = dataSet->RecordCount();
                });
                if (count != kRows)
                    throw std::runtime_error("the dataset lost rows");
                dataSet->Close();
                return ms;
            },
            [&] {
                // Declared outside the timed lambda, so that freeing the rows is not part of the
                // baseline's time.
                QList<QVariantList> rows;
                const double ms =
                    bench::elapsedMs([&] { rows = bench::readAssignments(plain_->get()); });
                if (rows.size() != kRows)
                    throw std::runtime_error("the baseline lost rows");
                return ms;
            });
        bench::report("open 100000 rows", "sqlite3", timing, 2.0);
    }

    // Repeats one cycle on a single dataset: close, set both parameters, open, read the name. The
    // baseline looks up the same keys in the same order through one PlainGarmentName.
    void lookupCycle() {
        const std::vector<Key> keys = lookupKeys();
        host::SClientDataSet dataSet;
        dataSet.SetRemoteServer(&connection_);
        dataSet.SetProviderName(QStringLiteral("DtsPBiPrend"));
        dataSet.Params().CreateParam(host::ftFloat, QStringLiteral("PCODPREN"));
        dataSet.Params().CreateParam(host::ftSmallint, QStringLiteral("PCODEMPR"));
        // The field is created once, before any opening, and the same pointer is read after every
        // reopening, so the loop never has to find the field by name.
        auto* name = new host::TStringField(&dataSet);
        name->SetFieldName(QStringLiteral("NOM_PREN"));
        name->SetSize(40);
        name->SetDataSet(&dataSet);
        bench::PlainGarmentName plainName(plain_->get());

        // Sized in advance: the timed loops only assign by index, and entry i on both sides
        // belongs to keys[i].
        std::vector<QString> ours(keys.size());
        std::vector<QString> baseline(keys.size());
        auto runOurs = [&] {
            return bench::elapsedMs([&] {
                for (size_t i = 0; i < keys.size(); ++i) {
                    dataSet.Close();
                    host::TParams& params = dataSet.Params();
                    params.ParamByName(QStringLiteral("PCODPREN")).SetAsFloat(keys[i].garment);
                    params.ParamByName(QStringLiteral("PCODEMPR")).SetAsSmallInt(keys[i].company);
                    dataSet.Open();
                    ours[i] = name->AsString();
                }
            });
        };
        auto runBaseline = [&] {
            return bench::elapsedMs([&] {
                for (size_t i = 0; i < keys.size(); ++i)
                    baseline[i] = plainName(keys[i].company, keys[i].garment);
            });
        };
        // One run of each side fills the vectors for the comparison below; the timed runs write
        // over them afterwards.
        runOurs();
        runBaseline();
        qsizetype found = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (ours[i] != baseline[i]) {
                std::fprintf(stderr,
                             "lookup cycle: RESULTS DIFFER at key %d/%g: ours '%s', "
                             "baseline '%s'\n",
                             keys[i].company, keys[i].garment, qPrintable(ours[i]),
                             qPrintable(baseline[i]));
                throw std::runtime_error("results differ");
            }
            // An empty name counts as a key not found.
            found += ours[i].isEmpty() ? 0 : 1;
        }
        if (found == 0 || found == qsizetype(keys.size()))
            throw std::runtime_error("the lookup keys should find some garments and miss some");
        // Each timing covers a whole pass over the keys. The line below turns it into microseconds
        // a cycle: 400 ms * 1000 / 20,000 keys = 20 us.
        const bench::Timing timing = bench::compare(5, runOurs, runBaseline);
        std::printf("single-row lookup: %.1f us a cycle ours, %.1f us sqlite3 (%lld of %lld keys "
                    "found)\n",
                    timing.oursMs * 1000.0 / double(keys.size()),
                    timing.baselineMs * 1000.0 / double(keys.size()), (long long)found,
                    (long long)keys.size());
        bench::report("close/params/open/read 20000 single-row lookups", "sqlite3", timing, 2.0);
    }

private:
    // Returns the dataset still closed, so that callers decide when the opening is measured. It
    // points at connection_ and must not outlive this object.
    std::unique_ptr<host::SClientDataSet> assignments() {
        auto dataSet = std::make_unique<host::SClientDataSet>();
        dataSet->SetRemoteServer(&connection_);
        dataSet->SetProviderName(QStringLiteral("DtsPRlEmtal"));
        dataSet->SetCommandText(QStringLiteral("SELECT * FROM RL_EMTAL"));
        return dataSet;
    }

    // Every garment of every company in turn, with every sixteenth key one that does not exist.
    std::vector<Key> lookupKeys() const {
        // With the garment first in the order, companies that share a garment code come next to
        // each other, so successive lookups can differ in the company alone.
        bench::PlainStatement select(plain_->get(), "SELECT COD_EMPR, COD_PREN FROM BI_PREND "
                                                    "ORDER BY COD_PREN, COD_EMPR");
        std::vector<Key> garments;
        while (select.step())
            garments.push_back(
                {sqlite3_column_int(select.get(), 0), sqlite3_column_double(select.get(), 1)});
        if (garments.empty())
            throw std::runtime_error("the demo database has no garments");
        std::vector<Key> keys;
        // At i = 15 the key is company 1, garment 900015; 20,000 cycles hold 1,250 such keys, all
        // different. The index runs on over them, so the garment due at that turn is passed over.
        // The modulo starts the list again when it is shorter than the cycles.
        for (int i = 0; i < kLookupCycles; ++i)
            keys.push_back(i % 16 == 15 ? Key{1, 900'000.0 + i}
                                        : garments[size_t(i) % garments.size()]);
        return keys;
    }

    // Declared first and so destroyed last: the plain connection, the client connection and this
    // object's hold on the server go before the folder with the database is removed.
    QTemporaryDir dir_;
    QString path_;
    std::shared_ptr<appserver::LocalAppServer> server_;
    host::SDCOMConnection connection_;
    std::unique_ptr<bench::PlainDatabase> plain_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Any failure, a difference in results included, ends the run with exit code 1 and skips the
    // remaining measurements. Unwinding destroys the Bench before the message is printed.
    try {
        Bench bench;
        bench.memory(); // first, while the heap holds nothing that a later open could reuse
        bench.openAll();
        bench.lookupCycle();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_dataset failed: %s\n", error.what());
        return 1;
    }
}
