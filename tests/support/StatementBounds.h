// The bounds every engine keeps on one client statement, checked the same way on each.
#pragma once

#include <appserver/AppServer.h>

#include <gtest/gtest.h>

#include <functional>

// `open` runs a client statement on a server whose result limit is 256 KiB; `endless` is a query,
// in the engine's dialect, whose rows never end. The text is refused before it is parsed, the
// placeholders and their values before they are bound, the rows as soon as they pass the limit,
// however long the query would run; the server then carries on.
inline void expectStatementsBounded(
    const std::function<appserver::ResultSet(const QString&, const appserver::Params&)>& open,
    const QString& endless) {
    const auto refusal = [&](const QString& sql, const appserver::Params& params = {}) {
        try {
            open(sql, params);
        } catch (const appserver::Error& error) {
            EXPECT_EQ(int(error.kind()), int(appserver::Error::Kind::Refused));
            return error.message();
        }
        ADD_FAILURE() << "not refused: " << sql.left(60).toStdString();
        return QString();
    };
    EXPECT_TRUE(refusal(QStringLiteral("SELECT 1 AS N") + QString(70 * 1024, u' '))
                    .contains(QLatin1String("caracteres")));
    QStringList placeholders;
    appserver::Params values;
    for (int i = 0; i < 1001; ++i) {
        placeholders << QStringLiteral(":P%1").arg(i);
        values.append({QStringLiteral("P"), i});
    }
    EXPECT_TRUE(refusal(QStringLiteral("SELECT ") + placeholders.join(u','))
                    .contains(QStringLiteral("parámetros")));
    EXPECT_TRUE(
        refusal(QStringLiteral("SELECT :P AS N"), values).contains(QStringLiteral("parámetros")));
    EXPECT_TRUE(refusal(endless).contains(QLatin1String("262144 bytes")));
    EXPECT_EQ(
        open(QStringLiteral("SELECT * FROM RL_EMTAL ORDER BY 4, 5, 6 LIMIT 100"), {}).rows.size(),
        100);
}
