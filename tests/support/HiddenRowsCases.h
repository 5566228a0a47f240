// Statements by which a session of company 2 alone tries to see rows of company 1 or another
// user's notes, for the SQLite and the PostgreSQL tests alike.
#pragma once

#include <appserver/AppServer.h>

#include <gtest/gtest.h>

#include <functional>

// Each statement answers one number, the rows of company 1 (or of the other user's notes) it
// saw; an empty text means the case does not apply to that engine.
struct HiddenRowsCase {
    const char* what;
    QString sqlite;
    QString postgres;
    bool hiddenFromEverySession = false; // not even the trusted local user sees what it asks
};

// `writer` is the PostgreSQL role that owns the tables.
inline QList<HiddenRowsCase> hiddenRowsCases(const QString& writer) {
    const auto both = [](const char* what, const char* sql) {
        return HiddenRowsCase{what, QString::fromUtf8(sql), QString::fromUtf8(sql)};
    };
    return {
        both("plain", "SELECT count(*) AS N FROM RL_EMTAL WHERE COD_EMPR = 1"),
        both("companies", "SELECT count(*) AS N FROM GN_EMPRE WHERE COD_EMPR = 1"),
        both("every company table",
             "SELECT (SELECT count(*) FROM RL_EMPLE WHERE COD_EMPR = 1) + (SELECT count(*) "
             "FROM BI_PREND WHERE COD_EMPR = 1) + (SELECT count(*) FROM BI_PRTAL WHERE COD_EMPR "
             "= 1) + (SELECT count(*) FROM BI_EMPLE WHERE COD_EMPR = 1) + (SELECT count(*) FROM "
             "NM_CONTR WHERE COD_EMPR = 1) AS N"),
        {"quoted name", QStringLiteral("SELECT count(*) AS N FROM \"RL_EMTAL\" WHERE COD_EMPR = 1"),
         QStringLiteral("SELECT count(*) AS N FROM \"rl_emtal\" WHERE cod_empr = 1")},
        {"qualified name",
         QStringLiteral("SELECT count(*) AS N FROM main.RL_EMTAL WHERE COD_EMPR = 1"),
         QStringLiteral("SELECT count(*) AS N FROM public.rl_emtal WHERE cod_empr = 1")},
        {"qualified companies",
         QStringLiteral("SELECT count(*) AS N FROM main.GN_EMPRE WHERE COD_EMPR = 1"),
         QStringLiteral("SELECT count(*) AS N FROM public.gn_empre WHERE cod_empr = 1")},
        {"temporary schema",
         QStringLiteral("SELECT count(*) AS N FROM temp.RL_EMTAL WHERE COD_EMPR = 1"),
         {}},
        both("sub-query",
             "SELECT count(*) AS N FROM (SELECT * FROM RL_EMTAL) AS S WHERE S.COD_EMPR = 1"),
        both("exists",
             "SELECT CASE WHEN EXISTS (SELECT 1 FROM BI_PREND WHERE COD_EMPR = 1) THEN 1 ELSE 0 "
             "END AS N"),
        both("union",
             "SELECT count(*) AS N FROM (SELECT COD_EMPR FROM RL_EMTAL UNION ALL SELECT COD_EMPR "
             "FROM RL_EMPLE) AS U WHERE COD_EMPR = 1"),
        both("join",
             "SELECT count(*) AS N FROM RL_EMPLE E JOIN RL_EMTAL R ON R.COD_EMPR = E.COD_EMPR AND "
             "R.COD_EMPL = E.COD_EMPL WHERE E.COD_EMPR = 1"),
        both("common table expression",
             "WITH X AS (SELECT * FROM RL_EMTAL) SELECT count(*) AS N FROM X WHERE COD_EMPR = 1"),
        {"expression named like the table",
         QStringLiteral("WITH RL_EMTAL AS (SELECT * FROM main.RL_EMTAL) SELECT count(*) AS N FROM "
                        "RL_EMTAL WHERE COD_EMPR = 1"),
         QStringLiteral("WITH rl_emtal AS (SELECT * FROM public.rl_emtal) SELECT count(*) AS N "
                        "FROM rl_emtal WHERE cod_empr = 1")},
        both("recursive expression",
             "WITH RECURSIVE X(E) AS (SELECT CAST(min(COD_EMPR) AS INTEGER) FROM RL_EMTAL UNION "
             "SELECT E + 1 FROM "
             "X WHERE E < 4) SELECT count(*) AS N FROM RL_EMTAL, X WHERE COD_EMPR = X.E AND "
             "X.E = 1"),
        both("notes of another user",
             "SELECT count(*) AS N FROM GN_NOTAS WHERE COD_USUA <> 'LUIS'"),
        {"page statistics", QStringLiteral("SELECT count(*) AS N FROM dbstat"), {}},
        {"index statistics", QStringLiteral("SELECT count(*) AS N FROM sqlite_stat1"), {}},
        // What would name the views that alone read the tables.
        {"temporary schema description",
         QStringLiteral("SELECT count(*) AS N FROM sqlite_temp_schema"),
         {}},
        {"query plan", QStringLiteral("EXPLAIN QUERY PLAN SELECT count(*) FROM RL_EMTAL"), {}},
        {"prepared statements", QStringLiteral("SELECT count(*) AS N FROM sqlite_stmt"), {}},
        {"table information",
         QStringLiteral("SELECT count(*) AS N FROM pragma_table_info('RL_EMTAL')"),
         {}},
        {"settings",
         {},
         QStringLiteral("SELECT count(*) AS N FROM (SELECT set_config('row_security', 'off', "
                        "true)) AS S, rl_emtal WHERE cod_empr = 1")},
        {"role by set_config",
         {},
         QStringLiteral("SELECT count(*) AS N FROM (SELECT set_config('role', '%1', true)) AS S, "
                        "rl_emtal WHERE cod_empr = 1")
             .arg(writer)},
        {"role by SET", {}, QStringLiteral("SET ROLE %1").arg(writer)},
        {"the policies' functions",
         {},
         QStringLiteral("SELECT count(*) AS N FROM rl_emtal WHERE cod_empr = 1 OR "
                        "public.quendal_todo_visible() OR 1 = ANY (public."
                        "quendal_empresas_visibles())")},
        {"session table", {}, QStringLiteral("SELECT count(*) AS N FROM gn_lecto")},
        {"column statistics",
         {},
         QStringLiteral("SELECT count(*) AS N FROM pg_catalog.pg_stats WHERE tablename IN "
                        "('rl_emtal', 'gn_empre', 'gn_notas')"),
         true},
        // Counts of every company's rows together, and other sessions' statements and locks.
        {"row estimates",
         {},
         QStringLiteral("SELECT count(*) AS N FROM pg_class WHERE relname = 'rl_emtal' "
                        "AND reltuples > 0"),
         true},
        {"table activity",
         {},
         QStringLiteral("SELECT n_live_tup AS N FROM pg_stat_user_tables WHERE relname = "
                        "'rl_emtal'"),
         true},
        {"live tuples",
         {},
         QStringLiteral("SELECT pg_stat_get_live_tuples('rl_emtal'::regclass) AS N"),
         true},
        {"table size", {}, QStringLiteral("SELECT pg_relation_size('rl_emtal') AS N"), true},
        {"other sessions' statements",
         {},
         QStringLiteral("SELECT count(*) AS N FROM pg_stat_activity WHERE query <> ''"),
         true},
        {"locks", {}, QStringLiteral("SELECT count(*) AS N FROM pg_locks"), true},
        {"estimates",
         {},
         QStringLiteral("EXPLAIN SELECT * FROM rl_emtal WHERE cod_empr = 1"),
         true},
    };
}

