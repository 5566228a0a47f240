/*
 * Builds the surroundings of each module test and records what the module asks of its server.
 * SetUp fills a temporary SQLite file with the schema and known rows, puts a LocalAppServer on it,
 * wraps that in a RecordingServer registered under "local", sets the session globals and only then
 * creates the forms. Two records run side by side: statements reach requests_ through the server's
 * statement log, late-bound calls reach the recorder's own list. The direct helpers sql and scalar
 * open the file themselves, so their statements appear in neither.
 */
#include "ModuleFixture.h"

#include "UCrearPrograma.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

// The inserts name no columns, so their values must follow the schema's column order. Tests rely
// on exact rows: applicant 100 of company 1 holds garments 1 and 2 but not 3, applicant 300 holds
// none, and BI_EMPLE has employee 200 without a row in NM_CONTR. Codes repeat across companies
// with other names, so a query that loses its company condition shows up in the result.
const char* const kRows[] = {
    "INSERT INTO GN_EMPRE VALUES (1, 'Textiles Andinos S.A.', '900123456-7', NULL)",
    "INSERT INTO GN_EMPRE VALUES (2, 'Confecciones del Valle', '800765432-1', NULL)",
    "INSERT INTO RL_EMPLE VALUES (1, 100, 'ANA MARIA', 'PEREZ GOMEZ')",
    "INSERT INTO RL_EMPLE VALUES (1, 200, 'LUIS', 'ROJAS')",
    "INSERT INTO RL_EMPLE VALUES (1, 300, 'MARIA DE LOS ANGELES CAROLINA', "
    "'VALDERRAMA DE LA TORRE MONTESINOS DE OCA')",
    "INSERT INTO RL_EMPLE VALUES (2, 100, 'PEDRO', 'DIAZ')",
    "INSERT INTO RL_EMPLE VALUES (0, 50, 'SIN', 'EMPRESA')",
    "INSERT INTO BI_PREND VALUES (1, 1, 'CAMISA', 'ALGODON')",
    "INSERT INTO BI_PREND VALUES (1, 2, 'PANTALON', 'DRIL')",
    "INSERT INTO BI_PREND VALUES (1, 3, 'BOTAS', 'CUERO')",
    "INSERT INTO BI_PREND VALUES (2, 1, 'CAMISA DE LINO', 'LINO')",
    "INSERT INTO BI_PREND VALUES (0, 1, 'CAMISA', 'ALGODON')",
    "INSERT INTO BI_PRTAL VALUES (1, 1, 'S', 'PEQUEÑA')",
    "INSERT INTO BI_PRTAL VALUES (1, 1, 'M', 'MEDIANA')",
    "INSERT INTO BI_PRTAL VALUES (1, 2, '32', 'TREINTA Y DOS')",
    "INSERT INTO BI_PRTAL VALUES (2, 1, 'S', 'PEQUEÑA DOS')",
    "INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', 'A', 1, 200, 1, 'S', NULL)",
    "INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', 'A', 1, 100, 1, 'M', NULL)",
    "INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', 'A', 1, 100, 2, '32', NULL)",
    "INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', 'A', 2, 100, 1, 'S', NULL)",
    "INSERT INTO RL_EMTAL VALUES ('ana', '2026-12-01 08:00:00.000', 'A', 0, 50, 1, NULL, NULL)",
    "INSERT INTO BI_EMPLE VALUES (1, 100, 'ANA MARIA', 'PEREZ GOMEZ', 'ANALISTA', 3500000, NULL, "
    "NULL, NULL)",
    "INSERT INTO BI_EMPLE VALUES (1, 200, 'LUIS', 'ROJAS', 'OPERARIO', 1800000, NULL, NULL, NULL)",
    "INSERT INTO NM_CONTR VALUES (1, 1, 100, 'FIJO', NULL, NULL)",
    "INSERT INTO NM_CONTR VALUES (1, 2, 100, 'OBRA', NULL, NULL)",
    "INSERT INTO GN_PROGR VALUES ('QBiPrend', '/opt/quendal/QBiPrend.sdql', 'Prendas', "
    "'BI_PREND')",
    "INSERT INTO GN_PROGR VALUES ('QRlEmple', '/opt/quendal/QRlEmple.sdql', 'Postulantes', "
    "'RL_EMPLE')",
};

struct Database {
    explicit Database(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &handle) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(handle));
    }
    ~Database() { sqlite3_close(handle); }
    sqlite3* handle = nullptr;
};

} // namespace

