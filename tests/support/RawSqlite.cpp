/*
 * Works on a SQLite file through the C library, with a connection opened and closed inside each
 * call, so no lock or statement outlives it. Queries and commands report an SQL error as a test
 * failure and still return, a query with no rows. The checkpoint test is different: it writes to
 * the database itself in order to learn whether the log can be copied back completely.
 */
#include "RawSqlite.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

QList<QVariantList> sqliteQuery(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    // Read-only, so a query can neither change the data nor create a missing file.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    QList<QVariantList> rows;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql.toStdString();
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The type is that of the stored value, not of the column, so one column may give
                // different types from row to row.
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    row << qlonglong(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT:
                    row << sqlite3_column_double(statement, i);
                    break;
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                default:
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
                }
            }
            rows << row;
        }
    }
    // The statement has to go before the connection, which sqlite3_close refuses to close while
    // one is left. Finalizing null, as after a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void sqliteExec(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        ADD_FAILURE() << message << " in " << sql.toStdString();
    sqlite3_free(message);
    sqlite3_close(db);
}

bool checkpointedWhole(const QString& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // The update puts fresh frames in the write-ahead log, so there is something to checkpoint.
    EXPECT_EQ(sqlite3_exec(db, "UPDATE GN_EMPRE SET NOM_EMPR = NOM_EMPR || '.'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    int logFrames = -1;
    int checkpointed = -1;
    // A passive checkpoint succeeds even when a reader keeps it from copying everything, so the
    // counts decide: 3 frames with 3 copied gives true, 3 with 1 copied gives false. Outside
    // write-ahead mode both are -1, which gives false.
    EXPECT_EQ(
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed),
        SQLITE_OK);
    sqlite3_close(db);
    return logFrames > 0 && checkpointed == logFrames;
}
