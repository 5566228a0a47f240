/*
 * Turns the schema file named at compile time by QUENDAL_OLD_SCHEMA into one SQL script, with rows
 * appended that refer to each other.
 */
#include "OldSchema.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

QString databaseBeforeHistory(bool postgres) {
    QFile file(QStringLiteral(QUENDAL_OLD_SCHEMA));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString sql = QString::fromUtf8(file.readAll());
    // The word boundaries leave longer names that contain BLOB as they are.
    if (postgres)
        sql.replace(QRegularExpression(QStringLiteral("\\bBLOB\\b")), QStringLiteral("BYTEA"));
    // The leading semicolon ends the schema's last statement; the assignment comes last because
    // the rows it names must exist first.
    return sql + QStringLiteral("; INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR) VALUES "
                                "(1, 'Empresa antigua', '900');"
                                "INSERT INTO RL_EMPLE VALUES (1, 77, 'Ana', 'Pérez');"
                                "INSERT INTO BI_PREND (COD_EMPR, COD_PREN, NOM_PREN) VALUES "
                                "(1, 5, 'Camisa');"
                                "INSERT INTO BI_PRTAL (COD_EMPR, COD_PREN, COD_TALL) VALUES "
                                "(1, 5, 'M');"
                                "INSERT INTO RL_EMTAL (COD_EMPR, COD_EMPL, COD_PREN, COD_TALL, "
                                "CAS_CONT) VALUES (1, 77, 5, 'M', 0)");
}
