// Files that are not a Quendal database and companies it does not hold are refused with a
// message, and the file is left exactly as it was.
#include "ServerFixture.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlite3.h>

namespace {

// What the file holds (or "folder"), to see that refusing it changed nothing.
QByteArray fingerprint(const QString& path) {
    QFile file(path);
    // QFile cannot open a directory for reading, so the folder case ends here with a fixed value
    // that is equal before and after.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("folder");
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A failed ASSERT returns from this helper only. The calling test carries on with whatever is at
// the path.
void sqliteWith(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// One kind of unusable path: a label for the failure trace, the function that creates it, and the
// part of the message that must explain the refusal.
struct NotQuendal {
    const char* what;
    std::function<void(const QString& path)> make;
    const char* says;
};

TEST(RefusalTest, FilesThatAreNotAQuendalDatabaseAreRefusedUntouched) {
    const NotQuendal cases[] = {
        {"empty file", [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); },
         "el archivo está vacío"},
        {"text file",
         [](const QString& path) {
             // The file is closed when the lambda returns, so its text is on disk before the
             // server opens it.
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write("COD_EMPR;NOM_EMPR\n1;Prueba\n");
         },
         "no es un archivo de SQLite"},
        {"another schema",
         [](const QString& path) { sqliteWith(path, "CREATE TABLE notas (texto TEXT)"); },
         "le faltan las tablas GN_EMPRE, RL_EMPLE, BI_PREND, BI_PRTAL, RL_EMTAL"},
        {"damaged database",
         [](const QString& path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             // The 15 letters and the terminating zero byte make the 16 bytes that every SQLite
             // file starts with, and 4080 more fill it up to 4096. The file therefore passes for
             // SQLite at first sight and has to be reported as damaged, not as some other kind of
             // file.
             file.write(QByteArray("SQLite format 3", 16) + QByteArray(4080, '\xA5'));
         },
         "el archivo está dañado"},
        {"damaged demo database",
         [](const QString& path) {
             db::createDemoDatabase(path);
             QFile file(path);
             // ReadWrite keeps the existing content, where WriteOnly alone would empty the file.
             // The first 100 bytes, the database header, stay intact and the next 4000 are
             // overwritten.
             file.open(QIODevice::ReadWrite);
             file.seek(100); // the first page's header and the schema table after it
             file.write(QByteArray(4000, '\xA5'));
         },
         "el archivo está dañado"},
        {"folder", [](const QString& path) { QDir().mkpath(path); }, "es una carpeta"},
    };
    for (const NotQuendal& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so that nothing left by one can appear in the listing of
        // the next.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("datos.sqlite"));
        c.make(path);
        // Both the content and the directory listing are recorded after the file is made and
        // before the server sees it. The listing would reveal a journal or similar file left
        // beside it.
        const QByteArray before = fingerprint(path);
        const QStringList beside =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // The refusal comes from the constructor, so no server object exists afterwards.
        const QString message = errorOf(appserver::Error::Kind::Database,
                                        [&] { appserver::LocalAppServer server(path); });
        EXPECT_TRUE(message.startsWith(path + QStringLiteral(" no es una base de datos de "
                                                             "Quendal: ")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
        EXPECT_EQ(fingerprint(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), beside);
    }
}

class CompanyRefusalTest : public ServerFixture {};

TEST_F(CompanyRefusalTest, SignOnToACompanyTheDatabaseDoesNotHoldIsRefused) {
    // Company 2 is accepted for the same user, which shows that the refusal below is due to the
    // number 99 and not to the user or the missing password.
    EXPECT_EQ(server->signOn({QStringLiteral("ANA"), {}, 2}).company, 2);
    const QString message = errorOf(appserver::Error::Kind::NotFound, [&] {
        server->signOn({QStringLiteral("ANA"), {}, 99});
    });
    EXPECT_EQ(message, QStringLiteral("La empresa 99 no existe en esta base de datos."));
}

} // namespace
