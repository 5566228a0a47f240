// Opening the order summary (Ctrl+R) of the real window over 1,000,000 assignments on the
// embedded server, against the grouped statement it rests on, run alone on the bare SQLite C
// API.
#include "Measure.h"
#include "OffscreenMain.h"
#include "PlainSqlite.h"

#include "UCrearPrograma.h"
#include "UResumenTallas.h"
#include "URlEmtal.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kAssignments = 1'000'000;
constexpr int kRepetitions = 7;

// The baseline: the counts by garment and size of the company, and their sum.
int groupedAlone(bench::PlainStatement& statement) {
    int total = 0;
    while (statement.step())
        total += sqlite3_column_int(statement.get(), 2);
    statement.reset();
    return total;
}

void run() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("resumen.sqlite"));
    const double createMs = bench::elapsedMs([&] {
        db::createDemoDatabase(path, db::DemoSize{1, kAssignments / 4, kAssignments, 20261222});
    });
    auto server = std::make_shared<appserver::LocalAppServer>(path);
    host::registerServerFactory(QStringLiteral("local"), [server] { return server; });
    gStProtocolo = QStringLiteral("local");
    gStCodiUsua = QStringLiteral("ana");
    gStCodiEmpr = QStringLiteral("1");
    host::Application()->Tag = 1;
    CrearFormas(); // the window opens the list of the company, its first rows read

    bench::PlainDatabase plain(path);
    bench::PlainStatement grouped(plain.get(), "SELECT COD_PREN, COD_TALL, COUNT(*) FROM RL_EMTAL "
                                               "WHERE COD_EMPR = 1 GROUP BY COD_PREN, COD_TALL");
    int oursTotal = 0;
    int baselineTotal = 0;
    const bench::Timing timing = bench::compare(
        kRepetitions,
        [&] {
            return bench::elapsedMs([&] {
                TFrmResumenTallas resumen(*FrmRlEmtal);
                oursTotal = resumen.Resumen().total;
            });
        },
        [&] { return bench::elapsedMs([&] { baselineTotal = groupedAlone(grouped); }); });
    if (oursTotal != kAssignments || baselineTotal != kAssignments)
        throw std::runtime_error("RESULTS DIFFER: the summary or the statement miscounted");
    std::printf("%d assignments of one company (database made in %.0f ms); the summary counts "
                "%d\n",
                kAssignments, createMs, oursTotal);
    bench::report("opening the summary (counts, garments, sizes, table and chart)",
                  "grouped statement alone", timing, 2.0);
    DescargarModulo();
}

} // namespace

int main(int argc, char** argv) {
    return bench::offscreenMain(argc, argv, "bench_summary", run);
}
