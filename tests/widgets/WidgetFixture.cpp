#include "WidgetFixture.h"

#include "host/core/HostGlobals.h"

#include <db/DemoData.h>

using namespace host;

int TestSink::messageBox(const QString& text, MsgType type, int buttons) {
    return question(text, type, buttons, 0);
}

int TestSink::question(const QString& text, MsgType type, int buttons, int defaultButton) {
    defaults << defaultButton;
    messages << text;
    types << type;
    if (answer)
        return answer(text);
    // Without a handler the reply is Yes when offered, otherwise OK, even if the box has no OK
    // button.
    return (buttons & Yes) ? Yes : OK;
}

int TestSink::execModal(QObject& dialog) {
    auto* window = qobject_cast<QDialog*>(&dialog);
    // An object that isn't a QDialog counts as rejected, as does any dialog without a handler.
    return window && onModal ? onModal(*window) : QDialog::Rejected;
}

void WidgetFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("quendal.db"));
    db::createDemoDatabase(path, db::DemoSize{2, 40, 120, 11});
    server = std::make_shared<appserver::LocalAppServer>(path);
    server->sessions().setStatementLog([this](const QString& provider, const QString& commandText,
                                              const appserver::Params& params) {
        log.append({provider, commandText, params});
    });
    registerServerFactory(QStringLiteral("local"), [shared = server] { return shared; });
    gStProtocolo.clear();
    connection.SetServerName(QStringLiteral("QRlEmtal.QRlEmtalDmr"));
    setDialogSink(&sink);
}

void WidgetFixture::TearDown() {
    // The sink is a member, so the global pointer must be cleared before the fixture is destroyed.
    setDialogSink(nullptr);
}

std::unique_ptr<SClientDataSet> WidgetFixture::query(const QString& sql, const QString& provider) {
    auto dataSet = std::make_unique<SClientDataSet>();
    dataSet->SetRemoteServer(&connection);
    dataSet->SetProviderName(provider);
    dataSet->SetCommandText(sql);
    return dataSet;
}

std::unique_ptr<host::SClientDataSet> WidgetFixture::assignmentsOfCompanyOne() {
    return query("SELECT COD_EMPR, COD_EMPL, COD_PREN, ACT_USUA FROM RL_EMTAL "
                 "WHERE COD_EMPR = 1 ORDER BY COD_EMPL, COD_PREN",
                 "DtsPRlEmtal");
}

QVariantList WidgetFixture::column(const QString& sql) {
    QVariantList values;
    for (const appserver::Row& row :
         server
             ->open(QStringLiteral("QRlEmtal.QRlEmtalDmr"), QStringLiteral("DtsPTemporal"), sql, {})
             .rows)
        values << row.value(0);
    return values;
}

QList<LoggedStatement> WidgetFixture::opened() const {
    QList<LoggedStatement> statements;
    for (const LoggedStatement& entry : log) {
        // Row changes are logged as a bare verb, so a full statement beginning with UPDATE would
        // still count as opened.
        const bool change = entry.commandText == u"INSERT" || entry.commandText == u"UPDATE" ||
                            entry.commandText == u"DELETE";
        if (!change && !entry.commandText.isEmpty())
            statements << entry;
    }
    return statements;
}
