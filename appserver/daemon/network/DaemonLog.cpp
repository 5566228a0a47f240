/*
 * Sets which log levels are shown and writes the line for each request. setLogLevel turns a
 * level's name into Qt filter rules, and logRequest asks the default category, which those rules
 * govern, what to build and write.
 */
#include "network/DaemonLog.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtGlobal>

namespace appserver::daemon {

Q_LOGGING_CATEGORY(serviceLog, "quendal.appserver.service")

namespace {

const char* operationName(protocol::Operation operation) {
    switch (operation) {
    case protocol::Operation::SignOn:
        return "signon";
    case protocol::Operation::Open:
        return "open";
    case protocol::Operation::Apply:
        return "apply";
    case protocol::Operation::Call:
        return "call";
    case protocol::Operation::Fetch:
        return "fetch";
    case protocol::Operation::Release:
        return "release";
    case protocol::Operation::Stop:
        return "stop";
    }
    // Reached only by a value outside the cases above; without a default label the compiler can
    // warn of an enumerator left out.
    return "?";
}

// No failure at all means that the request succeeded.
const char* outcomeName(const std::optional<Error::Kind>& failure) {
    if (!failure)
        return "ok";
    switch (*failure) {
    case Error::Kind::Refused:
        return "rechazada";
    case Error::Kind::Conflict:
        return "conflicto";
    case Error::Kind::Duplicate:
        return "duplicado";
    case Error::Kind::NotFound:
        return "no-encontrado";
    case Error::Kind::Database:
        return "error-de-base";
    case Error::Kind::Transport:
        return "error-de-transporte";
    case Error::Kind::Timeout:
        return "plazo-vencido";
    case Error::Kind::Auth:
        return "no-autorizada";
    }
    return "?";
}

// The engines quote in their messages the piece of the statement or the value they stumbled on:
// what was quoted stays out of the log.
QString withoutQuotes(const QString& cause) {
    // For example, near "abc": 'x' becomes near "…": "…". The pattern is static so that it is
    // compiled only once.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|'[^']*'"));
    return QString(cause).replace(quoted, QStringLiteral("\"…\""));
}

} // namespace

// "warning" is at index 2, so debug and info are switched off; "error" also hides warnings.
// Critical messages are never switched off here, and an unknown word leaves the rules untouched.
bool setLogLevel(const QString& level) {
    // Each level hides the ones below it.
    static const QStringList levels{QStringLiteral("debug"), QStringLiteral("info"),
                                    QStringLiteral("warning"), QStringLiteral("error")};
    const qsizetype chosen = levels.indexOf(level.toLower());
    if (chosen < 0)
        return false;
    // Qt's own names for the levels, in the same order as above because one index serves both
    // lists; "error" is "critical" to Qt.
    static const char* const categories[] = {"debug", "info", "warning", "critical"};
    QStringList rules;
    for (qsizetype i = 0; i < chosen; ++i)
        rules << QStringLiteral("*.%1=false").arg(QLatin1String(categories[i]));
    // Must come last: Qt lets the later of two matching rules win, so this one outweighs
    // "*.info=false".
    rules << QStringLiteral("quendal.appserver.service.info=true");
    QLoggingCategory::setFilterRules(rules.join(QLatin1Char('\n')));
    return true;
}

// Built in one piece and handed over as it is: a stream per line would cost more than the
// request itself.
void logRequest(const QString& peer, const QString& user, const RequestSummary& request,
                std::chrono::microseconds waited) {
    const QLoggingCategory& category = *QLoggingCategory::defaultCategory();
    const bool databaseError = request.failure == Error::Kind::Database;
    // Leaves before any text is built, unless a database error still has to be written with info
    // hidden.
    if (!category.isInfoEnabled() && !(databaseError && category.isCriticalEnabled()))
        return;
    const auto milliseconds = [](std::chrono::microseconds duration) {
        // Keeps the microseconds as decimals: 1234 gives "1.234".
        return QString::number(double(duration.count()) / 1000.0, 'f', 3);
    };
    const QString none = QStringLiteral("-");
    QString line;
    line.reserve(160);
    // The piece with "ó" is a UTF-16 literal, since a Latin-1 view would misread its UTF-8 bytes.
    line.append(QLatin1StringView("solicitud desde="))
        .append(peer)
        .append(QLatin1StringView(" usuario="))
        .append(user.isEmpty() ? none : user)
        .append(QStringView(u" operación="))
        .append(QLatin1StringView(operationName(request.operation)))
        .append(QLatin1StringView(" objeto="))
        .append(request.target.isEmpty() ? none : request.target)
        .append(QLatin1StringView(" ms="))
        .append(milliseconds(request.duration));
    // qt_message_output does not consult the category's filter, so each call below has its own
    // check.
    const QMessageLogContext context(nullptr, 0, nullptr, category.categoryName());
    // Comes before the outcome is appended, so this message carries the cause in its place; the
    // sum is a new string and leaves the line intact for the info message.
    if (databaseError && category.isCriticalEnabled())
        qt_message_output(QtCriticalMsg, context,
                          line + QLatin1StringView(" error de la base de datos: ") +
                              withoutQuotes(request.cause));
    line.append(QLatin1StringView(" resultado="))
        .append(QLatin1StringView(outcomeName(request.failure)));
    if (category.isDebugEnabled())
        line.append(QLatin1StringView(" espera_ms=")).append(milliseconds(waited));
    if (category.isInfoEnabled())
        qt_message_output(QtInfoMsg, context, line);
}

} // namespace appserver::daemon
