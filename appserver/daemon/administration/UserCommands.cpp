/*
 * Carries out one parsed user command against the user directory and prints the outcome on
 * standard output. runUserCommand picks the function for the action; each of them makes its change
 * through UserDirectory and words its message from what the directory returns. Password prompts go
 * to standard error, which keeps them out of redirected output. Failures leave as exceptions, with
 * a user that is not found always reported through unknown().
 */
#include "administration/UserCommands.h"

#include "sign-on/Passwords.h"

#include <appserver/AppServer.h>

#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace appserver::daemon {
namespace {

// One line of standard input without its line break; on a terminal, after `prompt` and
// without echo.
QString readLine(const QString& prompt, bool terminal) {
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        // Clears echo alone: the terminal still delivers whole lines, so backspace works while
        // typing. TCSAFLUSH then discards anything typed before the prompt.
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    // The result is kept, not acted on yet, because the terminal must get its echo back before the
    // exception below can leave the function. A last line without a line break still counts as
    // read; only an end of input with no characters fails.
    const bool read = bool(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the cursor is still on the prompt's line.
        std::fprintf(stderr, "\n");
    }
    if (!read)
        throw ConfigError(QStringLiteral("No se recibió la contraseña por la entrada estándar."));
    // Input piped from a file with CRLF line ends would otherwise make the carriage return part of
    // the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

// Asks for the repetition only on a terminal, where a typing slip would go unseen; piped input
// needs just one line. An empty password is refused before the second prompt appears.
QString readPassword(const QString& user) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    const QString password = readLine(QStringLiteral("Contraseña para %1: ").arg(user), terminal);
    if (password.isEmpty())
        throw ConfigError(QStringLiteral("La contraseña no puede estar vacía."));
    if (terminal && readLine(QStringLiteral("Repita la contraseña: "), true) != password)
        throw ConfigError(QStringLiteral("Las contraseñas no coinciden."));
    return password;
}

// Joins the codes in the form --companies accepts, for example "1,2,15".
QString listed(const QList<int>& companies) {
    QStringList codes;
    for (const int company : companies)
        codes << QString::number(company);
    return codes.join(QLatin1Char(','));
}

void say(const QString& text) {
    std::printf("%s\n", qPrintable(text));
}

// Being noreturn, it lets callers dereference their optional right after the check that calls it.
[[noreturn]] void unknown(const QString& code) {
    throw Error(Error::Kind::NotFound, QStringLiteral("El usuario %1 no existe.").arg(code));
}

UserRecord existing(UserDirectory& users, const QString& code) {
    std::optional<UserRecord> user = users.find(code);
    if (!user)
        unknown(code);
    return *user;
}

// Needs command.companies to be set, which userCommand guarantees for Add. Without --user-type it
// passes "A" to save(), also when the user exists already. The record is read back afterwards
// because save() tells only whether the user was created, while the message also depends on the
// disabled flag.
void addUser(UserDirectory& users, const UserCommand& command) {
    const bool created =
        users.save({command.code, passwords::hash(readPassword(command.code)),
                    command.type.value_or(QStringLiteral("A")), *command.companies});
    const UserRecord user = existing(users, command.code);
    say(created ? QStringLiteral("Usuario %1 creado.").arg(user.code)
        : user.disabled
            ? QStringLiteral("Usuario %1 actualizado; sigue desactivado.").arg(user.code)
            : QStringLiteral("Usuario %1 actualizado.").arg(user.code));
}

// An empty optional leaves that field alone: the first is the password hash, the last the disabled
// flag. The message shows the values of the returned record, so it includes the ones the command
// did not give.
void changeUser(UserDirectory& users, const UserCommand& command) {
    const std::optional<UserRecord> user =
        users.change(command.code, {std::nullopt, command.type, command.companies, std::nullopt});
    if (!user)
        unknown(command.code);
    say(QStringLiteral("Usuario %1 actualizado: tipo %2, empresas %3; su contraseña no cambia.")
            .arg(user->code, user->type, listed(user->companies)));
}

void listUsers(UserDirectory& users) {
    const QList<UserRecord> all = users.all();
    if (all.isEmpty()) {
        say(QStringLiteral("No hay usuarios."));
        return;
    }
    // The widths leave a gap after the longest expected text: 9 for codes of up to 8 characters, 5
    // for "Tipo", 13 for the 11 letters of "desactivado".
    const auto line = [](const QString& code, const QString& type, const QString& state,
                         const QString& companies) {
        say(code.leftJustified(9) + type.leftJustified(5) + state.leftJustified(13) + companies);
    };
    line(QStringLiteral("Usuario"), QStringLiteral("Tipo"), QStringLiteral("Estado"),
         QStringLiteral("Empresas"));
    for (const UserRecord& user : all)
        line(user.code, user.type,
             user.disabled ? QStringLiteral("desactivado") : QStringLiteral("activo"),
             listed(user.companies));
}

void enableUser(UserDirectory& users, const QString& code, bool enable) {
    const UserRecord before = existing(users, code);
    // The flags have opposite senses, so differing means nothing is left to do: enabling (true) a
    // user whose disabled is false compares false with true and stops here.
    if (before.disabled != enable) {
        say(enable ? QStringLiteral("El usuario %1 ya estaba activo.").arg(before.code)
                   : QStringLiteral("El usuario %1 ya estaba desactivado.").arg(before.code));
        return;
    }
    // The user may have been removed since the lookup above, so the result is checked again.
    if (!users.change(before.code, {std::nullopt, std::nullopt, std::nullopt, !enable}))
        unknown(code);
    say(enable ? QStringLiteral("Usuario %1 activado.").arg(before.code)
               : QStringLiteral("Usuario %1 desactivado: no puede iniciar sesión y sus sesiones "
                                "abiertas terminan en su próxima solicitud.")
                     .arg(before.code));
}

// The directory hands back the code of the user it removed, or nothing when there was none.
void removeUser(UserDirectory& users, const QString& code) {
    const std::optional<QString> removed = users.remove(code);
    if (!removed)
        unknown(code);
    say(QStringLiteral("Usuario %1 eliminado; lo que hizo sigue en el historial.").arg(*removed));
}

} // namespace

void runUserCommand(UserDirectory& users, const UserCommand& command) {
    using Action = UserCommand::Action;
    switch (command.action) {
    case Action::Add:
        return addUser(users, command);
    case Action::Change:
        return changeUser(users, command);
    case Action::List:
        return listUsers(users);
    case Action::Disable:
    case Action::Enable:
        return enableUser(users, command.code, command.action == Action::Enable);
    case Action::Remove:
        return removeUser(users, command.code);
    }
}

} // namespace appserver::daemon
