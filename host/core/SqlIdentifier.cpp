#include "host/core/SqlIdentifier.h"

#include "host/core/Exceptions.h"

#include <QRegularExpression>

namespace host {

namespace {

const QString kName = QStringLiteral("[A-Za-z_][A-Za-z0-9_]*");

bool matches(const QString& pattern, const QString& text) {
    const QRegularExpression expression(QStringLiteral("\\A(?:%1)\\z").arg(pattern));
    return expression.match(text).hasMatch();
}

} // namespace

bool IsSqlName(const QString& text) {
    return matches(QStringLiteral("%1(?:\\.%1)*").arg(kName), text);
}

bool IsSqlColumnList(const QString& text) {
    const QString dotted = QStringLiteral("%1(?:\\.%1)*").arg(kName);
    const QString item = QStringLiteral("\\s*(?:\\*|%1(?:\\.\\*)?)(?:\\s+(?:[Aa][Ss]\\s+)?%2)?\\s*")
                             .arg(dotted, kName);
    return matches(QStringLiteral("%1(?:,%1)*").arg(item), text);
}

void CheckSqlName(const QString& text, bool valid) {
    if (!valid)
        throw Exception(QStringLiteral("'%1' no es un nombre válido de columna o tabla").arg(text));
}

} // namespace host