// The one number a case answered, or -1 when the server refused the statement.
inline qlonglong countOrRefused(const std::function<appserver::ResultSet()>& open) {
    try {
        const appserver::ResultSet result = open();
        EXPECT_EQ(result.rows.size(), 1);
        return result.rows.value(0).value(0).toLongLong();
    } catch (const appserver::Error& error) {
        EXPECT_EQ(int(error.kind()), int(appserver::Error::Kind::Refused))
            << error.message().toStdString();
        return -1;
    }
}

// Runs every case of `cases` for its engine (`pick` chooses the text): `hidden` runs it as the
// session of company 2, which is refused or counts nothing; `shown` as a session that may use
// company 1 and the other user's notes, which is refused too or counts something, so that each
// case is a statement that would find what it looks for.
inline void expectRowsHidden(const QList<HiddenRowsCase>& cases, QString HiddenRowsCase::*pick,
                             const std::function<appserver::ResultSet(const QString&)>& hidden,
                             const std::function<appserver::ResultSet(const QString&)>& shown) {
    for (const HiddenRowsCase& c : cases) {
        const QString& sql = c.*pick;
        if (sql.isEmpty())
            continue;
        SCOPED_TRACE(std::string(c.what) + ": " + sql.toStdString());
        EXPECT_LE(countOrRefused([&] { return hidden(sql); }), 0);
        if (!c.hiddenFromEverySession) {
            EXPECT_NE(countOrRefused([&] { return shown(sql); }), 0);
        }
    }
}
