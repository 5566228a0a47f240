/*
 * Reads go over the reader's pooled connection and the update transaction over the writer's. The
 * constructor prepares the statements by name, and a name exists only on the connection that
 * prepared it, so lookUp and readHundred depend on the first connection and update on the second.
 * Set-up and transaction commands throw when they fail, while a wrong result of a prepared
 * statement comes back as false. update also keeps the last stored row between calls.
 */
#include "PooledPeer.h"

#include "Baselines.h"

#include <QDateTime>

#include <memory>
#include <stdexcept>

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The main table's provider's statements, as the daemon's writer sends them.
constexpr const char* rereadSql = "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_EMPL, "
                                  "COD_PREN, COD_TALL, CAS_CONT FROM RL_EMTAL WHERE COD_EMPR = $1 "
                                  "AND COD_EMPL = $2 AND COD_PREN = $3";
// $1 to $8 are the new values and $9 to $16 the old ones, both in the order of Column. IS NOT
// DISTINCT FROM lets NULL match NULL, which = would not; rtrim and date_trunc have to agree with
// asCompared.
constexpr const char* updateSql =
    "UPDATE RL_EMTAL SET ACT_USUA = $1, ACT_HORA = $2, ACT_ESTA = $3, COD_EMPR = $4, COD_EMPL = "
    "$5, COD_PREN = $6, COD_TALL = $7, CAS_CONT = $8 WHERE rtrim(ACT_USUA) IS NOT DISTINCT FROM $9 "
    "AND date_trunc('milliseconds', ACT_HORA) IS NOT DISTINCT FROM $10 AND rtrim(ACT_ESTA) IS NOT "
    "DISTINCT FROM $11 AND COD_EMPR IS NOT DISTINCT FROM $12 AND COD_EMPL IS NOT DISTINCT FROM $13 "
    "AND COD_PREN IS NOT DISTINCT FROM $14 AND rtrim(COD_TALL) IS NOT DISTINCT FROM $15 AND "
    "CAS_CONT IS NOT DISTINCT FROM $16";
constexpr const char* historySql =
    "INSERT INTO GN_HISTO (HIS_TABL, HIS_LLAV, COD_EMPR, COD_USUA, HIS_HORA, HIS_OPER, HIS_COLU, "
    "HIS_ANTE, HIS_NUEV) VALUES ($1, $2, $3, $4, $5, $6, 'CAS_CONT', $7, $8)";
// The order is that of rereadSql's columns and updateSql's parameters; update indexes rows with
// it, so the three change together.
enum Column { ActUsua, ActHora, ActEsta, CodEmpr, CodEmpl, CodPren, CodTall, CasCont };

// The daemon's placeholders in libpq's numbering.
QByteArray numbered(const char* sql) {
    // A plain text replacement: "COD_EMPR = :E AND COD_EMPL = :C" becomes "COD_EMPR = $1 AND
    // COD_EMPL = $2".
    return QByteArray(sql).replace(":E", "$1").replace(":C", "$2").replace(":P", "$3");
}

void require(bool done, PGconn* connection) {
    if (!done)
        throw std::runtime_error(PQerrorMessage(connection));
}

void prepare(PGconn* connection, const char* name, const QByteArray& sql) {
    const Result result(PQprepare(connection, name, sql.constData(), 0, nullptr), &PQclear);
    require(PQresultStatus(result.get()) == PGRES_COMMAND_OK, connection);
}

void command(PGconn* connection, const char* sql) {
    const Result result(PQexec(connection, sql), &PQclear);
    require(PQresultStatus(result.get()) == PGRES_COMMAND_OK, connection);
}

// Runs a prepared statement with text values (a null QByteArray for NULL).
Result run(PGconn* connection, const char* name, const std::vector<QByteArray>& values) {
    // The pointers borrow the bytes of `values`, which outlives the call. Without lengths or
    // formats libpq reads each as text up to its terminating zero.
    std::vector<const char*> pointers;
    for (const QByteArray& value : values)
        pointers.push_back(value.isNull() ? nullptr : value.constData());
    return Result(PQexecPrepared(connection, name, int(pointers.size()), pointers.data(), nullptr,
                                 nullptr, 0),
                  &PQclear);
}

// Every value of the result taken in, as a client of libpq would; false unless `rows` came.
bool readAll(const PGresult* result, int rows) {
    if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != rows)
        return false;
    qint64 bytes = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < PQnfields(result); ++column)
            bytes += PQgetisnull(result, row, column) ? 0 : PQgetlength(result, row, column);
    return bytes > 0;
}

QByteArray rightTrimmed(QByteArray text) {
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

// A stored value as the update's condition takes it: fixed text without its blanks, time in
// milliseconds.
QByteArray asCompared(const QByteArray& value, int column) {
    if (value.isNull())
        return value;
    if (column == ActUsua || column == ActEsta || column == CodTall)
        return rightTrimmed(value);
    // 23 characters reach to the milliseconds: a time ending in 07:08:09.123456 is cut to
    // 07:08:09.123, not rounded, as date_trunc does.
    return column == ActHora ? value.left(23) : value;
}

QByteArray now() {
    return QDateTime::currentDateTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        .toUtf8();
}

} // namespace

