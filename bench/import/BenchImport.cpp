// An import of 100,000 sizes on the embedded server: the preview (reading the file, the
// company's data, every row checked, the preview window) and the transaction that applies them,
// against a plain split of the file's lines and plain prepared writes on the bare SQLite C API
// that store the same rows and the same history rows, one for each column a row changes. Each
// transaction runs on a copy of its own of the database, and both copies must end up equal.
#include "Measure.h"
#include "OffscreenMain.h"
#include "PlainSqlite.h"

#include "DImportarTallas.h"
#include "UImportarTallas.h"

#include "DaemonRunner.h"

#include "appserver/LocalAppServer.h"
#include "appserver/RemoteAppServer.h"
#include "appserver/protocol/Messages.h"
#include "appserver/protocol/Types.h"
#include "db/DemoData.h"
#include "host/core/HostGlobals.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 100'000;
constexpr int kRepetitions = 5;
constexpr int kApplyRepetitions = 3;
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

// The baseline's transaction, on a connection that writes as the server's does (foreign keys
// checked): each row inserted, or its size changed where it still holds the size read, stamped
// with the same time and user, and one history row for each column whose value it changes.
struct WritingDatabase {
    explicit WritingDatabase(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &handle) != SQLITE_OK)
            throw std::runtime_error("cannot open the baseline's database");
    }
    ~WritingDatabase() { sqlite3_close(handle); }
    sqlite3* get() const { return handle; }
    sqlite3* handle = nullptr;
};

void bindText(bench::PlainStatement& statement, int index, const QByteArray& text) {
    if (text.isNull())
        sqlite3_bind_null(statement.get(), index);
    else
        sqlite3_bind_text(statement.get(), index, text.constData(), int(text.size()),
                          SQLITE_TRANSIENT);
}

QByteArray code(double value) {
    return QByteArray::number(qint64(value));
}

void applyPlainly(const QString& database, const QList<FilaImportada>& filas,
                  const QByteArray& stamp) {
    WritingDatabase db(database);
    sqlite3_exec(db.get(),
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; "
                 "BEGIN IMMEDIATE",
                 nullptr, nullptr, nullptr);
    bench::PlainStatement insert(db.get(), "INSERT INTO RL_EMTAL (ACT_USUA, ACT_HORA, ACT_ESTA, "
                                           "COD_EMPR, COD_EMPL, COD_PREN, COD_TALL) VALUES ('ana', "
                                           "?4, 'A', 1, ?1, ?2, ?3)");
    bench::PlainStatement update(db.get(),
                                 "UPDATE RL_EMTAL SET ACT_USUA = 'ana', ACT_HORA = ?4, "
                                 "ACT_ESTA = 'M', COD_TALL = ?3 WHERE COD_EMPR = 1 AND "
                                 "COD_EMPL = ?1 AND COD_PREN = ?2 AND RTRIM(COD_TALL) IS ?5");
    bench::PlainStatement history(
        db.get(), "INSERT INTO GN_HISTO (HIS_TABL, HIS_LLAV, COD_EMPR, COD_USUA, HIS_HORA, "
                  "HIS_OPER, HIS_COLU, HIS_ANTE, HIS_NUEV) VALUES ('RL_EMTAL', ?1, 1, 'ana', ?2, "
                  "?3, ?4, ?5, ?6)");
    bindText(history, 2, stamp);
    for (const FilaImportada& fila : filas) {
        const bool nueva = fila.estado == EstadoImportacion::Nueva;
        if (!nueva && fila.estado != EstadoImportacion::Cambio)
            continue;
        bench::PlainStatement& write = nueva ? insert : update;
        const QByteArray talla = fila.talla.toUtf8();
        sqlite3_bind_double(write.get(), 1, fila.codigoEmpleado);
        sqlite3_bind_double(write.get(), 2, fila.codigoPrenda);
        bindText(write, 3, talla);
        bindText(write, 4, stamp);
        if (!nueva)
            bindText(write, 5, fila.tallaAnterior.toUtf8());
        write.step();
        write.reset();
        if (sqlite3_changes(db.get()) != 1)
            throw std::runtime_error("the baseline met a row changed meanwhile");
        bindText(history, 1, "1 | " + code(fila.codigoEmpleado) + " | " + code(fila.codigoPrenda));
        bindText(history, 3, nueva ? "I" : "U");
        // The columns in table order, with the value read and the value written.
        const auto old = [&](const char* column) {
            const QVariant value = fila.original.value(QString::fromLatin1(column));
            return value.isNull() ? QByteArray() : value.toString().toUtf8();
        };
        const std::pair<const char*, std::pair<QByteArray, QByteArray>> columns[] = {
            {"ACT_USUA", {old("ACT_USUA"), "ana"}},
            {"ACT_ESTA", {old("ACT_ESTA"), nueva ? "A" : "M"}},
            {"COD_EMPR", {nueva ? QByteArray() : "1", "1"}},
            {"COD_EMPL",
             {nueva ? QByteArray() : code(fila.codigoEmpleado), code(fila.codigoEmpleado)}},
            {"COD_PREN", {nueva ? QByteArray() : code(fila.codigoPrenda), code(fila.codigoPrenda)}},
            {"COD_TALL", {nueva ? QByteArray() : fila.tallaAnterior.toUtf8(), talla}},
        };
        for (const auto& [column, values] : columns) {
            if (values.first == values.second && values.first.isNull() == values.second.isNull())
                continue;
            bindText(history, 4, column);
            bindText(history, 5, values.first);
            bindText(history, 6, values.second);
            history.step();
            history.reset();
        }
    }
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
}

