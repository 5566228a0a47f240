/*
 * Turns row changes into history rows and reads them back by key. A Recorder compares the row
 * before and after each change, gathers one entry per differing column and sends them to GN_HISTO
 * in groups; write must follow the last add, before the caller commits. Recording and reading
 * build the key text with the same function, so a change in its format would cut off the history
 * already stored.
 */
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
    // A key holding 1 and A01 becomes "1 | A01".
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

// The table, user and time are fixed for all rows; the other six columns are filled by add, whose
// arguments must keep the order of this list. at_ is declared before rows_ and so is ready when
// rows_ reads it, while the parameter has been moved from. The back end and table are held by
// reference and must outlive the recorder.
Recorder::Recorder(Backend& backend, const TableDefinition& table, const Identity& who,
                   QDateTime at)
    : backend_(backend), table_(table), at_(std::move(at)),
      rows_(QStringLiteral("GN_HISTO"),
            {QStringLiteral("HIS_TABL"), QStringLiteral("HIS_LLAV"), QStringLiteral("COD_EMPR"),
             QStringLiteral("COD_USUA"), QStringLiteral("HIS_HORA"), QStringLiteral("HIS_OPER"),
             QStringLiteral("HIS_COLU"), QStringLiteral("HIS_ANTE"), QStringLiteral("HIS_NUEV")},
            {{QStringLiteral("HIS_TABL"), table.name},
             {QStringLiteral("COD_USUA"), who.user},
             {QStringLiteral("HIS_HORA"), at_}}) {}

// Both maps must hold full rows, since a column missing from one counts as null there.
void Recorder::add(ChangeKind kind, const QVariantMap& before, const QVariantMap& after) {
    const QVariantMap& row = after.isEmpty() ? before : after;
    // A change of the key is found under the old key, and company, as well as the new ones.
    const QString key = keyText(table_, row);
    // Normally one owner, the current key. When an update moves a row from key A to B and also
    // changes its name, two columns under two owners give four entries.
    QList<std::pair<QString, QVariant>> owners{{key, row.value(table_.company)}};
    if (!before.isEmpty() && !after.isEmpty())
        if (const QString oldKey = keyText(table_, before); oldKey != key)
            owners.append({oldKey, before.value(table_.company)});
    const QString operation = operationCode(kind);
    for (const Column& column : table_.columns) {
        if (column.name == table_.changedAt)
            continue;
        // Values are compared in their shown text form, so a difference that this text does not
        // show is not recorded. Columns left null by an insert give no entry.
        const QVariant old = storedText(before.value(column.name));
        const QVariant now = storedText(after.value(column.name));
        if (old == now)
            continue;
        for (const auto& [ownerKey, company] : std::as_const(owners))
            rows_.add(ownerKey, company, operation, column.name, old, now);
        // Tested after each column, so a change to a wide table may be spread over several
        // statements; the caller's transaction keeps them together.
        if (rows_.full())
            rows_.execute(backend_);
    }
}

void Recorder::write() {
    rows_.execute(backend_);
}

ResultSet read(Backend& backend, const TableDefinition& table, const Identity& who,
               const QVariantMap& key) {
    // A missing key column counts as null too, and is refused before any query runs.
    for (const QString& column : table.key)
        if (key.value(column).isNull())
            throw Error(Error::Kind::Refused,
                        QStringLiteral("Para consultar el historial hace falta la llave completa "
                                       "del registro (%1).")
                            .arg(table.key.join(QStringLiteral(", "))));
    Params params{{QStringLiteral("HIS_TABL"), table.name},
                  {QStringLiteral("HIS_LLAV"), keyText(table, key)}};
    // Companies 3 and 7 give COD_EMPR IN (:EMPRESA_0,:EMPRESA_1), with the numbers bound as
    // parameters. An empty list becomes a condition that is never true, so it yields no rows.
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
    // This call carries no identity, so the company condition in the text is what limits the rows.
    // Sorting by HIS_NUME orders entries that share one HIS_HORA, as all those of one recorder do.
    return backend.query(
        QStringLiteral("SELECT HIS_HORA, COD_USUA, HIS_OPER, HIS_COLU, HIS_ANTE, HIS_NUEV "
                       "FROM GN_HISTO WHERE HIS_TABL = :HIS_TABL AND HIS_LLAV = :HIS_LLAV AND %1 "
                       "ORDER BY HIS_NUME DESC")
            .arg(allowed),
        params);
}

} // namespace appserver::history
