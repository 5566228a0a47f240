// The real plug-in on the real daemon over TLS: an edit in progress survives the daemon's
// restart, is saved by the next post, and the status panel says the session was renewed.
#include "DaemonProcess.h"
#include "LoadedModule.h"
#include "StatusPanel.h"

#include "appserver/ConnectRemote.h"
#include "appserver/LocalAppServer.h"
#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"

#include <QLabel>
#include <QWidget>

namespace {

class ReconnectWindowTest : public DaemonFixture {};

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
    qputenv("QUENDAL_APPSERVER_CA", testCertificate().certificate.toUtf8());
    const auto server =
        appserver::connectRemote(QStringLiteral("tls"), QStringLiteral("127.0.0.1:%1").arg(port),
                                 QString(), shell::showInStatusPanel);
    qunsetenv("QUENDAL_APPSERVER_CA");
    server->signOn({QStringLiteral("ANA"), kPassword, 1});
    host::registerServerFactory(QStringLiteral("tls"), [server] { return server; });
    gStCodiUsua = QStringLiteral("ANA");
    gStTipoUsuario = QStringLiteral("A");
    host::Application()->Tag = 1;

    LoadedModule module;
    QWidget* window = QWidget::find(static_cast<WId>(module.loadW(
        QStringLiteral("tls"), QString(), QString(), QStringLiteral("14.0;2026-12-24"))));
    ASSERT_NE(window, nullptr);
    auto* assignments =
        host::Application()->findChild<host::SClientDataSet*>(QStringLiteral("QryRlEmtal"));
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
    module.unload();
}

} // namespace
