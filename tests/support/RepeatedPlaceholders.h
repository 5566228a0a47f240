// A placeholder used more than once takes a value for each use, whatever the engine.
#pragma once

#include <appserver/AppServer.h>

#include <gtest/gtest.h>

// `open(provider, sql, params)` runs a client statement on the server under test.
template <class Open> void expectEachUseOfAPlaceholderTakesItsOwnValue(Open open) {
    const struct {
        const char* sql;
        appserver::Params params;
        QVariant first;
    } cases[] = {
        {"SELECT CAST(:A AS VARCHAR(10)) || '-' || CAST(:A AS VARCHAR(10)) AS T",
         {{"A", QStringLiteral("uno")}, {"a", QStringLiteral("dos")}},
         QStringLiteral("uno-dos")},
        {"SELECT COUNT(*) AS N FROM GN_EMPRE WHERE COD_EMPR = :E OR COD_EMPR = :E",
         {{"E", 1}, {"E", 2}},
         2},
        // One value for two uses: both take it.
        {"SELECT COUNT(*) AS N FROM GN_EMPRE WHERE COD_EMPR = :E OR COD_EMPR = :E", {{"E", 2}}, 1},
    };
    for (const auto& c : cases) {
        const appserver::ResultSet result =
            open(QStringLiteral("DtsPTemporal"), QString::fromLatin1(c.sql), c.params);
        ASSERT_EQ(result.rows.size(), 1) << c.sql;
        EXPECT_EQ(result.rows.first().first().toString(), c.first.toString()) << c.sql;
    }
}