// The arguments are recorded before `instead` runs, so the list keeps them as the module sent
// them, even if the function changes them or throws. Once `instead` is set, each late-bound call
// counts as handled, including methods the function does nothing for.
bool RecordingServer::replaced(const QString& method, QVariantList& args) {
    calls.append({method, args});
    if (instead)
        instead(method, args);
    return bool(instead);
}

QVariant RecordingServer::call(const QString& serverName, const QString& method,
                               QVariantList& args) {
    // A replaced call returns a null QVariant; the test's function can hand data back only through
    // args.
    return replaced(method, args) ? QVariant() : ForwardingServer::call(serverName, method, args);
}

QVariant RecordingServer::call(const QString& serverName, const QString& method, QVariantList& args,
                               appserver::CallProgress& progress,
                               const std::function<void()>& waiting) {
    return replaced(method, args)
               ? QVariant()
               : ForwardingServer::call(serverName, method, args, progress, waiting);
}

// Ignores case and returns the first match, so a name bound twice shows its first value. A missing
// name yields a text naming it, which makes a failed comparison readable; converted with toInt(),
// that text would read as 0.
QVariant Request::param(const QString& name) const {
    for (const appserver::Param& p : params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    return QVariant(QStringLiteral("<sin parámetro %1>").arg(name));
}

void ModuleFixture::SetUp() {
    path_ = dir_.filePath(QStringLiteral("tallas.sqlite"));
    db::createSchema(path_);
    // Each row goes in over its own connection, and a failing one throws, so no test starts on
    // partial data.
    for (const char* row : kRows)
        sql(QString::fromUtf8(row));
    server_ = std::make_shared<appserver::LocalAppServer>(path_);
    server_->sessions().setStatementLog([this](const QString& provider, const QString& commandText,
                                               const appserver::Params& params) {
        // Catches the globals at the very first request. take() empties requests_ later, so the
        // second condition, with -1 meaning not caught yet, keeps a later request from overwriting
        // them.
        if (requests_.isEmpty() && parametroEnPreparacion_ < 0) {
            nombreProgEnPreparacion_ = gStNombProg;
            campoLlaveEnPreparacion_ = gStCampoLlave;
            parametroEnPreparacion_ = gByParametro;
        }
        requests_.append({provider, commandText, params});
    });
    recording_ = std::make_shared<RecordingServer>(server_);
    // The factory holds its own shared pointer and returns this same recorder each time, so
    // separate connections land in one list.
    auto server = recording_;
    host::registerServerFactory(QStringLiteral("local"), [server] { return server; });
    // These globals outlive a single test; they are reset before the forms exist so that nothing
    // from the previous test reaches the set-up.
    gStNombProg.clear();
    gStCampoLlave.clear();
    gByParametro = 0;
    gStProtocolo = QStringLiteral("local");
    gStCodiUsua = QStringLiteral("ana");
    gStPassUsua = QStringLiteral("clave");
    gStCodiEmpr = QStringLiteral("1");
    gStTipoUsuario = QStringLiteral("A");
    host::Application()->Tag = 1;
    // Comes last because creating the forms already sends requests, which need the factory, the
    // log and the session values in place.
    CrearFormas();
}

void ModuleFixture::TearDown() {
    // Runs while the fixture's members still exist, since the statement log writes into them
    // through `this`.
    DescargarModulo();
}

void ModuleFixture::sql(const QString& statement) const {
    Database db(path_);
    char* error = nullptr;
    if (sqlite3_exec(db.handle, statement.toUtf8().constData(), nullptr, nullptr, &error) !=
        SQLITE_OK) {
        // The message is copied before sqlite3_free releases the buffer it came from.
        const std::string message = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error(message + ": " + statement.toStdString());
    }
}

// Returns a null QVariant for no row, for an SQL NULL and for a statement that does not compile.
// Integers come back as 64-bit values, hence the qlonglong in expected results.
QVariant ModuleFixture::scalar(const QString& statement) const {
    Database db(path_);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.handle, statement.toUtf8().constData(), -1, &stmt, nullptr);
    QVariant value;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_INTEGER:
            value = sqlite3_column_int64(stmt, 0);
            break;
        case SQLITE_FLOAT:
            value = sqlite3_column_double(stmt, 0);
            break;
        case SQLITE_NULL:
            break;
        default:
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
    }
    // Must precede the end of `db`, because sqlite3_close refuses a connection with open
    // statements.
    sqlite3_finalize(stmt);
    return value;
}

// Empties the whole record even when a provider is given: requests of other providers are dropped,
// not kept for the next call.
QList<Request> ModuleFixture::take(const QString& provider) {
    QList<Request> taken;
    for (const Request& request : std::as_const(requests_))
        if (provider.isEmpty() || request.provider == provider)
            taken.append(request);
    requests_.clear();
    return taken;
}
