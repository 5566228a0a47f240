// The real plug-in on the real daemon over TLS: an edit in progress survives the daemon's
// restart, is saved by the next post, and the status panel says the session was renewed; a table
// larger than one message opens at once and reads the rest as the clerk moves on.
#include "DaemonProcess.h"
#include "LoadedModule.h"
#include "StatusPanel.h"

#include "appserver/ConnectRemote.h"
#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"

#include <QFile>
#include <QLabel>
#include <QWidget>

namespace {

class ReconnectWindowTest : public DaemonFixture {
protected:
    // The module's window, signed on as ANA in company 1 through the running daemon.
    QWidget* openWindow(LoadedModule& module) {
        qputenv("QUENDAL_APPSERVER_CA", testCertificate().certificate.toUtf8());
        const auto server = appserver::connectRemote(
            QStringLiteral("tls"), QStringLiteral("127.0.0.1:%1").arg(daemon.port()), QString(),
            shell::showInStatusPanel);
        qunsetenv("QUENDAL_APPSERVER_CA");
        server->signOn({QStringLiteral("ANA"), kPassword, 1});
        host::registerServerFactory(QStringLiteral("tls"), [server] { return server; });
        gStCodiUsua = QStringLiteral("ANA");
        gStTipoUsuario = QStringLiteral("A");
        host::Application()->Tag = 1;
        return QWidget::find(static_cast<WId>(module.loadW(
            QStringLiteral("tls"), QString(), QString(), QStringLiteral("14.0;2026-12-24"))));
    }

    static host::SClientDataSet* assignmentsOf() {
        return host::Application()->findChild<host::SClientDataSet*>(QStringLiteral("QryRlEmtal"));
    }
};

// CAS_CONT of company 1's assignment of `applicant` and `garment`, read beside the daemon.
QVariant storedCount(const QString& database, const QVariant& applicant, const QVariant& garment) {
    appserver::LocalAppServer local(database);
    return local
        .open(kServer, QStringLiteral("DtsPGeneral"),
              QStringLiteral("SELECT CAS_CONT FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = "
                             ":E AND COD_PREN = :P"),
              {{QStringLiteral("E"), applicant}, {QStringLiteral("P"), garment}})
        .rows.value(0)
        .value(0);
}

TEST_F(ReconnectWindowTest, AnEditInProgressIsSavedAfterTheDaemonRestarts) {
    startDaemon();
    const quint16 port = daemon.port();
    LoadedModule module;
    QWidget* window = openWindow(module);
    ASSERT_NE(window, nullptr);
    shell::Options options;
    options.protocol = QStringLiteral("tls");
    options.server = QStringLiteral("127.0.0.1:%1").arg(port);
    shell::showDataLocation(options);
    host::SClientDataSet* assignments = assignmentsOf();
    ASSERT_NE(assignments, nullptr);
    ASSERT_GT(assignments->RecordCount(), 0);
    const QVariant applicant = assignments->FieldByName(QStringLiteral("COD_EMPL"))->Value();
    const QVariant garment = assignments->FieldByName(QStringLiteral("COD_PREN"))->Value();
    assignments->Edit();
    assignments->FieldByName(QStringLiteral("CAS_CONT"))->SetAsInteger(71);

    // The daemon goes away: the post fails and the edit stays as the user left it.
    ASSERT_EQ(daemon.stop(), 0);
    EXPECT_THROW(assignments->Post(), host::Exception);
    EXPECT_EQ(assignments->State(), host::dsEdit);
    EXPECT_EQ(assignments->FieldByName(QStringLiteral("CAS_CONT"))->AsInteger(), 71);

    // It is back: the same post signs on again and saves.
    startDaemon({QStringLiteral("--port"), QString::number(port)});
    assignments->Post();
    EXPECT_EQ(assignments->State(), host::dsBrowse);
    EXPECT_EQ(storedCount(database, applicant, garment).toInt(), 71);
    auto* notice = window->findChild<QLabel*>(QStringLiteral("lblConexion"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Conexión con el servidor de aplicaciones "
                                             "restablecida; sesión iniciada de nuevo como ANA."));
    // Where the data lives stays in sight through the notices.
    auto* location = window->findChild<QLabel*>(QStringLiteral("lblDatos"));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->text(), QStringLiteral("Servidor: 127.0.0.1:%1 (tls)").arg(port));
    module.unload();
}

TEST_F(ReconnectWindowTest, ATableLargerThanAMessageOpensAtOnceAndReadsTheRestOnDemand) {
    ASSERT_TRUE(QFile::remove(database));
    db::createDemoDatabase(database, db::DemoSize{2, 5000, 24000, 20261224});
    ASSERT_EQ(addUser(QStringLiteral("ANA"), kPassword, QStringLiteral("1,2")).exitCode, 0);
    // Company 1's assignments take several messages of this size.
    startDaemon({QStringLiteral("--max-frame"), QStringLiteral("131072")});
    const int stored =
        appserver::LocalAppServer(database)
            .open(kServer, QStringLiteral("DtsPGeneral"),
                  QStringLiteral("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPR = 1"), {})
            .rows.value(0)
            .value(0)
            .toInt();
    ASSERT_GT(stored, 10000);

    LoadedModule module;
    ASSERT_NE(openWindow(module), nullptr);
    host::SClientDataSet* assignments = assignmentsOf();
    ASSERT_NE(assignments, nullptr);
    EXPECT_FALSE(assignments->AllRecordsFetched()); // the first rows came with the open
    assignments->Last();
    EXPECT_TRUE(assignments->AllRecordsFetched());
    EXPECT_EQ(assignments->RecordCount(), stored);
    module.unload();
}

} // namespace
