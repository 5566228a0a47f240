// An import of 100,000 sizes on the embedded server: the preview (reading the file, the
// company's data, every row checked, the preview window) and the transaction that applies them,
// against a plain split of the file's lines and plain prepared inserts of the same rows, with a
// history row each, on the bare SQLite C API.
#include "Measure.h"
#include "OffscreenMain.h"
#include "PlainSqlite.h"

#include "DImportarTallas.h"
#include "UImportarTallas.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/HostGlobals.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kRows = 100'000;
constexpr int kRepetitions = 5;
const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");

// One row per applicant and garment, as many as kRows, each with one of the garment's sizes;
// the applicants that hold the garment already get another size.
QByteArray fileRows(const QString& database) {
    bench::PlainDatabase db(database);
    bench::PlainStatement pairs(db.get(),
                                "SELECT E.COD_EMPL, T.COD_PREN, MIN(T.COD_TALL) FROM RL_EMPLE E, "
                                "BI_PRTAL T WHERE E.COD_EMPR = 1 AND T.COD_EMPR = 1 GROUP BY "
                                "E.COD_EMPL, T.COD_PREN ORDER BY 1, 2");
    QByteArray text = "Identificación;Prenda;Talla\r\n";
    int rows = 0;
    while (rows < kRows && pairs.step()) {
        text += QByteArray::number(sqlite3_column_int64(pairs.get(), 0)) + ';' +
                QByteArray::number(sqlite3_column_int64(pairs.get(), 1)) + ';' +
                pairs.trimmedText(2).toUtf8() + "\r\n";
        ++rows;
    }
    if (rows < kRows)
        throw std::runtime_error("the demo database has too few applicants");
    return text;
}

// The baseline's preview: the lines split into their three cells.
int plainSplit(const QByteArray& text) {
    int cells = 0;
    for (const QByteArray& line : text.split('\n'))
        cells += int(line.trimmed().split(';').size());
    return cells;
}

// The baseline's transaction: each row inserted, or its size changed, with a history row.
// A connection that writes, as the server's.
struct WritingDatabase {
    explicit WritingDatabase(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &handle) != SQLITE_OK)
            throw std::runtime_error("cannot open the baseline's database");
    }
    ~WritingDatabase() { sqlite3_close(handle); }
    sqlite3* get() const { return handle; }
    sqlite3* handle = nullptr;
};

