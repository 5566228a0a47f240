/*
 * Gives each test a fresh demo database with a server on it, and ways to check that file without
 * asking the server. raw and rawExec open a connection of their own for every call, so they see
 * what is really stored and can change it without the server knowing. snapshot is built on raw and
 * turns the stored state into one text to compare before and after. firstAssignment goes through
 * the server instead, as a client would. SQL errors in the direct connections are reported as test
 * failures and do not stop the test.
 */
#include "ServerFixture.h"

#include <sqlite3.h>

void ServerFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath(QStringLiteral("quendal.db"));
    // The database has to be complete before the server is opened on it, because the server
    // refuses a file that lacks its tables.
    db::createDemoDatabase(path);
    server = std::make_unique<appserver::LocalAppServer>(path);
}

QList<QVariantList> ServerFixture::raw(const QString& sql) const {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    QList<QVariantList> rows;
    // When the statement cannot be prepared it stays null, which sqlite3_finalize accepts, so both
    // branches share the closing lines and the result is an empty list.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql.toStdString();
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // Keeps SQLite's own type for each value, so that numbers compare as numbers and
                // NULL is an invalid QVariant. Everything else is read as UTF-8 text.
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
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void ServerFixture::rawExec(const QString& sql) const {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        ADD_FAILURE() << message << " in " << sql.toStdString();
    // The message is allocated by SQLite and must be released with its own function. It is still
    // null after a success, which sqlite3_free accepts.
    sqlite3_free(message);
    sqlite3_close(db);
}

QString ServerFixture::snapshot() const {
    QString text;
    for (const char* table : {"RL_EMTAL", "RL_EMPLE", "BI_PREND", "BI_PRTAL", "GN_NOTAS"}) {
        // The fixed order makes two snapshots of the same rows equal as text. It sorts by
        // position, so a table added to the list needs at least four columns.
        for (const QVariantList& row :
             raw(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3, 4").arg(table))) {
            for (const QVariant& value : row)
                text += value.toString() + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
    }
    // This number is kept in the database header and not in a table, so it has to be read
    // separately.
    text += raw(QStringLiteral("PRAGMA user_version")).value(0).value(0).toString();
    return text;
}

// Sorting with a limit of one picks the same row each time while the data is unchanged, and that
// row has a COD_TALL for tests to change or clear. The read is an ordinary request, so it appears
// in the statement log.
QVariantMap ServerFixture::firstAssignment() {
    const appserver::ResultSet result =
        open(QStringLiteral("DtsPRlEmtal"),
             QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_TALL IS NOT NULL "
                            "ORDER BY COD_EMPL, COD_PREN LIMIT 1"));
    QVariantMap row;
    // value() tolerates a missing row: the map would then hold every column name with an invalid
    // QVariant.
    for (qsizetype i = 0; i < result.columns.size(); ++i)
        row.insert(result.columns.at(i).name, result.rows.value(0).value(i));
    return row;
}
