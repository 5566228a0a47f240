/*
 * Stores a user whose password comes from standard input, on a terminal asked for twice and from a
 * pipe read once. The password is read and hashed while the record for save is being built, so a
 * missing, empty or mistyped one throws before the directory is asked to change anything. What
 * save returns only chooses between the two messages.
 */
#include "AddUser.h"

#include "Passwords.h"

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
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    // Echo has to come back before the throw below, because terminal settings outlive the process:
    // input that ends early would otherwise leave the shell not showing what is typed.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!read)
        throw ConfigError(QStringLiteral("No se recibió la contraseña por la entrada estándar."));
    // getline drops only the line feed, so input with CR LF endings would give a different
    // password from the same text typed.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

QString readPassword(const QString& user) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    const QString password = readLine(QStringLiteral("Contraseña para %1: ").arg(user), terminal);
    if (password.isEmpty())
        throw ConfigError(QStringLiteral("La contraseña no puede estar vacía."));
    if (terminal && readLine(QStringLiteral("Repita la contraseña: "), true) != password)
        throw ConfigError(QStringLiteral("Las contraseñas no coinciden."));
    return password;
}

} // namespace

void addUser(UserDirectory& users, const NewUser& user) {
    const bool created = users.save(
        {user.code, passwords::hash(readPassword(user.code)), user.type, user.companies});
    std::printf("%s\n",
                qPrintable(created ? QStringLiteral("Usuario %1 creado.").arg(user.code)
                                   : QStringLiteral("Usuario %1 actualizado.").arg(user.code)));
}

} // namespace appserver::daemon
