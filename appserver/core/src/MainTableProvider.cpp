/*
 * Turns row changes from clients into parameterised INSERT, UPDATE and DELETE statements, built
 * only from the columns of the table's definition. A change passes through checked(), then the key
 * and company checks and the stamps, and reaches the engine in write() or, for new rows of a
 * batch, insertWaiting(). An UPDATE or DELETE repeats the original values in its WHERE, so
 * matching no row means a conflict. apply() and applyAll() own the transaction; the methods below
 * them run inside it and share one history recorder, whose entries are written just before the
 * commit.
 */
#include "MainTableProvider.h"

#include "ChangeHistory.h"
#include "ColumnTypes.h"

#include <appserver/WallClock.h>

#include <QDateTime>

namespace appserver {
namespace {

// Keeps original values apart from new ones in a single UPDATE: a column VALOR is bound as :VALOR
// in the SET part and as :OLD_VALOR in the WHERE part.
const QString oldPrefix = QStringLiteral("OLD_");

// A statement that matched no row cannot tell a changed row from a deleted one, hence the message
// names both.
Error conflict() {
    return Error(Error::Kind::Conflict,
                 QStringLiteral("El registro fue modificado o eliminado por otro usuario. Vuelva "
                                "a consultar los datos."));
}

} // namespace

QVariantMap MainTableProvider::apply(const Context& context, const RowChange& change) {
    Transaction transaction(context.backend);
    history::Recorder history(context.backend, table_, context.who, wallclock::now());
    // Stays empty for a delete; an insert or update fills it with the row as read back.
    QVariantMap stored;
    switch (change.kind) {
    case ChangeKind::Insert:
        stored = insert(context, checked(change.current), history);
        break;
    case ChangeKind::Update:
        stored = update(context, checked(change.original), checked(change.current), history);
        break;
    case ChangeKind::Delete:
        remove(context, checked(change.original), history);
        break;
    }
    // Written before the commit, so that the row and its history become permanent together or not
    // at all.
    history.write();
    transaction.commit();
    return stored;
}

void MainTableProvider::applyAll(const Context& context, const QList<NamedChange>& changes) {
    Transaction transaction(context.backend);
    QList<QVariantMap> inserted;
    QList<QVariantMap> originals;
    for (const NamedChange& named : changes) {
        // Every kind but an insert goes to `originals`, deletes included, although the loop below
        // refuses them: nextOriginal relies on one entry for each such change.
        if (named.change.kind == ChangeKind::Insert)
            inserted << checked(named.change.current);
        else
            originals << checked(named.change.original);
    }
    // A row added meanwhile is a conflict, found before the engine refuses it: some engines
    // refuse every further statement of the transaction after that.
    const QHash<QString, QVariantMap> added = storedRows(context.backend, inserted);
    // The rows to change as they are now, read together rather than one by one, and kept as
    // they are changed.
    QHash<QString, QVariantMap> stored = storedRows(context.backend, originals);
    // One transaction, one time: every row of the batch is stamped with it.
    history::Recorder history(context.backend, table_, context.who, wallclock::now());
    QStringList conflicting;
    // A conflict is noted and the loop goes on, so that the final error can list them all. This
    // works because a conflict is a statement that matched no row, not one the engine refused, and
    // the transaction stays usable. Other errors end the batch at once, with the change's name in
    // front.
    const auto asNamed = [&conflicting](const QString& name, const auto& change) {
        try {
            change();
        } catch (const Error& error) {
            if (error.kind() != Error::Kind::Conflict)
                throw Error(error.kind(), QStringLiteral("%1: %2").arg(name, error.message()));
            conflicting << name;
        }
    };
    // New rows wait to be inserted many at once until a change of another kind comes: the
    // changes reach the engine in their order.
    QList<Waiting> waiting;
    // Both lists were filled in the order of the changes, so each index moves on once per change
    // of its kind. Insert, update, insert take inserted 0, originals 0 and inserted 1.
    qsizetype nextInsert = 0;
    qsizetype nextOriginal = 0;
    for (qsizetype done = 0; done < changes.size(); ++done) {
        // A batch of 2500 changes reports at 0, 1000 and 2000 here, and at 2500 just before the
        // commit.
        if (done % 1000 == 0)
            context.progressed(done, changes.size());
        const NamedChange& named = changes.at(done);
        const RowChange& change = named.change;
        if (change.kind == ChangeKind::Insert) {
            QVariantMap row = inserted.at(nextInsert++);
            // `added` shows the table as it was before the batch. Two new rows that share a key
            // within the batch both pass here and are left to the database's unique rule.
            if (added.contains(keyText(row))) {
                conflicting << named.name;
                continue;
            }
            // A refusal here is never a conflict, so it leaves the loop, and the row is not
            // queued.
            asNamed(named.name, [&] { requireCompany(context, row); });
            stamp(context, row, history.at());
            waiting.append({named.name, std::move(row)});
            continue;
        }
        insertWaiting(context, waiting, history);
        const QVariantMap& original = originals.at(nextOriginal++);
        asNamed(named.name, [&] {
            if (change.kind != ChangeKind::Update)
                throw Error(Error::Kind::Refused,
                            QStringLiteral("Una importación no elimina registros."));
            const auto before = stored.constFind(keyText(original));
            // The row was not in the table when the batch began. It may have been inserted by an
            // earlier change of this batch, so update() reads it itself and reports a conflict if
            // nothing matches.
            if (before == stored.constEnd()) {
                update(context, original, checked(change.current), history);
                return;
            }
            const QVariantMap after =
                update(context, original, checked(change.current), history, *before);
            // The entry moves to the key the row has now, so that a later change in the batch
            // finds it as this one left it: a row whose key went from 1|A to 1|B is found under
            // 1|B. Erasing comes first because an insertion may invalidate the iterator, and
            // because both keys are usually the same.
            stored.erase(before);
            stored.insert(keyText(after), after);
        });
    }
    // Inserts at the end of the batch have no later change to push them out. A refusal among them
    // is thrown before the list of conflicts below.
    insertWaiting(context, waiting, history);
    if (!conflicting.isEmpty())
        throw Error(Error::Kind::Conflict,
                    QStringLiteral("Otro usuario cambió o agregó estos registros después de que "
                                   "se leyeron; no se guardó ningún cambio: %1.")
                        .arg(conflicting.join(QStringLiteral(", "))));
    history.write();
    context.progressed(changes.size(), changes.size());
    transaction.commit();
}

bool MainTableProvider::isStamp(const QString& column) const {
    return column == table_.changedAt || column == table_.changedBy;
}

MultiRowInsert MainTableProvider::insertOf(const QVariantMap& row) const {
    QStringList names;
    Params stamps;
    // Names are taken in table order, and addValues() walks the same order with the same tests.
    // That is what pairs each value with its column, so the two loops must change together.
    for (const Column& column : std::as_const(table_.columns)) {
        if (!row.contains(column.name))
            continue;
        names << column.name;
        if (isStamp(column.name))
            stamps.append({column.name, row.value(column.name)});
    }
    return MultiRowInsert(table_.name, names, stamps);
}

void MainTableProvider::addValues(MultiRowInsert& rows, const QVariantMap& row) const {
    for (const Column& column : std::as_const(table_.columns))
        if (const auto value = row.constFind(column.name);
            value != row.constEnd() && !isStamp(column.name))
            rows.addValue(*value);
}

// Splits the queue into runs of alike rows and sends each run as one statement. With five rows
// waiting, the last two holding fewer columns, the first pass takes rows 0 to 2 and the second
// rows 3 and 4, if neither statement fills up.
void MainTableProvider::insertWaiting(const Context& context, QList<Waiting>& waiting,
                                      history::Recorder& history) {
    // Should the engine refuse a statement, its rows are inserted again one by one, so that the
    // refusal names its row: the engine first forgets the statement's rows, back to the
    // savepoint, since some engines refuse every further statement of the transaction after a
    // refusal.
    const QString savepoint = QStringLiteral("rows_of_batch");
    Backend& backend = context.backend;
    for (qsizetype first = 0; first < waiting.size();) {
        const QVariantMap& firstRow = waiting.at(first).row;
        MultiRowInsert rows = insertOf(firstRow);
        // A QVariantMap iterates in key order, so comparing the keys in step is enough. The sizes
        // must be compared first, or std::equal could run past the end of firstRow. The stamps
        // count too, since a statement carries them once for all its rows.
        const auto alike = [&](const QVariantMap& row) {
            return row.size() == firstRow.size() &&
                   std::equal(row.keyBegin(), row.keyEnd(), firstRow.keyBegin()) &&
                   row.value(table_.changedAt) == firstRow.value(table_.changedAt) &&
                   row.value(table_.changedBy) == firstRow.value(table_.changedBy);
        };
        // The statement takes the rows that follow with the same columns and stamps, as many as
        // fit.
        qsizetype end = first;
        // firstRow is alike itself, so a statement with room takes at least one row and the outer
        // loop moves on.
        for (; end < waiting.size() && !rows.full() && alike(waiting.at(end).row); ++end)
            addValues(rows, waiting.at(end).row);
        const MultiRowInsert::Statement statement = rows.take();
        backend.execute(QStringLiteral("SAVEPOINT ") + savepoint, {});
        try {
            backend.execute(statement.sql, statement.params);
        } catch (const ConstraintError&) {
            // Rolling back to a savepoint leaves the savepoint itself in place, so the RELEASE
            // below is valid on this path as well.
            backend.execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint, {});
            for (qsizetype i = first; i < end; ++i) {
                MultiRowInsert one = insertOf(waiting.at(i).row);
                addValues(one, waiting.at(i).row);
                const MultiRowInsert::Statement single = one.take();
                try {
                    // Going through write() turns the engine's refusal into the user's message;
                    // the name is added around it.
                    write(context, single.sql, single.params, waiting.at(i).row);
                } catch (const Error& error) {
                    throw Error(error.kind(),
                                QStringLiteral("%1: %2").arg(waiting.at(i).name, error.message()));
                }
            }
        }
        backend.execute(QStringLiteral("RELEASE SAVEPOINT ") + savepoint, {});
        for (qsizetype i = first; i < end; ++i) {
            QVariantMap stored = waiting.at(i).row;
            // Columns the row did not give are recorded as null, so that the history entry holds
            // every column of the table without reading the row back.
            for (const Column& column : std::as_const(table_.columns))
                if (!stored.contains(column.name))
                    stored.insert(column.name, QVariant());
            history.add(ChangeKind::Insert, {}, stored);
        }
        first = end;
    }
    // The caller goes on filling the same list. With nothing waiting, as between two updates in a
    // row, the whole call does nothing.
    waiting.clear();
}