// The time the server stamped its transaction with, as stored.
QByteArray lastStamp(const QString& database) {
    bench::PlainDatabase db(database);
    bench::PlainStatement last(db.get(), "SELECT HIS_HORA FROM GN_HISTO ORDER BY HIS_NUME DESC "
                                         "LIMIT 1");
    if (!last.step())
        throw std::runtime_error("the server wrote no history");
    return last.text(0).toUtf8();
}

// Rows of `table` that one database holds and the other does not, both ways.
int differingRows(const QString& one, const QString& other, const char* table) {
    bench::PlainDatabase db(one);
    const QByteArray attach = "ATTACH DATABASE '" + other.toUtf8() + "' AS other";
    sqlite3_exec(db.get(), attach.constData(), nullptr, nullptr, nullptr);
    const QByteArray sql = QByteArray("SELECT (SELECT COUNT(*) FROM (SELECT * FROM main.") + table +
                           " EXCEPT SELECT * FROM other." + table +
                           ")) + (SELECT COUNT(*) FROM (SELECT * FROM other." + table +
                           " EXCEPT SELECT * FROM main." + table + "))";
    bench::PlainStatement count(db.get(), sql.constData());
    count.step();
    return sqlite3_column_int(count.get(), 0);
}

int storedOfCompany(const QString& database) {
    bench::PlainDatabase db(database);
    bench::PlainStatement count(db.get(), "SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPR = 1");
    count.step();
    return sqlite3_column_int(count.get(), 0);
}

int historyRows(const QString& database) {
    bench::PlainDatabase db(database);
    bench::PlainStatement count(db.get(), "SELECT COUNT(*) FROM GN_HISTO");
    count.step();
    return sqlite3_column_int(count.get(), 0);
}

// The same import once through the daemon on SQLite, with its default frame limit: the size of
// the request and how long the whole import takes.
struct ThroughDaemon {
    qint64 requestBytes = 0;
    double ms = 0;
};

// The bytes of the request that imports only the rows of `filas` in `estado`, and how many
// those are.
std::pair<qint64, qsizetype> requestOf(const QList<FilaImportada>& filas,
                                       EstadoImportacion estado) {
    QList<FilaImportada> some;
    std::copy_if(filas.begin(), filas.end(), std::back_inserter(some),
                 [estado](const FilaImportada& fila) { return fila.estado == estado; });
    const appserver::protocol::CallArguments call{kServer, QStringLiteral("ImportarTallas"),
                                                  CambiosDeImportacion(some, 1)};
    return {appserver::protocol::encode(call).size(), some.size()};
}

