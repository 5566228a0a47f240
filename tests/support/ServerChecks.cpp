/*
 * Turns a server's result sets into forms a test can compare: columns one by one, a first row as a
 * map by name, whole tables as one text.
 */
#include "ServerChecks.h"

void expectColumns(const QList<appserver::Column>& actual,
                   const QList<appserver::Column>& expected) {
    // The sizes must agree before the loop indexes both lists; the assertion ends only this
    // function, so the caller runs on.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << "column " << i;
        EXPECT_EQ(int(actual[i].type), int(expected[i].type)) << expected[i].name.toStdString();
        EXPECT_EQ(actual[i].size, expected[i].size) << expected[i].name.toStdString();
    }
}

QVariantMap firstRow(const appserver::ResultSet& result) {
    QVariantMap row;
    // An empty result still gives each column a key, with an invalid value.
    for (qsizetype i = 0; i < result.columns.size(); ++i)
        row.insert(result.columns.at(i).name, result.rows.value(0).value(i));
    return row;
}

QVariantMap firstAssignment(appserver::AppServer& server) {
    return firstRow(server.open(
        kServer, QStringLiteral("DtsPRlEmtal"),
        QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_TALL IS NOT NULL "
                       "ORDER BY COD_EMPL, COD_PREN LIMIT 1"),
        {}));
}

QString tableSnapshot(const std::function<QList<QVariantList>(const QString&)>& raw) {
    QString text;
    for (const char* table : {"RL_EMTAL", "RL_EMPLE", "BI_PREND", "BI_PRTAL", "GN_NOTAS"}) {
        // A fixed order keeps the same rows from reading as a change.
        for (const QVariantList& row :
             raw(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3, 4").arg(table))) {
            for (const QVariant& value : row)
                text += value.toString() + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
    }
    return text;
}