// Rows from the client and rows read from the table both get their lookup key here, the values
// joined in key order, as in 1|A.
QString MainTableProvider::keyText(const QVariantMap& row) const {
    QStringList values;
    for (const QString& column : std::as_const(table_.key))
        values << columns::shown(row.value(column));
    return values.join(u'|');
}

QHash<QString, QVariantMap> MainTableProvider::storedRows(Backend& backend,
                                                          const QList<QVariantMap>& rows) const {
    // A few hundred keys a statement, within every engine's bound on parameters.
    constexpr qsizetype perStatement = 256;
    QStringList columns;
    for (const Column& column : std::as_const(table_.columns))
        columns << QStringLiteral("T.") + column.name;
    QStringList matches;
    // VALUES numbers its columns from 1, so the key's column at index 0 is matched with V.column1.
    for (qsizetype c = 0; c < table_.key.size(); ++c)
        matches << QStringLiteral("T.%1 = V.column%2").arg(table_.key.at(c)).arg(c + 1);
    // The names of the keys' values, and the statement for as many keys as the last one had.
    QStringList names;
    QString sql;
    qsizetype sqlKeys = 0;
    QHash<QString, QVariantMap> stored;
    for (qsizetype first = 0; first < rows.size(); first += perStatement) {
        const qsizetype keys = std::min(rows.size() - first, perStatement);
        // The list only grows and is reused by later statements. For a key of two columns, 256
        // keys need K0 to K511.
        for (qsizetype n = names.size(); n < keys * table_.key.size(); ++n)
            names << QLatin1Char('K') + QString::number(n);
        // The text depends only on the number of keys. For 600 rows the statements take 256, 256
        // and 88 keys, and the SQL is built twice.
        if (keys != sqlKeys) {
            QStringList tuples;
            for (qsizetype i = 0; i < keys; ++i) {
                QStringList placeholders;
                // Key i, column c uses name i * key size + c: with two key columns, the second
                // column of key 3 is K7.
                for (qsizetype c = 0; c < table_.key.size(); ++c)
                    placeholders << QLatin1Char(':') + names.at(i * table_.key.size() + c);
                tuples << QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) +
                              QLatin1Char(')');
            }
            // Joined, the keys look the rows up by the table's key one by one; both engines
            // name the columns of VALUES column1, column2, ...
            sql =
                QStringLiteral("SELECT %1 FROM %2 T JOIN (VALUES %3) V ON %4")
                    .arg(columns.join(QStringLiteral(", ")), table_.name,
                         tuples.join(QStringLiteral(", ")), matches.join(QStringLiteral(" AND ")));
            sqlKeys = keys;
        }
        Params params;
        params.reserve(keys * table_.key.size());
        // Same order as the placeholders, rows outside and key columns inside, so params.size() is
        // always the number of the next name.
        for (qsizetype i = 0; i < keys; ++i)
            for (const QString& column : std::as_const(table_.key))
                params.append({names.at(params.size()), rows.at(first + i).value(column)});
        for (const Row& row : backend.query(sql, params).rows) {
            QVariantMap values;
            // Values are matched by position, which holds because the SELECT lists the columns in
            // table order.
            for (qsizetype c = 0; c < table_.columns.size(); ++c)
                values.insert(table_.columns.at(c).name, row.value(c));
            // A key asked for twice comes back twice; the second copy just replaces the first.
            stored.insert(keyText(values), values);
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
    // The caller's time lets a batch share one stamp; an invalid one falls back to the clock.
    row.insert(table_.changedAt, at.isValid() ? at : wallclock::now());
    // Only the first eight characters are kept: ADMINISTRADOR is stored as ADMINIST.
    if (!context.who.user.isEmpty())
        row.insert(table_.changedBy, context.who.user.left(8));
}

QVariantMap MainTableProvider::insert(const Context& context, QVariantMap row,
                                      history::Recorder& history) {
    requireCompany(context, row);
    // Comes before insertOf(), which copies the stamps out of the row into the statement.
    stamp(context, row, history.at());
    MultiRowInsert one = insertOf(row);
    addValues(one, row);
    const MultiRowInsert::Statement statement = one.take();
    write(context, statement.sql, statement.params, row);
    // Read inside the same transaction, so that the client and the history get the row as the
    // table holds it, including columns the client did not send.
    QVariantMap stored = reread(context.backend, row);
    history.add(ChangeKind::Insert, {}, stored);
    return stored;
}

// Lays the new values over the original ones, then writes only the columns given and the stamps,
// on condition that the originals still hold.
QVariantMap MainTableProvider::update(const Context& context, const QVariantMap& original,
                                      const QVariantMap& current, history::Recorder& history,
                                      const std::optional<QVariantMap>& stored) {
    requireKey(original);
    // Starting from the original keeps the key when the client does not change it, and leaves the
    // new key in `row` when it does.
    QVariantMap row = original;
    for (auto it = current.begin(); it != current.end(); ++it)
        row.insert(it.key(), it.value());
    // `row` already holds the new company if the change moves it, so the old one has to be checked
    // from the original.
    requireCompany(context, original);
    requireCompany(context, row);
    stamp(context, row, history.at());
    Backend& backend = context.backend;

    // The columns given and the stamps: the others already hold their original values.
    QStringList assignments;
    Params params;
    for (const Column& column : std::as_const(table_.columns)) {
        if (!row.contains(column.name) ||
            !(current.contains(column.name) || column.name == table_.changedAt ||
              column.name == table_.changedBy))
            continue;
        assignments << QStringLiteral("%1 = :%1").arg(column.name);
        params.append({column.name, row.value(column.name)});
    }
    // originalMatches() also appends the OLD_ parameters to `params`, after the SET values, so
    // this must run before the write.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(table_.name, assignments.join(QStringLiteral(", ")),
                                 originalMatches(backend, original, params));
    // Has to be read before the UPDATE, which replaces these values. If the row is gone the map is
    // empty, and the write below then matches nothing.
    const QVariantMap before = stored ? *stored : reread(backend, original);
    if (write(context, sql, params, row) == 0)
        throw conflict();
    // With `stored`, the result is worked out rather than read: `row` holds the new values and the
    // originals the WHERE has just matched, and the remaining columns come from `stored`.
    // Otherwise the row is read again by its key in `row`, which may be new.
    QVariantMap after = before;
    if (stored)
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            after.insert(it.key(), it.value());
    else
        after = reread(backend, row);
    history.add(ChangeKind::Update, before, after);
    return after;
}

