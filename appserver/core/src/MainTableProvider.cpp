#include "MainTableProvider.h"

#include "ChangeHistory.h"
#include "ColumnTypes.h"

#include <appserver/WallClock.h>

#include <QDateTime>

namespace appserver {
namespace {

const QString oldPrefix = QStringLiteral("OLD_");

Error conflict() {
    return Error(Error::Kind::Conflict,
                 QStringLiteral("El registro fue modificado o eliminado por otro usuario. Vuelva "
                                "a consultar los datos."));
}

} // namespace

QVariantMap MainTableProvider::apply(const Context& context, const RowChange& change) {
    Transaction transaction(context.backend);
    QVariantMap stored;
    switch (change.kind) {
    case ChangeKind::Insert:
        stored = insert(context, checked(change.current));
        break;
    case ChangeKind::Update:
        stored = update(context, checked(change.original), checked(change.current));
        break;
    case ChangeKind::Delete:
        remove(context, checked(change.original));
        break;
    }
    transaction.commit();
    return stored;
}

void MainTableProvider::applyAll(const Context& context, const QList<NamedChange>& changes) {
    Transaction transaction(context.backend);
    QList<QVariantMap> inserted;
    for (const NamedChange& named : changes)
        if (named.change.kind == ChangeKind::Insert)
            inserted << checked(named.change.current);
    // A row added meanwhile is a conflict, found before the engine refuses it: some engines
    // refuse every further statement of the transaction after that.
    const QSet<QString> added = storedKeys(context.backend, inserted);
    // One transaction, one time: every row of the batch is stamped with it.
    const QDateTime at = wallclock::now();
    QStringList conflicting;
    qsizetype nextInsert = 0;
    for (const NamedChange& named : changes) {
        const RowChange& change = named.change;
        try {
            if (change.kind == ChangeKind::Insert) {
                const QVariantMap& row = inserted.at(nextInsert++);
                if (added.contains(keyText(row)))
                    conflicting << named.name;
                else
                    insert(context, row, false, at);
            } else if (change.kind == ChangeKind::Update) {
                update(context, checked(change.original), checked(change.current), at);
            } else {
                throw Error(Error::Kind::Refused,
                            QStringLiteral("Una importación no elimina registros."));
            }
        } catch (const Error& error) {
            if (error.kind() != Error::Kind::Conflict)
                throw Error(error.kind(),
                            QStringLiteral("%1: %2").arg(named.name, error.message()));
            conflicting << named.name;
        }
    }
    if (!conflicting.isEmpty())
        throw Error(Error::Kind::Conflict,
                    QStringLiteral("Otro usuario cambió o agregó estos registros después de que "
                                   "se leyeron; no se guardó ningún cambio: %1.")
                        .arg(conflicting.join(QStringLiteral(", "))));
    transaction.commit();
}

QString MainTableProvider::keyText(const QVariantMap& row) const {
    QStringList values;
    for (const QString& column : std::as_const(table_.key))
        values << columns::shown(row.value(column));
    return values.join(u'|');
}

QSet<QString> MainTableProvider::storedKeys(Backend& backend,
                                            const QList<QVariantMap>& rows) const {
    // A few hundred keys a statement, within every engine's bound on parameters.
    constexpr qsizetype perStatement = 256;
    QStringList keyColumns;
    QStringList matches;
    for (qsizetype c = 0; c < table_.key.size(); ++c) {
        keyColumns << QStringLiteral("T.") + table_.key.at(c);
        matches << QStringLiteral("T.%1 = V.column%2").arg(table_.key.at(c)).arg(c + 1);
    }
    const QString keyList = keyColumns.join(QStringLiteral(", "));
    const QString joined = matches.join(QStringLiteral(" AND "));
    QSet<QString> stored;
    for (qsizetype first = 0; first < rows.size(); first += perStatement) {
        QStringList tuples;
        Params params;
        for (qsizetype i = first; i < std::min(rows.size(), first + perStatement); ++i) {
            QStringList placeholders;
            for (const QString& column : std::as_const(table_.key)) {
                const QString name =
                    QStringLiteral("K%1_%2").arg(i - first).arg(placeholders.size());
                placeholders << QLatin1Char(':') + name;
                params.append({name, rows.at(i).value(column)});
            }
            tuples << QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        // Joined, the keys look the rows up by the table's key one by one; both engines name
        // the columns of VALUES column1, column2, ...
        const ResultSet found =
            backend.query(QStringLiteral("SELECT %1 FROM %2 T JOIN (VALUES %3) V ON %4")
                              .arg(keyList, table_.name, tuples.join(QStringLiteral(", ")), joined),
                          params);
        for (const Row& row : found.rows) {
            QVariantMap key;
            for (qsizetype c = 0; c < table_.key.size(); ++c)
                key.insert(table_.key.at(c), row.value(c));
            stored.insert(keyText(key));
        }
    }
    return stored;
}

// A row without a company is left to the engine, which refuses it.
void MainTableProvider::requireCompany(const Context& context, const QVariantMap& row) const {
    const QVariant company = row.value(table_.company);
    if (!company.isNull() && !context.who.mayUse(company.toInt()))
        throw Error(Error::Kind::Refused,
                    QStringLiteral("El usuario %1 no tiene acceso a la empresa %2; no se guardó "
                                   "ningún cambio.")
                        .arg(context.who.user, columns::shown(company)));
}

// Who changed the row and when are the server's to say. The trusted local user who never
// signed on leaves the user code as the client sent it.
void MainTableProvider::stamp(const Context& context, QVariantMap& row, const QDateTime& at) const {
    row.insert(table_.changedAt, at.isValid() ? at : wallclock::now());
    if (!context.who.user.isEmpty())
        row.insert(table_.changedBy, context.who.user.left(8));
}

QVariantMap MainTableProvider::insert(const Context& context, QVariantMap row, bool readBack,
                                      const QDateTime& at) {
    requireCompany(context, row);
    stamp(context, row, at);
    Backend& backend = context.backend;
    QStringList names;
    QStringList placeholders;
    Params params;
    for (const Column& column : std::as_const(table_.columns)) {
        if (!row.contains(column.name))
            continue;
        names << column.name;
        placeholders << QLatin1Char(':') + column.name;
        params.append({column.name, row.value(column.name)});
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table_.name, names.join(QStringLiteral(", ")),
                                 placeholders.join(QStringLiteral(", ")));
    write(context, sql, params, row);
    QVariantMap stored = readBack ? reread(backend, row) : row;
    if (!readBack)
        for (const Column& column : std::as_const(table_.columns))
            if (!stored.contains(column.name))
                stored.insert(column.name, QVariant());
    history::record(backend, table_, context.who, ChangeKind::Insert, {}, stored,
                    row.value(table_.changedAt).toDateTime());
    return stored;
}

QVariantMap MainTableProvider::update(const Context& context, const QVariantMap& original,
                                      const QVariantMap& current, const QDateTime& at) {
    requireKey(original);
    QVariantMap row = original;
    for (auto it = current.begin(); it != current.end(); ++it)
        row.insert(it.key(), it.value());
    requireCompany(context, original);
    requireCompany(context, row);
    stamp(context, row, at);
    Backend& backend = context.backend;

    QStringList assignments;
    Params params;
    for (const Column& column : std::as_const(table_.columns)) {
        if (!row.contains(column.name))
            continue;
        assignments << QStringLiteral("%1 = :%1").arg(column.name);
        params.append({column.name, row.value(column.name)});
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(table_.name, assignments.join(QStringLiteral(", ")),
                                 originalMatches(backend, original, params));
    const QVariantMap before = reread(backend, original);
    if (write(context, sql, params, row) == 0)
        throw conflict();
    QVariantMap stored = reread(backend, row);
    history::record(backend, table_, context.who, ChangeKind::Update, before, stored,
                    row.value(table_.changedAt).toDateTime());
    return stored;
}

void MainTableProvider::remove(const Context& context, const QVariantMap& original) {
    requireKey(original);
    requireCompany(context, original);
    Backend& backend = context.backend;
    Params params;
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                            .arg(table_.name, originalMatches(backend, original, params));
    const QVariantMap before = reread(backend, original);
    if (write(context, sql, params, original) == 0)
        throw conflict();
    history::record(backend, table_, context.who, ChangeKind::Delete, before, {}, wallclock::now());
}

// The values under their column names, converted for storage; a name that is not one of the
// table's columns is refused.
QVariantMap MainTableProvider::checked(const QVariantMap& values) const {
    QVariantMap stored;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString name = it.key().toUpper();
        const auto column = std::find_if(table_.columns.begin(), table_.columns.end(),
                                         [&name](const Column& c) { return c.name == name; });
        if (column == table_.columns.end())
            throw Error(Error::Kind::Refused,
                        QStringLiteral("La columna %1 no pertenece a la tabla %2 o no se puede "
                                       "modificar.")
                            .arg(it.key(), table_.name));
        stored.insert(name, columns::toStored(it.value(), *column));
    }
    return stored;
}

void MainTableProvider::requireKey(const QVariantMap& original) const {
    for (const QString& column : std::as_const(table_.key)) {
        if (original.value(column).isNull())
            throw Error(Error::Kind::Refused,
                        QStringLiteral("Faltan los valores originales de la llave (%1) del "
                                       "registro que se quiere cambiar.")
                            .arg(table_.key.join(QStringLiteral(", "))));
    }
}

// The condition that the stored row still holds every original value; adds its parameters.
QString MainTableProvider::originalMatches(const Backend& backend, const QVariantMap& original,
                                           Params& params) const {
    QStringList conditions;
    for (const Column& column : std::as_const(table_.columns)) {
        if (!original.contains(column.name))
            continue;
        conditions << backend.sameValue(column, oldPrefix + column.name);
        params.append({oldPrefix + column.name, original.value(column.name)});
    }
    return conditions.join(QStringLiteral(" AND "));
}

Params MainTableProvider::keyParams(const QVariantMap& row) const {
    Params params;
    for (const QString& column : std::as_const(table_.key))
        params.append({column, row.value(column)});
    return params;
}

qint64 MainTableProvider::write(const Context& context, const QString& sql, const Params& params,
                                const QVariantMap& row) const {
    try {
        return context.backend.execute(sql, params);
    } catch (const ConstraintError& error) {
        throw explained(context, error, row);
    }
}

QVariantMap MainTableProvider::reread(Backend& backend, const QVariantMap& row) const {
    QStringList names;
    for (const Column& column : std::as_const(table_.columns))
        names << column.name;
    QStringList conditions;
    for (const QString& column : std::as_const(table_.key))
        conditions << QStringLiteral("%1 = :%1").arg(column);
    const ResultSet result = backend.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                               .arg(names.join(QStringLiteral(", ")), table_.name,
                                                    conditions.join(QStringLiteral(" AND "))),
                                           keyParams(row));
    QVariantMap stored;
    if (!result.rows.isEmpty())
        for (qsizetype i = 0; i < result.columns.size(); ++i)
            stored.insert(result.columns.at(i).name, result.rows.first().at(i));
    return stored;
}

// The user's message for a rule of the database that refused the row.
Error MainTableProvider::explained(const Context& context, const ConstraintError& error,
                                   const QVariantMap& row) const {
    switch (error.rule()) {
    case ConstraintError::Rule::Unique:
        return Error(Error::Kind::Duplicate, table_.duplicateMessage);
    case ConstraintError::Rule::NotNull:
        return Error(Error::Kind::Refused,
                     QStringLiteral("Falta el valor obligatorio de %1.").arg(error.column()));
    case ConstraintError::Rule::ForeignKey:
        for (const TableDefinition::Reference& reference : table_.references) {
            QStringList conditions;
            Params params;
            for (const QString& column : reference.columns) {
                conditions << QStringLiteral("%1 = :%1").arg(column);
                params.append({column, row.value(column)});
            }
            if (std::any_of(params.begin(), params.end(),
                            [](const Param& p) { return p.value.isNull(); }))
                continue; // a reference with an empty column is not checked by the engine
            const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                                    .arg(reference.table, conditions.join(QStringLiteral(" AND ")));
            // The parent rows are read as committed, outside the failed change: some engines
            // refuse every further statement of a transaction once one of them has failed.
            if (context.read(sql, params).rows.isEmpty()) {
                QString message = reference.missingMessage;
                for (const Param& param : std::as_const(params))
                    message = message.arg(columns::shown(param.value));
                return Error(Error::Kind::Refused, message);
            }
        }
        return Error(Error::Kind::Refused,
                     QStringLiteral("El registro hace referencia a datos que no existen."));
    case ConstraintError::Rule::Check:
        break;
    }
    return Error(Error::Kind::Refused,
                 QStringLiteral("El registro no cumple las reglas de la base de datos: %1")
                     .arg(error.message()));
}

} // namespace appserver
