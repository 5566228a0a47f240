#include "RlEmtalServer.h"

#include "HistoryProvider.h"
#include "HostServices.h"
#include "MainTableProvider.h"
#include "RlEmtalNames.h"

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

// args: the changes, each a map: FILA names it for the user, ORIGINAL holds the row as read
// (empty for a new one), NUEVO the values to store. All of them or none are kept.
QVariant importSizes(MainTableProvider& assignments, const Context& context, QVariantList& args) {
    if (args.isEmpty() || args.first().typeId() != QMetaType::QVariantList)
        throw Error(Error::Kind::Refused,
                    QStringLiteral("El método ImportarTallas espera la lista de cambios."));
    QList<MainTableProvider::NamedChange> changes;
    const QVariantList rows = args.first().toList();
    changes.reserve(rows.size());
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        const QVariantMap original = row.value(QStringLiteral("ORIGINAL")).toMap();
        changes.append({row.value(QStringLiteral("FILA")).toString(),
                        {original.isEmpty() ? ChangeKind::Insert : ChangeKind::Update, original,
                         row.value(QStringLiteral("NUEVO")).toMap()}});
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
