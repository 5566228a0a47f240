// The bounds every engine keeps on one client statement, checked the same way on each.
#pragma once

#include <appserver/AppServer.h>

#include <gtest/gtest.h>

#include <functional>

// `open` runs a client statement on a server whose result limit is 256 KiB; `endless` is a query,
// in the engine's dialect, whose rows never end. The text, the placeholders and their values are
// taken up to their limits and refused past them, before the text is parsed or a value bound;
// the rows as soon as what they hold passes the limit, however long the query would run; the
// server then carries on.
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
    // The text: up to 64 K characters.
    const QString one = QStringLiteral("SELECT 1 AS N");
    EXPECT_EQ(open(one.leftJustified(64 * 1024), {}).rows.size(), 1);
    EXPECT_TRUE(refusal(one.leftJustified(64 * 1024 + 1)).contains(QLatin1String("caracteres")));
    // Up to 1,000 placeholders, and as many values.
    const auto placeholders = [](int count) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral(":P%1").arg(i);
        return QStringLiteral("SELECT ") + names.join(u',');
    };
    appserver::Params values;
    for (int i = 0; i < 1000; ++i)
        values.append({QStringLiteral("P%1").arg(i), i});
    const appserver::ResultSet widest = open(placeholders(1000), values);
    ASSERT_EQ(widest.rows.size(), 1);
    EXPECT_EQ(widest.rows.first().size(), 1000);
    EXPECT_TRUE(refusal(placeholders(1001)).contains(QStringLiteral("parámetros")));
    values.append({QStringLiteral("P"), 1000});
    EXPECT_TRUE(
        refusal(QStringLiteral("SELECT :P AS N"), values).contains(QStringLiteral("parámetros")));
    // The rows: what they hold counts, not only how many they are. One row of 200 KB fits,
    // three do not.
    const appserver::Params wide{{QStringLiteral("T"), QString(100'000, u'x')}};
    const auto copies = [](int count) {
        QStringList rows;
        for (int i = 0; i < count; ++i)
            rows << QStringLiteral("SELECT %1 AS N").arg(i);
        return QStringLiteral("SELECT :T AS T FROM (%1) S").arg(rows.join(u" UNION ALL "));
    };
    EXPECT_EQ(open(copies(1), wide).rows.size(), 1);
    EXPECT_TRUE(refusal(copies(3), wide).contains(QLatin1String("262144 bytes")));
    EXPECT_TRUE(refusal(endless).contains(QLatin1String("262144 bytes")));
    EXPECT_EQ(
        open(QStringLiteral("SELECT * FROM RL_EMTAL ORDER BY 4, 5, 6 LIMIT 100"), {}).rows.size(),
        100);
}