void plainApply(const QString& database, const QList<FilaImportada>& filas) {
    WritingDatabase db(database);
    sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN IMMEDIATE",
                 nullptr, nullptr, nullptr);
    bench::PlainStatement insert(db.get(), "INSERT INTO RL_EMTAL (ACT_USUA, ACT_HORA, ACT_ESTA, "
                                           "COD_EMPR, COD_EMPL, COD_PREN, COD_TALL) VALUES ('ana', "
                                           "'2027-01-01 00:00:00.000', 'A', 1, ?, ?, ?)");
    bench::PlainStatement update(db.get(),
                                 "UPDATE RL_EMTAL SET COD_TALL = ?3, ACT_ESTA = 'M' "
                                 "WHERE COD_EMPR = 1 AND COD_EMPL = ?1 AND COD_PREN = ?2");
    bench::PlainStatement history(
        db.get(), "INSERT INTO GN_HISTO (HIS_TABL, HIS_LLAV, COD_EMPR, COD_USUA, HIS_HORA, "
                  "HIS_OPER, HIS_COLU, HIS_ANTE, HIS_NUEV) VALUES ('RL_EMTAL', ?, 1, 'ana', "
                  "'2027-01-01 00:00:00.000', 'I', 'COD_TALL', NULL, ?)");
    for (const FilaImportada& fila : filas) {
        if (fila.estado != EstadoImportacion::Nueva && fila.estado != EstadoImportacion::Cambio)
            continue;
        bench::PlainStatement& write = fila.estado == EstadoImportacion::Nueva ? insert : update;
        const QByteArray talla = fila.talla.toUtf8();
        sqlite3_bind_double(write.get(), 1, fila.codigoEmpleado);
        sqlite3_bind_double(write.get(), 2, fila.codigoPrenda);
        sqlite3_bind_text(write.get(), 3, talla.constData(), int(talla.size()), SQLITE_TRANSIENT);
        write.step();
        write.reset();
        const QByteArray llave =
            QByteArray("1 | ") + fila.empleado.toUtf8() + " | " + fila.prenda.toUtf8();
        sqlite3_bind_text(history.get(), 1, llave.constData(), int(llave.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(history.get(), 2, talla.constData(), int(talla.size()), SQLITE_TRANSIENT);
        history.step();
        history.reset();
    }
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
}

int storedOfCompany(const QString& database) {
    bench::PlainDatabase db(database);
    bench::PlainStatement count(db.get(), "SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPR = 1");
    count.step();
    return sqlite3_column_int(count.get(), 0);
}

void run() {
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("original.sqlite"));
    db::createDemoDatabase(original, db::DemoSize{1, 30'000, 20'000, 20261222});
    const QString sheet = dir.filePath(QStringLiteral("tallas.csv"));
    const QByteArray text = fileRows(original);
    {
        QFile out(sheet);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            throw std::runtime_error("cannot write the file of sizes");
    }
    gStCodiUsua = QStringLiteral("ana");
    appserver::LocalAppServer server(original);
    server.signOn({QStringLiteral("ana"), {}, 1});

    QList<FilaImportada> filas;
    QList<int> cuentas;
    int cells = 0;
    const bench::Timing preview = bench::compare(
        kRepetitions,
        [&] {
            return bench::elapsedMs([&] {
                HojaTallas hoja = LeerArchivoTallas(sheet);
                TFrmImportarTallas vista(sheet, std::move(hoja),
                                         LeerDatosEmpresa(server, kServer, 1));
                filas = vista.Filas();
                cuentas = vista.Cuentas();
            });
        },
        [&] {
            return bench::elapsedMs([&] {
                QFile in(sheet);
                in.open(QIODevice::ReadOnly);
                cells = plainSplit(in.readAll());
            });
        });
    if (filas.size() != kRows || cuentas.at(3) != 0 || cells < 3 * kRows)
        throw std::runtime_error("RESULTS DIFFER: the preview did not take every row");
    const int before = storedOfCompany(original);

    // Each transaction on a copy of its own of the same database, once.
    const QString ours = dir.filePath(QStringLiteral("ours.sqlite"));
    const QString plain = dir.filePath(QStringLiteral("plain.sqlite"));
    QFile::copy(original, ours);
    QFile::copy(original, plain);
    appserver::LocalAppServer oursServer(ours);
    oursServer.signOn({QStringLiteral("ana"), {}, 1});
    const double oursApplyMs =
        bench::elapsedMs([&] { AplicarImportacion(oursServer, kServer, filas, 1); });
    const double plainApplyMs = bench::elapsedMs([&] { plainApply(plain, filas); });
    if (storedOfCompany(ours) != before + cuentas.at(0) ||
        storedOfCompany(plain) != storedOfCompany(ours))
        throw std::runtime_error("RESULTS DIFFER: the transactions stored other rows");

    std::printf("%d rows: %d new, %d changes, %d unchanged; the company held %d assignments\n",
                kRows, cuentas.at(0), cuentas.at(1), cuentas.at(2), before);
    // The goals are times of ours; the baselines show what the bare engine takes for the same.
    const auto line = [](const char* what, const char* baseline, double oursMs, double baseMs,
                         double goalMs) {
        std::printf("%s: ours %.0f ms, %s %.0f ms, ratio %.2f (goal: ours <= %.0f ms)%s\n", what,
                    oursMs, baseline, baseMs, oursMs / baseMs, goalMs,
                    oursMs <= goalMs ? "" : " GOAL MISSED");
    };
    line("preview (file, company data, rows checked, window)", "plain split of the file",
         preview.oursMs, preview.baselineMs, 2000);
    line("applying in one transaction (stamps, checks, history)",
         "plain prepared writes with a history row", oursApplyMs, plainApplyMs, 5000);
}

} // namespace

int main(int argc, char** argv) {
    return bench::offscreenMain(argc, argv, "bench_import", run);
}
