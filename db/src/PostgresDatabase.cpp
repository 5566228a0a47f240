#include "PostgresDatabase.h"

#include "DemoTables.h"

#include <libpq-fe.h>

#include <stdexcept>

namespace db {
namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A value in COPY's text format: \N for NULL, backslash escapes for the characters that
// separate columns and rows.
void appendValue(QByteArray& line, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        line += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Double:
        // 17 significant digits are enough for a double to be read back unchanged.
        line += QByteArray::number(value.toDouble(), 'g', 17);
        return;
    case QMetaType::QByteArray:
        // Writes two backslashes and an x: COPY reduces the pair to one, leaving the \x that
        // starts hexadecimal bytea input. Bytes 01 AB are sent as \\x01ab.
        line += "\\\\x" + value.toByteArray().toHex();
        return;
    case QMetaType::QString:
        // Going byte by byte is sound in UTF-8, where the bytes of a multi-byte character never
        // equal an ASCII one.
        for (const char c : value.toString().toUtf8()) {
            switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line += c;
            }
        }
        return;
    default:
        line += "\\N";
    }
}

} // namespace

PostgresDatabase::PostgresDatabase(const PostgresLogin& login) {
    connection_ = pq::connect(login.host, QString::number(login.port), login.database, login.user,
                              login.password);
    if (PQstatus(connection_.get()) != CONNECTION_OK)
        fail(QStringLiteral("No se pudo conectar con la base de datos %1 en %2:%3 como %4")
                 .arg(login.database, login.host)
                 .arg(login.port)
                 .arg(login.user));
    // What is created again or already exists is the statements' business, not the operator's.
    PQsetNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
}

PostgresDatabase::~PostgresDatabase() = default;

void PostgresDatabase::fail(const QString& what) const {
    throw std::runtime_error(
        QStringLiteral("%1: %2")
            .arg(what, QString::fromUtf8(PQerrorMessage(connection_.get())).trimmed())
            .toStdString());
}

void PostgresDatabase::exec(const QString& sql) {
    const Result result(PQexec(connection_.get(), sql.toUtf8().constData()), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        fail(QStringLiteral("La base de datos rechazó la orden"));
}

QStringList PostgresDatabase::column(const QString& sql) {
    const Result result(PQexec(connection_.get(), sql.toUtf8().constData()), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        fail(QStringLiteral("Error al leer la base de datos"));
    QStringList values;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        values.append(QString::fromUtf8(PQgetvalue(result.get(), row, 0)));
    return values;
}

QString PostgresDatabase::identifier(const QString& name) const {
    const QByteArray utf8 = name.toUtf8();
    // libpq adds the quotes and doubles those inside the name; its buffer must be released with
    // PQfreemem.
    const std::unique_ptr<char, decltype(&PQfreemem)> quoted(
        PQescapeIdentifier(connection_.get(), utf8.constData(), std::size_t(utf8.size())),
        &PQfreemem);
    if (!quoted)
        fail(QStringLiteral("Nombre de rol no válido: %1").arg(name));
    return QString::fromUtf8(quoted.get());
}

void PostgresDatabase::copy(const TableRows& table) {
    // The names go in unquoted, so the server folds them to lower case: GN_EMPRE means gn_empre.
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                            .arg(table.name, table.columns.join(QStringLiteral(", ")));
    {
        const Result started(PQexec(connection_.get(), sql.toUtf8().constData()), &PQclear);
        if (PQresultStatus(started.get()) != PGRES_COPY_IN)
            fail(QStringLiteral("Error al cargar la tabla %1").arg(table.name));
    }
    QByteArray chunk;
    auto send = [this, &chunk, &table] {
        if (PQputCopyData(connection_.get(), chunk.constData(), int(chunk.size())) != 1)
            fail(QStringLiteral("Error al cargar la tabla %1").arg(table.name));
        chunk.clear();
    };
    for (const QVariantList& row : table.rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                chunk += '\t';
            appendValue(chunk, row.at(i));
        }
        chunk += '\n';
        // Checked after a whole row, so memory stays bounded by about 256 KiB plus one row.
        if (chunk.size() > 256 * 1024)
            send();
    }
    if (!chunk.isEmpty())
        send();
    // A null message ends the load normally; a text here would make the server abort it.
    if (PQputCopyEnd(connection_.get(), nullptr) != 1)
        fail(QStringLiteral("Error al cargar la tabla %1").arg(table.name));
    // Bad values and broken constraints may be reported only in this result. The remaining results
    // are read until null, even after a failure, because the connection takes no new command
    // before that.
    const Result finished(PQgetResult(connection_.get()), &PQclear);
    const bool loaded = PQresultStatus(finished.get()) == PGRES_COMMAND_OK;
    while (PGresult* rest = PQgetResult(connection_.get()))
        PQclear(rest);
    if (!loaded)
        fail(QStringLiteral("Error al cargar la tabla %1").arg(table.name));
}

} // namespace db