void MainTableProvider::remove(const Context& context, const QVariantMap& original,
                               history::Recorder& history) {
    requireKey(original);
    requireCompany(context, original);
    Backend& backend = context.backend;
    Params params;
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                            .arg(table_.name, originalMatches(backend, original, params));
    // The last chance to read the row for the history.
    const QVariantMap before = reread(backend, original);
    if (write(context, sql, params, original) == 0)
        throw conflict();
    history.add(ChangeKind::Delete, before, {});
}

// The values under their column names, converted for storage; a name that is not one of the
// table's columns is refused.
QVariantMap MainTableProvider::checked(const QVariantMap& values) const {
    QVariantMap stored;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString name = it.key().toUpper();
        // Only the client's name is put in upper case, so the definition must spell its columns
        // that way: cod_empr finds COD_EMPR.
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

// A column that is absent gives an invalid QVariant, which counts as null, so missing and null are
// refused alike. With part of the key untested, the WHERE of an update or delete could match more
// than one row.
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
        // A column whose original value was not sent takes no part in the conflict check. An
        // original of COD 5 and VALOR 10 adds two conditions, bound to OLD_COD and OLD_VALOR.
        if (!original.contains(column.name))
            continue;
        conditions << backend.sameValue(column, oldPrefix + column.name);
        params.append({oldPrefix + column.name, original.value(column.name)});
    }
    return conditions.join(QStringLiteral(" AND "));
}