ThroughDaemon applyThroughDaemon(const QString& database, const QList<FilaImportada>& filas) {
    const QByteArray password = "Clave-De-Banco-1";
    const CommandResult added = runDaemonCommand(
        {QStringLiteral("--database"), database, QStringLiteral("--add-user"),
         QStringLiteral("ana"), QStringLiteral("--companies"), QStringLiteral("1")},
        password + '\n');
    if (added.exitCode != 0)
        throw std::runtime_error("cannot add the daemon's user: " + added.output.toStdString());
    DaemonProcess daemon;
    if (!daemon.start({QStringLiteral("--database"), database, QStringLiteral("--port"),
                       QStringLiteral("0"), QStringLiteral("--insecure-tcp")}))
        throw std::runtime_error("the daemon did not start: " + daemon.output().toStdString());
    appserver::RemoteAppServer remote(QStringLiteral("127.0.0.1"), daemon.port(),
                                      appserver::Channel::LoopbackTcp);
    remote.signOn({QStringLiteral("ana"), QString::fromLatin1(password), 1});
    const appserver::protocol::CallArguments call{kServer, QStringLiteral("ImportarTallas"),
                                                  CambiosDeImportacion(filas, 1)};
    ThroughDaemon measured;
    measured.requestBytes = appserver::protocol::encode(call).size();
    measured.ms = bench::elapsedMs([&] { AplicarImportacion(remote, kServer, filas, 1); });
    return measured;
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

    // Each transaction on a copy of its own of the same database, alternating; the baseline
    // stamps its rows with the time the server stamped its own, so that both copies must end
    // up holding the same rows, history included.
    std::vector<double> oursApply;
    std::vector<double> plainApply;
    for (int i = 0; i < kApplyRepetitions; ++i) {
        const QString ours = dir.filePath(QStringLiteral("ours%1.sqlite").arg(i));
        const QString plain = dir.filePath(QStringLiteral("plain%1.sqlite").arg(i));
        QFile::copy(original, ours);
        QFile::copy(original, plain);
        {
            appserver::LocalAppServer oursServer(ours);
            oursServer.signOn({QStringLiteral("ana"), {}, 1});
            oursApply.push_back(
                bench::elapsedMs([&] { AplicarImportacion(oursServer, kServer, filas, 1); }));
        }
        const QByteArray stamp = lastStamp(ours);
        plainApply.push_back(bench::elapsedMs([&] { applyPlainly(plain, filas, stamp); }));
        if (storedOfCompany(ours) != before + cuentas.at(0) ||
            differingRows(ours, plain, "RL_EMTAL") != 0 ||
            differingRows(ours, plain, "GN_HISTO") != 0)
            throw std::runtime_error("RESULTS DIFFER: the transactions stored other rows");
        QFile::remove(ours);
        QFile::remove(plain);
    }
    const double oursApplyMs = bench::median(oursApply);
    const double plainApplyMs = bench::median(plainApply);

    const QString served = dir.filePath(QStringLiteral("served.sqlite"));
    const QString plain = dir.filePath(QStringLiteral("plain.sqlite"));
    QFile::copy(original, served);
    QFile::copy(original, plain);
    const ThroughDaemon remote = applyThroughDaemon(served, filas);
    applyPlainly(plain, filas, lastStamp(served));
    if (storedOfCompany(served) != storedOfCompany(plain) ||
        historyRows(served) != historyRows(plain))
        throw std::runtime_error("RESULTS DIFFER: the daemon stored other rows");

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
    line("applying in one transaction (stamps, checks, history), median of 3",
         "plain prepared writes of the same rows and history", oursApplyMs, plainApplyMs, 5000);
    const double mebibyte = 1024 * 1024;
    std::printf("the same through the daemon on SQLite: %.0f ms, one request of %.1f MB (the "
                "daemon's default max-frame: %.0f MB)\n",
                remote.ms, double(remote.requestBytes) / mebibyte,
                double(appserver::protocol::defaultMaxFrame) / mebibyte);
    const auto [newBytes, news] = requestOf(filas, EstadoImportacion::Nueva);
    const auto [changeBytes, changes] = requestOf(filas, EstadoImportacion::Cambio);
    std::printf("a request of %d rows takes %.1f MB when all are new, %.1f MB when all are "
                "changes\n",
                kRows, double(newBytes) / double(news) * kRows / mebibyte,
                double(changeBytes) / double(changes) * kRows / mebibyte);
}

} // namespace

int main(int argc, char** argv) {
    return bench::offscreenMain(argc, argv, "bench_import", run);
}