PooledPeer::PooledPeer(const Pooler& pooler, const appserver::PostgresConfig& cluster)
    : reader_(pooler.connect(cluster.reader, cluster.readerPassword)),
      writer_(pooler.connect(cluster.writer, cluster.writerPassword)) {
    // The reader's settings that the daemon gives its own connections (pgbouncer does not pass
    // start-up options on) and its entry for the policies, keyed by its server process.
    command(reader_.get(), "SET cpu_operator_cost = 0");
    // Asked in SQL because PQbackendPID does not give the server's process through pgbouncer. The
    // answer holds for the connection's life because the pool runs in session mode, which the SET
    // and the prepared statements need too.
    const Result pid(PQexec(reader_.get(), "SELECT pg_backend_pid()"), &PQclear);
    require(PQresultStatus(pid.get()) == PGRES_TUPLES_OK, reader_.get());
    showCompany(cluster, QByteArray(PQgetvalue(pid.get(), 0, 0)).toInt(), "1");
    prepare(reader_.get(), "by_key", numbered(pooled::byKey));
    prepare(reader_.get(), "hundred", numbered(pooled::hundred));
    prepare(writer_.get(), "reread", rereadSql);
    prepare(writer_.get(), "update", updateSql);
    prepare(writer_.get(), "history", historySql);
}

bool PooledPeer::lookUp(const AssignmentKey& key, int times) {
    bool right = true;
    // readAll stands before `&& right`, so a wrong result does not cut the remaining runs short.
    for (int i = 0; i < times; ++i)
        right =
            readAll(run(reader_.get(), "by_key", {key.company, key.employee, key.garment}).get(),
                    1) &&
            right;
    return right;
}

bool PooledPeer::readHundred(int times) {
    bool right = true;
    for (int i = 0; i < times; ++i)
        right = readAll(run(reader_.get(), "hundred", {"1"}).get(), 100) && right;
    return right;
}

// A failed query gives an empty row too, as in a transaction that has already failed.
std::vector<QByteArray> PooledPeer::reread(const AssignmentKey& key) {
    const Result result = run(writer_.get(), "reread", {key.company, key.employee, key.garment});
    std::vector<QByteArray> row;
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1)
        return row;
    for (int column = 0; column < PQnfields(result.get()); ++column)
        row.push_back(PQgetisnull(result.get(), 0, column)
                          ? QByteArray()
                          : QByteArray(PQgetvalue(result.get(), 0, column)));
    return row;
}

// stored_ holds one row and not its key, so later calls on the same object need the key of the
// first.
bool PooledPeer::update(const AssignmentKey& key, int first, int times) {
    if (stored_.empty())
        stored_ = reread(key);
    for (int i = 0; i < times; ++i) {
        command(writer_.get(), "BEGIN");
        const std::vector<QByteArray> before = reread(key);
        // A difference means that the row changed since it was last stored; nothing is written
        // yet, so the rollback only ends the transaction.
        if (before != stored_) {
            command(writer_.get(), "ROLLBACK");
            return false;
        }
        // The new values, then the original ones as the provider compares them.
        std::vector<QByteArray> values = before;
        // With `first` 5 and `times` 3 the counter becomes 5, 6 and 7.
        const QByteArray counter = QByteArray::number(first + i);
        values[ActUsua] = "BENCH";
        values[ActHora] = now();
        values[CasCont] = counter;
        // Adds the eight old values behind the eight new ones: before[0] becomes values[8], which
        // is $9, and before[7] becomes values[15], which is $16.
        for (int column = ActUsua; column <= CasCont; ++column)
            values.push_back(asCompared(before[std::size_t(column)], column));
        const Result updated = run(writer_.get(), "update", values);
        // The transaction sees its own update here, and the next pass must find this row, in the
        // server's own text form.
        stored_ = reread(key);
        const Result history =
            run(writer_.get(), "history",
                {"RL_EMTAL", key.company + " | " + key.employee + " | " + key.garment, key.company,
                 "BENCH", values[ActHora], "U", before[CasCont], counter});
        // PostgreSQL answers the COMMIT of a failed transaction with a rollback and no error, so
        // command does not throw; the results are checked afterwards, with no transaction left
        // open.
        command(writer_.get(), "COMMIT");
        if (QByteArray(PQcmdTuples(updated.get())) != "1" ||
            PQresultStatus(history.get()) != PGRES_COMMAND_OK || stored_.empty() ||
            stored_[CasCont] != counter)
            return false;
    }
    return true;
}

void pooled::addHundredApplicants(const appserver::PostgresConfig& cluster) {
    const pq::Connection writer = pq::connect(cluster.host, cluster.port, cluster.database,
                                              cluster.writer, cluster.writerPassword);
    require(PQstatus(writer.get()) == CONNECTION_OK, writer.get());
    // The row for G = 3 holds 'Nombre 3' and 1003; rows already there are skipped, so this can run
    // again.
    command(writer.get(), "INSERT INTO BI_EMPLE SELECT 1, G, 'Nombre ' || G, 'Apellido ' || G, "
                          "'Operario', 1000 + G, TIMESTAMP '2020-01-01' + G * INTERVAL '1 day', "
                          "'555-' || G, 'p' || G || '@correo.test' FROM generate_series(1, 100) G "
                          "ON CONFLICT DO NOTHING");
}
