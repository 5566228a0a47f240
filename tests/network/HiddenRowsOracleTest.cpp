// Statements that would tell a session of company 1 something of company 2's rows by how they
// end (an error, a time-out) rather than by what they return: over TLS, on both engines, each
// must end alike whether a hidden row matches or not.
#include "EngineDaemons.h"

#include <appserver/RemoteAppServer.h>

using appserver::Error;

namespace {

// Raises an error the first time it is evaluated, and only then: an uncorrelated sub-select
// that the engine runs once, when a row first reaches it.
constexpr const char* kFails = "(SELECT abs(-9223372036854775807 - count(*)) FROM (SELECT 1) V)";

struct OracleCase {
    const char* what;
    QString sqlite; // empty where the engine has no such statement
    QString postgres;
};

// Each case asks about the applicant or the garment named SECRETO; %1 stands for the sub-select
// that fails, %2 for one that runs until the statement's time-out.
QList<OracleCase> oracleCases() {
    const auto both = [](const char* what, const char* sql) {
        return OracleCase{what, QString::fromLatin1(sql), QString::fromLatin1(sql)};
    };
    return {
        both("plain", "SELECT count(*) AS N FROM RL_EMPLE WHERE NOM_EMPL = 'SECRETO'"),
        both("condition", "SELECT count(*) AS N FROM RL_EMPLE WHERE CASE WHEN NOM_EMPL = "
                          "'SECRETO' THEN %1 ELSE 0 END = 0"),
        both("time", "SELECT count(*) AS N FROM RL_EMPLE WHERE CASE WHEN NOM_EMPL = 'SECRETO' "
                     "THEN %2 ELSE 0 END = 0"),
        both("null test at no cost",
             "SELECT count(*) AS N FROM BI_PREND WHERE CASE WHEN MAT_PREN IS NULL THEN %1 > 0 "
             "ELSE 1 = 1 END"),
        both("join", "SELECT count(*) AS N FROM GN_EMPRE G JOIN RL_EMPLE E ON E.COD_EMPR = "
                     "G.COD_EMPR AND CASE WHEN E.NOM_EMPL = 'SECRETO' THEN %1 ELSE 0 END = 0"),
        both("outer join", "SELECT count(*) AS N FROM GN_EMPRE G LEFT JOIN RL_EMPLE E ON "
                           "E.COD_EMPR = G.COD_EMPR AND CASE WHEN E.NOM_EMPL = 'SECRETO' THEN "
                           "%1 ELSE 0 END = 0"),
        both("having", "SELECT count(*) AS N FROM (SELECT NOM_EMPL FROM RL_EMPLE GROUP BY "
                       "NOM_EMPL HAVING CASE WHEN NOM_EMPL = 'SECRETO' THEN %1 ELSE 0 END = 0) H"),
        both("order", "SELECT COD_EMPL AS N FROM RL_EMPLE ORDER BY CASE WHEN NOM_EMPL = "
                      "'SECRETO' THEN %1 ELSE 0 END, COD_EMPL LIMIT 1"),
        both("window", "SELECT count(*) AS N FROM (SELECT NOM_EMPL, row_number() OVER "
                       "(PARTITION BY COD_EMPR, NOM_EMPL) AS R FROM RL_EMPLE) W WHERE CASE WHEN "
                       "NOM_EMPL = 'SECRETO' THEN %1 ELSE 0 END = 0"),
        both("window value", "SELECT count(*) AS N FROM (SELECT sum(CASE WHEN NOM_EMPL = "
                             "'SECRETO' THEN %1 ELSE 0 END) OVER (PARTITION BY COD_EMPR) AS S "
                             "FROM RL_EMPLE) W"),
        {"lateral",
         {},
         QStringLiteral("SELECT count(*) AS N FROM GN_EMPRE G, LATERAL (SELECT 1 FROM RL_EMPLE E "
                        "WHERE E.COD_EMPR = G.COD_EMPR AND CASE WHEN E.NOM_EMPL = 'SECRETO' THEN "
                        "%1 ELSE 0 END = 0) L")},
        both("correlated", "SELECT sum((SELECT count(*) FROM RL_EMPLE E WHERE E.COD_EMPR = "
                           "G.COD_EMPR AND CASE WHEN E.NOM_EMPL = 'SECRETO' THEN %1 ELSE 0 END = "
                           "0)) AS N FROM GN_EMPRE G"),
        both("common table expression",
             "WITH X AS (SELECT * FROM RL_EMPLE) SELECT count(*) AS N FROM X WHERE CASE WHEN "
             "NOM_EMPL = 'SECRETO' THEN %1 ELSE 0 END = 0"),
        {"a query run as text after a setting",
         {},
         QStringLiteral("SELECT set_config('cpu_operator_cost', '1', true) || query_to_xml('SELECT "
                        "count(*) FROM rl_emple WHERE CASE WHEN nom_empl = ''SECRETO'' THEN "
                        "abs(-9223372036854775807 - (SELECT count(*) FROM (SELECT 1) v)) ELSE 0 "
                        "END = 0', true, false, '') AS N")},
    };
}

class HiddenRowsOracleTest : public EngineDaemons {
protected:
    QString slow() const {
        return GetParam() == Engine::Sqlite
                   ? QStringLiteral("(WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 "
                                    "FROM C) SELECT count(*) FROM C)")
                   : QStringLiteral("(SELECT count(*) FROM (SELECT pg_sleep(60)) S)");
    }

