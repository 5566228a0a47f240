#include "ChangeHistory.h"

#include "ColumnTypes.h"
#include "MainTableProvider.h"

namespace appserver::history {
namespace {

QString operationCode(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Insert:
        return QStringLiteral("I");
    case ChangeKind::Update:
        return QStringLiteral("U");
    case ChangeKind::Delete:
        return QStringLiteral("D");
    }
    return {};
}

// The key as the history stores it: the key columns' values in key order.
QString keyText(const TableDefinition& table, const QVariantMap& row) {
    QStringList values;
    for (const QString& column : table.key)
        values << columns::shown(row.value(column));
    return values.join(QStringLiteral(" | "));
}

// Null stays null, so that an empty old or new value can be told from an empty text.
QVariant storedText(const QVariant& value) {
    return value.isNull() ? QVariant() : QVariant(columns::shown(value));
}

} // namespace

void record(Backend& backend, const TableDefinition& table, const Identity& who, ChangeKind kind,
            const QVariantMap& before, const QVariantMap& after, const QDateTime& at) {
    const QVariantMap& row = after.isEmpty() ? before : after;
    // A change of the key is found under the old key, and company, as well as the new ones.
    QList<const QVariantMap*> owners{&row};
    if (!before.isEmpty() && !after.isEmpty() && keyText(table, before) != keyText(table, after))
        owners << &before;
    // One statement for all the change's rows: a change is written many times more often than
    // its history is read. The column names are the table definition's own, written as they
    // stand; the values are bound.
    Params params;
    QStringList owned;
    for (qsizetype i = 0; i < owners.size(); ++i) {
        const QString llave = QStringLiteral("HIS_LLAV_%1").arg(i);
        const QString empresa = QStringLiteral("COD_EMPR_%1").arg(i);
        params.append({llave, keyText(table, *owners.at(i))});
        params.append({empresa, owners.at(i)->value(table.company)});
        owned << QStringLiteral(":%1, :%2").arg(llave, empresa);
    }
    QStringList tuples;
    for (const Column& column : table.columns) {
        if (column.name == table.changedAt)
            continue;
        const QVariant old = storedText(before.value(column.name));
        const QVariant now = storedText(after.value(column.name));
        if (old == now)
            continue;
        const QString anterior = QStringLiteral("HIS_ANTE_%1").arg(params.size());
        const QString nuevo = QStringLiteral("HIS_NUEV_%1").arg(params.size());
        params.append({anterior, old});
        params.append({nuevo, now});
        for (const QString& owner : std::as_const(owned))
            tuples << QStringLiteral("(:HIS_TABL, %1, :COD_USUA, :HIS_HORA, :HIS_OPER, '%2', :%3, "
                                     ":%4)")
                          .arg(owner, column.name, anterior, nuevo);
    }
    if (tuples.isEmpty())
        return;
    params.append({QStringLiteral("HIS_TABL"), table.name});
    params.append({QStringLiteral("COD_USUA"), who.user});
    params.append({QStringLiteral("HIS_HORA"), at});
    params.append({QStringLiteral("HIS_OPER"), operationCode(kind)});
    backend.execute(QStringLiteral("INSERT INTO GN_HISTO (HIS_TABL, HIS_LLAV, COD_EMPR, COD_USUA, "
                                   "HIS_HORA, HIS_OPER, HIS_COLU, HIS_ANTE, HIS_NUEV) VALUES %1")
                        .arg(tuples.join(QStringLiteral(", "))),
                    params);
}

ResultSet read(Backend& backend, const TableDefinition& table, const Identity& who,
               const QVariantMap& key) {
    for (const QString& column : table.key)
        if (key.value(column).isNull())
            throw Error(Error::Kind::Refused,
                        QStringLiteral("Para consultar el historial hace falta la llave completa "
                                       "del registro (%1).")
                            .arg(table.key.join(QStringLiteral(", "))));
    Params params{{QStringLiteral("HIS_TABL"), table.name},
                  {QStringLiteral("HIS_LLAV"), keyText(table, key)}};
    QStringList companies;
    for (const int company : who.companies) {
        const QString name = QStringLiteral("EMPRESA_%1").arg(companies.size());
        companies << QLatin1Char(':') + name;
        params.append({name, company});
    }
    // The trusted local user sees every company's history.
    const QString allowed = who.trusted ? QStringLiteral("1 = 1")
                            : companies.isEmpty()
                                ? QStringLiteral("1 = 0")
                                : QStringLiteral("COD_EMPR IN (%1)").arg(companies.join(u','));
    return backend.query(
        QStringLiteral("SELECT HIS_HORA, COD_USUA, HIS_OPER, HIS_COLU, HIS_ANTE, HIS_NUEV "
                       "FROM GN_HISTO WHERE HIS_TABL = :HIS_TABL AND HIS_LLAV = :HIS_LLAV AND %1 "
                       "ORDER BY HIS_NUME DESC")
            .arg(allowed),
        params);
}

} // namespace appserver::history
