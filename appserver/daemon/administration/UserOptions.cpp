/*
 * Declares the command-line options for managing users and turns the parsed command line into at
 * most one UserCommand. One table drives both halves, so a new action needs only its row there,
 * unless it takes details of its own. addUserOptions must run before the parser processes the
 * arguments, and userCommand after. Whatever userCommand returns has been checked for form, while
 * whether the user or companies exist is left to the directory.
 */
#include "administration/UserOptions.h"

#include <QStringList>

namespace appserver::daemon {
namespace {

using Action = UserCommand::Action;

struct UserOption {
    const char* name;
    Action action;
    // Whether the option is followed by a user code; if not, it is a plain flag and the command's
    // code stays empty.
    bool takesUser;
    const char* description;
};

constexpr UserOption userOptions[] = {
    {"add-user", Action::Add, true,
     "Crea el usuario, o le da una contraseña nueva, y termina. La contraseña se lee de la "
     "entrada estándar."},
    {"change-user", Action::Change, true,
     "Cambia las empresas (--companies) o el tipo (--user-type) del usuario sin tocar su "
     "contraseña, y termina; sus sesiones abiertas terminan si pierde una empresa."},
    {"list-users", Action::List, false,
     "Muestra los usuarios con su tipo, su estado y sus empresas, y termina."},
    {"disable-user", Action::Disable, true,
     "Desactiva el usuario y termina: no puede iniciar sesión y sus sesiones abiertas terminan "
     "en su próxima solicitud."},
    {"enable-user", Action::Enable, true, "Vuelve a activar el usuario y termina."},
    {"remove-user", Action::Remove, true,
     "Elimina el usuario y termina; lo que hizo sigue en el historial."},
};

// Accepts 1 to 8 UTF-16 units: "ABCDEFGH" passes, a ninth character is refused.
QString userCode(const QString& code) {
    if (code.isEmpty() || code.size() > 8 || code.contains(QLatin1Char(' ')))
        throw ConfigError(QStringLiteral("El código de usuario debe tener de 1 a 8 caracteres y "
                                         "ningún espacio."));
    return code;
}

// Reads a comma-separated list, skipping empty items and trimming spaces: "1, 2,,15" gives 1, 2
// and 15. Order and duplicates are kept. Each code must fit a signed 16-bit integer, so "1,40000"
// throws for its second item.
QList<int> companies(const QString& list) {
    QList<int> codes;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int company = item.trimmed().toInt(&ok);
        if (!ok || company < -32768 || company > 32767)
            throw ConfigError(QStringLiteral("«%1» no es un código de empresa.").arg(item));
        codes.append(company);
    }
    // Also catches --add-user without --companies, for which the parser's value is an empty
    // string.
    if (codes.isEmpty())
        throw ConfigError(QStringLiteral("Indique con --companies las empresas del usuario, "
                                         "separadas por comas."));
    return codes;
}

} // namespace

void addUserOptions(QCommandLineParser& parser) {
    for (const UserOption& option : userOptions) {
        const QString name = QString::fromLatin1(option.name);
        // The descriptions hold accented letters, so they are decoded as UTF-8; the names are
        // plain ASCII.
        const QString description = QString::fromUtf8(option.description);
        parser.addOption(option.takesUser
                             ? QCommandLineOption(name, description, QStringLiteral("usuario"))
                             : QCommandLineOption(name, description));
    }
    parser.addOption({QStringLiteral("companies"),
                      QStringLiteral("Con --add-user o --change-user: las empresas del usuario, "
                                     "separadas por comas."),
                      QStringLiteral("empresas")});
    parser.addOption({QStringLiteral("user-type"),
                      QStringLiteral("Con --add-user (A si no se indica) o --change-user: el "
                                     "tipo de usuario."),
                      QStringLiteral("tipo")});
}

// Returns an empty optional when no user option was given. The checks run in order: one action at
// most, then details only where they apply, then the details themselves.
std::optional<UserCommand> userCommand(const QCommandLineParser& parser) {
    std::optional<UserCommand> command;
    QStringList given;
    for (const UserOption& option : userOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (!parser.isSet(name))
            continue;
        given << QStringLiteral("--") + name;
        // A later option overwrites an earlier one, which does no harm because more than one entry
        // in given throws right after the loop.
        command =
            UserCommand{option.action, option.takesUser ? userCode(parser.value(name)) : QString(),
                        std::nullopt, std::nullopt};
    }
    if (given.size() > 1)
        throw ConfigError(QStringLiteral("Indique una sola orden sobre usuarios, no %1.")
                              .arg(given.join(QStringLiteral(", "))));
    const bool takesDetails =
        command && (command->action == Action::Add || command->action == Action::Change);
    const QString companiesOption = QStringLiteral("companies");
    const QString typeOption = QStringLiteral("user-type");
    // Applies without any user command too, so a stray --companies is reported instead of being
    // silently ignored.
    if (!takesDetails && (parser.isSet(companiesOption) || parser.isSet(typeOption)))
        throw ConfigError(QStringLiteral("--companies y --user-type sólo valen con --add-user o "
                                         "--change-user."));
    if (!takesDetails)
        return command;
    if (parser.isSet(typeOption)) {
        command->type = parser.value(typeOption);
        if (command->type->size() != 1)
            throw ConfigError(QStringLiteral("El tipo de usuario debe ser un carácter."));
    }
    // Add goes in even without the option, so that companies() rejects the empty list and addUser
    // can rely on a value. For Change, a missing option leaves the optional empty, meaning no
    // change.
    if (parser.isSet(companiesOption) || command->action == Action::Add)
        command->companies = companies(parser.value(companiesOption));
    // A change needs at least one of the two details, or there would be nothing to do.
    if (command->action == Action::Change && !command->type && !command->companies)
        throw ConfigError(QStringLiteral("Indique con --companies o --user-type lo que cambia "
                                         "del usuario."));
    return command;
}

} // namespace appserver::daemon
