#include "HostServices.h"

#include "appserver/CommaText.h"

#include <appserver/WallClock.h>

#include <QDateTime>

namespace appserver {
namespace {

void requireArguments(const QVariantList& args, qsizetype count, const QString& method) {
    if (args.size() < count)
        throw Error(Error::Kind::Refused, QStringLiteral("El método %1 espera %2 argumentos y "
                                                         "recibió %3.")
                                              .arg(method)
                                              .arg(count)
                                              .arg(args.size()));
}

// The user whose notes a call reads or writes: the session's own; only the trusted local user
// names one in the call.
QString notesUser(const Context& context, const QVariantList& args) {
    return context.who.trusted ? args.at(1).toString() : context.who.user;
}

// args: program list (element 0: quoted names as comma text), sign-on text, user type and user
// code (by reference), answer (by reference): element 0 receives the quoted paths of the
// programs, in the order asked, an empty item for an unknown program. The sign-on text is not
// read: user type and code come back as the session holds them (the trusted local user's as
// received).
QVariant findProgramPaths(const Context& context, QVariantList& args) {
    requireArguments(args, 5, QStringLiteral("BuscarPathProgramaArreglo"));
    const QVariant& list = args.at(0);
    const QString names = list.typeId() == QMetaType::QVariantList
                              ? list.toList().value(0).toString()
                              : list.toString();
    QStringList paths;
    for (const QString& program : commaText::split(names)) {
        const ResultSet found =
            context.read(QStringLiteral("SELECT PAT_PROG FROM GN_PROGR WHERE NOM_PROG = :NOM_PROG"),
                         {{QStringLiteral("NOM_PROG"), program}});
        paths << (found.rows.isEmpty() ? QString() : found.rows.first().first().toString());
    }
    if (!context.who.trusted) {
        args[2] = context.who.userType;
        args[3] = context.who.user;
    }
    args[4] = QVariantList{commaText::joinQuoted(paths)};
    return {};
}

// args: form, user. Returns the user's notes on the form, empty text when there are none.
QVariant readNotes(const Context& context, QVariantList& args) {
    requireArguments(args, 2, QStringLiteral("LeerNotas"));
    const ResultSet found = context.read(
        QStringLiteral("SELECT TEXTO FROM GN_NOTAS WHERE FORMA = :FORMA AND COD_USUA = :COD_USUA"),
        {{QStringLiteral("FORMA"), args.at(0).toString()},
         {QStringLiteral("COD_USUA"), notesUser(context, args)}});
    return found.rows.isEmpty() ? QString() : found.rows.first().first().toString();
}

// args: form, user, text. Stores the user's notes on the form, replacing earlier ones.
QVariant saveNotes(const Context& context, QVariantList& args) {
    requireArguments(args, 3, QStringLiteral("GuardarNotas"));
    Transaction transaction(context.backend);
    context.backend.execute(
        QStringLiteral("INSERT INTO GN_NOTAS (FORMA, COD_USUA, TEXTO, ACT_HORA) "
                       "VALUES (:FORMA, :COD_USUA, :TEXTO, :ACT_HORA) "
                       "ON CONFLICT (FORMA, COD_USUA) DO UPDATE SET TEXTO = excluded.TEXTO, "
                       "ACT_HORA = excluded.ACT_HORA"),
        {{QStringLiteral("FORMA"), args.at(0).toString()},
         {QStringLiteral("COD_USUA"), notesUser(context, args)},
         {QStringLiteral("TEXTO"), args.at(2).toString()},
         {QStringLiteral("ACT_HORA"), wallclock::now()}});
    transaction.commit();
    return {};
}

} // namespace

void addHostServices(ServerObject& object) {
    object.addProvider(QStringLiteral("DtsPGnEmpre"),
                       std::make_unique<OwnStatementProvider>(QStringLiteral(
                           "SELECT COD_EMPR, NOM_EMPR, NIT_EMPR, BMP_REPO FROM GN_EMPRE "
                           "ORDER BY COD_EMPR"))); // the session's companies only
    object.addProvider(QStringLiteral("DtsPGeneral"), std::make_unique<ClientStatementProvider>());
    object.addMethod(QStringLiteral("BuscarPathProgramaArreglo"), &findProgramPaths,
                     {1}); // the sign-on text holds the password
    object.addMethod(QStringLiteral("LeerNotas"), &readNotes);
    object.addMethod(QStringLiteral("GuardarNotas"), &saveNotes);
}

} // namespace appserver
