/*
 * Builds the field values of one assignment row that can be inserted, looking in the database for
 * an employee and garment pair that RL_EMTAL does not hold yet.
 */
#include "Assignments.h"

#include <QDateTime>

#include <gtest/gtest.h>

QVariantMap newAssignment(appserver::AppServer& server) {
    // NOT EXISTS leaves out pairs already assigned in company 1, and the ordering makes the same
    // data give the same pair.
    const appserver::ResultSet free = server.open(
        QStringLiteral("QRlEmtal.QRlEmtalDmr"), QStringLiteral("DtsPGeneral"),
        QStringLiteral("SELECT E.COD_EMPL, T.COD_PREN, T.COD_TALL FROM RL_EMPLE E, BI_PRTAL T "
                       "WHERE E.COD_EMPR = 1 AND T.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 "
                       "FROM RL_EMTAL R WHERE R.COD_EMPR = 1 AND R.COD_EMPL = E.COD_EMPL AND "
                       "R.COD_PREN = T.COD_PREN) ORDER BY 1, 2, 3 LIMIT 1"),
        {});
    // This check does not stop the function: without a free pair, value(0) gives invalid keys
    // instead of reading out of range.
    EXPECT_EQ(free.rows.size(), 1);
    return {{QStringLiteral("ACT_USUA"), QStringLiteral("ANA")},
            {QStringLiteral("ACT_HORA"), QDateTime::currentDateTime()},
            {QStringLiteral("ACT_ESTA"), QStringLiteral("A")},
            {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))},
            {QStringLiteral("COD_EMPL"), free.rows.value(0).value(0)},
            {QStringLiteral("COD_PREN"), free.rows.value(0).value(1)},
            {QStringLiteral("COD_TALL"), free.rows.value(0).value(2)},
            {QStringLiteral("CAS_CONT"), QVariant()}};
}
