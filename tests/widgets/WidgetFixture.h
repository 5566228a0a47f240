// Test fixture for the data controls: a demo database served in-process, a connection to it, and
// a dialog sink that records messages and answers modal dialogs.
#pragma once

#include "host/core/Dialogs.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/DataSource.h"

#include <appserver/LocalAppServer.h>

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Readable failures for Qt values.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QVariant& value, std::ostream* out) {
    *out << value.typeName() << '(' << value.toString().toStdString() << ')';
}

// Records every message box and lets the test answer them and the modal dialogs.
class TestSink : public host::DialogSink {
public:
    int messageBox(const QString& text, host::MsgType type, int buttons) override;
    int question(const QString& text, host::MsgType type, int buttons, int defaultButton) override;
    int execModal(QObject& dialog) override;

    QStringList messages;
    QList<host::MsgType> types;
    // The default button of each box, 0 when it named none.
    QList<int> defaults;
    // The button chosen for a message box; unset: the first of Yes, OK.
    std::function<int(const QString& text)> answer;
    // Plays the user's part in a modal dialog and returns its result; unset: rejected.
    std::function<int(QDialog& dialog)> onModal;
};

struct LoggedStatement {
    QString provider;
    QString commandText;
    appserver::Params params;
};

class WidgetFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A client dataset of the server's statement provider (or `provider`), not yet open.
    std::unique_ptr<host::SClientDataSet> query(const QString& sql,
                                                const QString& provider = "DtsPTemporal");
    // The assignments of company 1 (COD_EMPR, COD_EMPL, COD_PREN, ACT_USUA) by applicant and
    // garment, through the main-table provider so that posts reach the database; not yet open.
    std::unique_ptr<host::SClientDataSet> assignmentsOfCompanyOne();
    // The values of the first column of a statement run on the server.
    QVariantList column(const QString& sql);
    // The statements the server opened (not the row changes or method calls).
    QList<LoggedStatement> opened() const;

    QTemporaryDir dir;
    std::shared_ptr<appserver::LocalAppServer> server;
    QList<LoggedStatement> log;
    host::SDCOMConnection connection;
    TestSink sink;
};
