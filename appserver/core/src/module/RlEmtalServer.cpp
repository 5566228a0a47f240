#include "RlEmtalServer.h"

#include "HistoryProvider.h"
#include "HostServices.h"
#include "MainTableProvider.h"
#include "RlEmtalNames.h"

#include <utility>

namespace appserver {
namespace {

TableDefinition rlEmtal() {
    return {
        QStringLiteral("RL_EMTAL"),
        {
            {QStringLiteral("ACT_USUA"), ColumnType::FixedChar, 8},
            {QStringLiteral("ACT_HORA"), ColumnType::DateTime, 0},
            {QStringLiteral("ACT_ESTA"), ColumnType::FixedChar, 1},
            {QStringLiteral("COD_EMPR"), ColumnType::SmallInt, 0},
            {QStringLiteral("COD_EMPL"), ColumnType::Float, 0},
            {QStringLiteral("COD_PREN"), ColumnType::Float, 0},
            {QStringLiteral("COD_TALL"), ColumnType::FixedChar, 3},
            {QStringLiteral("CAS_CONT"), ColumnType::Integer, 0},
        },
        {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("COD_PREN")},
        QStringLiteral("COD_EMPR"),
        QStringLiteral("ACT_HORA"),
        QStringLiteral("ACT_USUA"),
        QStringLiteral("El empleado ya tiene relacionada la prenda, por favor Verifique."),
        {
            {QStringLiteral("RL_EMPLE"),
             {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL")},
             QStringLiteral("El postulante con identificación %2 no existe en la empresa %1.")},
            {QStringLiteral("BI_PREND"),
             {QStringLiteral("COD_EMPR"), QStringLiteral("COD_PREN")},
             QStringLiteral("La prenda %2 no existe en la empresa %1.")},
            {QStringLiteral("BI_PRTAL"),
             {QStringLiteral("COD_EMPR"), QStringLiteral("COD_PREN"), QStringLiteral("COD_TALL")},
             QStringLiteral("La talla %3 no existe para la prenda %2 en la empresa %1.")},
        },
    };
}

Error badImport() {
    return Error(Error::Kind::Refused,
                 QStringLiteral("El método ImportarTallas espera los nombres de las columnas y "
                                "la lista de cambios."));
}

QVariantMap named(const QStringList& names, const QVariant& values) {
    const QVariantList list = values.toList();
    if (values.typeId() != QMetaType::QVariantList || list.size() != names.size())
        throw badImport();
    QVariantMap map;
    for (qsizetype i = 0; i < names.size(); ++i)
        map.insert(names.at(i), list.at(i));
    return map;
}

// args: the names of the columns, then the changes. The names are three lists: of a row's values
// as read, of a new row's values to store and of a change's. Each change is a list of its name
// for the user ("fila 12"), its values as read (none for a new row) and its values to store, in
// the order of those names: names once rather than a map for each row keep a large import
// within what one request may carry. All of the changes or none are kept. They are taken out
// of the arguments, which would otherwise travel back with the answer.
QVariant importSizes(MainTableProvider& assignments, const Context& context, QVariantList& args) {
    if (args.size() != 2 || args.at(0).typeId() != QMetaType::QVariantList ||
        args.at(1).typeId() != QMetaType::QVariantList)
        throw badImport();
    const QVariantList names = args.at(0).toList();
    if (names.size() != 3)
        throw badImport();
    const QStringList read = names.at(0).toStringList();
    const QStringList inserted = names.at(1).toStringList();
    const QStringList changed = names.at(2).toStringList();
    const QVariantList rows = std::exchange(args[1], QVariant()).toList();
    QList<MainTableProvider::NamedChange> changes;
    changes.reserve(rows.size());
    for (const QVariant& value : rows) {
        const QVariantList row = value.toList();
        if (value.typeId() != QMetaType::QVariantList || row.size() != 3)
            throw badImport();
        const bool isNew = row.at(1).toList().isEmpty();
        changes.append({row.at(0).toString(),
                        {isNew ? ChangeKind::Insert : ChangeKind::Update,
                         isNew ? QVariantMap() : named(read, row.at(1)),
                         named(isNew ? inserted : changed, row.at(2))}});
    }
    assignments.applyAll(context, changes);
    return qsizetype(changes.size());
}

} // namespace

std::unique_ptr<ServerObject> makeRlEmtalServer() {
    auto object = std::make_unique<ServerObject>(rlemtal::serverName);
    addHostServices(*object);
    auto assignments = std::make_unique<MainTableProvider>(rlEmtal());
    object->addMethod(QStringLiteral("ImportarTallas"),
                      [table = assignments.get()](const Context& context, QVariantList& args) {
                          return importSizes(*table, context, args);
                      });
    object->addProvider(rlemtal::historyProvider,
                        std::make_unique<HistoryProvider>(assignments->table()));
    object->addProvider(rlemtal::assignmentsProvider, std::move(assignments));
    for (const char* name : {"DtsPBiPrtal", "DtsPNomTalpren", "DtsPTemporal"})
        object->addProvider(QString::fromLatin1(name), std::make_unique<ClientStatementProvider>());
    object->addProvider(QStringLiteral("DtsPBiPrend"),
                        std::make_unique<OwnStatementProvider>(
                            QStringLiteral("SELECT NOM_PREN FROM BI_PREND "
                                           "WHERE COD_EMPR = :PCODEMPR AND COD_PREN = :PCODPREN")));
    object->addProvider(QStringLiteral("DtsPExEmtal"),
                        std::make_unique<OwnStatementProvider>(QStringLiteral(
                            "SELECT COD_EMPR, COD_EMPL, COD_PREN FROM RL_EMTAL "
                            "WHERE COD_EMPR = :P_COD_EMPR AND COD_EMPL = :P_COD_EMPL "
                            "AND COD_PREN = :P_COD_PREN")));
    return object;
}

} // namespace appserver