// Named after the bare columns, as the conditions in reread() expect.
Params MainTableProvider::keyParams(const QVariantMap& row) const {
    Params params;
    for (const QString& column : std::as_const(table_.key))
        params.append({column, row.value(column)});
    return params;
}

// Returns the engine's row count, which update() and remove() read as a conflict when it is 0.
// `row` serves only to explain a refusal.
qint64 MainTableProvider::write(const Context& context, const QString& sql, const Params& params,
                                const QVariantMap& row) const {
    try {
        return context.backend.execute(sql, params);
    } catch (const ConstraintError& error) {
        throw explained(context, error, row);
    }
}

// Finds the row by its key alone, whatever its other values, and returns an empty map when there
// is none.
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
        // References are tried in the definition's order, and the first whose parent is missing
        // gives the message.
        for (const TableDefinition::Reference& reference : table_.references) {
            QStringList conditions;
            Params params;
            for (const QString& column : reference.columns) {
                // Parent and child columns share their names, so the row's own values serve as the
                // parent's key.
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
                // Each arg() fills the lowest marker left, so the order of `columns` decides:
                // values 1 and 7 turn "%1/%2" into "1/7".
                for (const Param& param : std::as_const(params))
                    message = message.arg(columns::shown(param.value));
                return Error(Error::Kind::Refused, message);
            }
        }
        // Reached when each listed parent was found or skipped for an empty column, so no specific
        // message applies.
        return Error(Error::Kind::Refused,
                     QStringLiteral("El registro hace referencia a datos que no existen."));
    // No column or parent can be named for this rule, so the general message below carries the
    // engine's own text.
    case ConstraintError::Rule::Check:
        break;
    }
    return Error(Error::Kind::Refused,
                 QStringLiteral("El registro no cumple las reglas de la base de datos: %1")
                     .arg(error.message()));
}

} // namespace appserver
