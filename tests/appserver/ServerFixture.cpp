/*
 * Each test gets its own database file, created before the server opens it. The helpers reach that
 * file without the server, so a check never rests on the server's own answer.
 */
#include "ServerFixture.h"

#include "RawSqlite.h"

void ServerFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath(QStringLiteral("quendal.db"));
    db::createDemoDatabase(path);
    server = std::make_unique<appserver::LocalAppServer>(path);
}

QList<QVariantList> ServerFixture::raw(const QString& sql) const {
    return sqliteQuery(path, sql);
}

void ServerFixture::rawExec(const QString& sql) const {
    sqliteExec(path, sql);
}

QString ServerFixture::snapshot() const {
    return tableSnapshot([this](const QString& sql) { return raw(sql); }) +
           raw(QStringLiteral("PRAGMA user_version")).value(0).value(0).toString();
}