    // How each case ends, read whole and in batches (on a connection of the cursor's own): its
    // rows, or the kind and message of its error.
    QStringList outcomes(appserver::RemoteAppServer& client) const {
        const QString server = QStringLiteral("QRlEmtal.QRlEmtalDmr");
        const QString provider = QStringLiteral("DtsPGeneral");
        QStringList ended;
        for (const OracleCase& c : oracleCases()) {
            const QString& sql = GetParam() == Engine::Sqlite ? c.sqlite : c.postgres;
            if (sql.isEmpty())
                continue;
            const QString statement = sql.arg(QLatin1String(kFails), slow());
            for (const bool batched : {false, true}) {
                QString outcome = QString::fromLatin1(c.what) +
                                  (batched ? QLatin1String(" in batches: ") : QLatin1String(": "));
                try {
                    const appserver::ResultSet result =
                        batched ? client.openBatched(server, provider, statement, {}, 256).first
                                : client.open(server, provider, statement, {});
                    for (const appserver::Row& row : result.rows)
                        for (const QVariant& value : row)
                            outcome += value.toString() + QLatin1Char(' ');
                } catch (const Error& error) {
                    outcome +=
                        QStringLiteral("error %1 %2").arg(int(error.kind())).arg(error.message());
                }
                ended << outcome;
            }
        }
        return ended;
    }

    // An applicant and a garment named SECRETO, the garment without material, in `company`.
    void addSecret(int company) const {
        writeDirectly(QStringLiteral("INSERT INTO RL_EMPLE VALUES (%1, 99999901, 'SECRETO', 'X')")
                          .arg(company));
        writeDirectly(QStringLiteral("INSERT INTO BI_PREND (COD_EMPR, COD_PREN, NOM_PREN) "
                                     "VALUES (%1, 99999901, 'SECRETO')")
                          .arg(company));
    }
};

TEST_P(HiddenRowsOracleTest, NoErrorOrTimeTellsWhetherAHiddenRowMatches) {
    if (testCertificate().certificate.isEmpty())
        GTEST_SKIP() << "openssl is not installed: no certificate for the daemon";
    addUser(QStringLiteral("LUIS"), QStringLiteral("1"));
    writeDirectly(QStringLiteral("UPDATE BI_PREND SET MAT_PREN = 'LANA' WHERE MAT_PREN IS NULL"));
    // A daemon of its own for each state of the rows, which it reads as they are when it starts.
    const auto outcomesNow = [&] {
        const quint16 port =
            startDaemon({QStringLiteral("--statement-timeout"), QStringLiteral("1000")}, true);
        QStringList ended = outcomes(*signedOn(port, true, QStringLiteral("LUIS")));
        daemons.back().stop();
        return ended;
    };

    const QStringList nothingMatches = outcomesNow();
    addSecret(2);
    EXPECT_EQ(outcomesNow(), nothingMatches);
    // Each case does tell when the row that matches is one the session may see.
    addSecret(1);
    const QStringList visibleMatches = outcomesNow();
    for (qsizetype i = 0; i < visibleMatches.size(); ++i) {
        if (!visibleMatches.at(i).contains(QLatin1String("a query run as text"))) {
            EXPECT_NE(visibleMatches.at(i), nothingMatches.value(i));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, HiddenRowsOracleTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
