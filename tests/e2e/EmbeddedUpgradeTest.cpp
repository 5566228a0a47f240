// The desktop's embedded default on a database of the schema from before the history: its own
// demo file is brought up to date by itself, a file named on the command line is refused with
// the way to upgrade it and left as it is.
#include "EmbeddedServer.h"

#include "host/core/Exceptions.h"

#include <db/Schema.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

QString oldDatabase(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("quendal-demo.sqlite"));
    QFile schema(QStringLiteral(QUENDAL_OLD_SCHEMA));
    EXPECT_TRUE(schema.open(QIODevice::ReadOnly));
    sqlite3* connection = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &connection), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(
            connection,
            (schema.readAll() + "; INSERT INTO GN_EMPRE VALUES (1, 'E', '9', NULL)").constData(),
            nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(connection);
    sqlite3_close(connection);
    return path;
}

TEST(EmbeddedUpgradeTest, TheOwnDemoFileIsUpgradedAndANamedFileIsRefusedUntouched) {
    QTemporaryDir dir;
    const QString path = oldDatabase(dir);
    try {
        shell::openEmbeddedServer(path, false);
        ADD_FAILURE() << "a named file of an older schema was served";
    } catch (const host::EDatabaseError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("«quendal-appserver upgrade»")))
            << error.message().toStdString();
    }
    EXPECT_EQ(db::readSchemaState(path).version, std::nullopt);

    const auto server = shell::openEmbeddedServer(path, true);
    ASSERT_TRUE(server);
    EXPECT_EQ(db::readSchemaState(path).version, db::schemaVersion);
    EXPECT_EQ(server->signOn({QStringLiteral("ANA"), {}, 1}).company, 1);
}

} // namespace
