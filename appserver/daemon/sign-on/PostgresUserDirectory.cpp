#include "sign-on/PostgresUserDirectory.h"

#include <libpq-fe.h>

#include <vector>

namespace appserver::daemon {
namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// How long a lost connection is tried again: a standby may be taking the primary's place.
constexpr std::chrono::seconds reconnectFor(10);

} // namespace

PostgresUserDirectory::PostgresUserDirectory(const PostgresConfig& config) {
    connection_ = pq::connect(config.host, config.port, config.database, config.writer,
                              config.writerPassword, {}, pq::Target::ReadWrite);
    if (PQstatus(connection_.get()) != CONNECTION_OK)
        throw Error(Error::Kind::Database,
                    QStringLiteral("No se pudo conectar con la base de datos %1 en %2 como %3 "
                                   "para leer los usuarios: %4")
                        .arg(config.database, pq::servers(config.host, config.port), config.writer,
                             QString::fromUtf8(PQerrorMessage(connection_.get())).trimmed()));
    PQsetNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
}

void PostgresUserDirectory::fail() const {
    throw Error(Error::Kind::Database,
                QStringLiteral("La tabla de usuarios no se pudo usar: %1")
                    .arg(QString::fromUtf8(PQerrorMessage(connection_.get())).trimmed()));
}

// A session the server closed between transactions is opened again.
void PostgresUserDirectory::reconnectIfLost() {
    if (PQstatus(connection_.get()) == CONNECTION_OK)
        return;
    if (!pq::reconnect(connection_.get(), reconnectFor))
        fail();
}

void PostgresUserDirectory::execute(const char* sql) {
    const Result result(PQexec(connection_.get(), sql), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        fail();
}

void PostgresUserDirectory::begin() {
    reconnectIfLost();
    execute("BEGIN");
    inTransaction_ = true;
}

void PostgresUserDirectory::commit() {
    inTransaction_ = false;
    execute("COMMIT");
}

void PostgresUserDirectory::rollback() noexcept {
    inTransaction_ = false;
    PQclear(PQexec(connection_.get(), "ROLLBACK"));
}

// Every value goes as text; the engine gives each the type of the column it is compared with
// or stored in.
QList<QStringList> PostgresUserDirectory::rows(const char* sql, const QVariantList& values) {
    if (!inTransaction_)
        reconnectIfLost();
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    texts.reserve(size_t(values.size()));
    for (const QVariant& value : values)
        pointers.push_back(texts.emplace_back(value.toString().toUtf8()).constData());
    const auto run = [&] {
        return Result(PQexecParams(connection_.get(), sql, int(pointers.size()), nullptr,
                                   pointers.data(), nullptr, nullptr, 0),
                      &PQclear);
    };
    Result result = run();
    // A session the server ended while it was idle is noticed only now; outside a transaction
    // the statement had changed nothing and runs again on a new one.
    if (!inTransaction_ && PQstatus(connection_.get()) != CONNECTION_OK) {
        reconnectIfLost();
        result = run();
    }
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail();
    QList<QStringList> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        QStringList columns;
        for (int column = 0; column < PQnfields(result.get()); ++column)
            columns.append(QString::fromUtf8(PQgetvalue(result.get(), row, column)));
        rows.append(columns);
    }
    return rows;
}

} // namespace appserver::daemon
