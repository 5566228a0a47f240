// Test fixture of the lookup dialog: demo server, the dialog, a lookup button, a target dataset.
#pragma once

#include "DLLUFORM.h"

#include "host/core/Dialogs.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/widgets/data/QPField.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace lookup_testing {

// Answers message boxes with OK and records them; shows the lookup dialog without blocking, runs
// the test's action on it and returns the dialog's result. Other modal dialogs (the query by
// example) are recorded and refused.
class LookupSink final : public host::DialogSink {
public:
    struct Message {
        QString text;
        host::MsgType type;
    };

    int messageBox(const QString& text, host::MsgType type, int buttons) override;
    int execModal(QObject& dialog) override;

    QStringList texts() const;

    std::function<void(TCaptura&)> onLookup;
    QList<Message> messages;
    QStringList otherDialogs;
    // The modal result the lookup dialog ended with; -1 before it was shown.
    int lookupResult = -1;
};

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The applicant lookup of company 1: COD_EMPL, APE_EMPL and NOM_EMPL of RL_EMPLE, its
    // COD_EMPL written into the target's COD_EMPL.
    void applicantLookup();
    // The garment-and-size lookup of company 1: COD_PREN and COD_TALL of BI_PRTAL.
    void sizeLookup();
    // Runs the button's lookup with `action` acting on the shown dialog.
    bool runLookup(std::function<void(TCaptura&)> action);

    // The statements that reached the lookup provider, in order.
    QStringList lookupStatements() const;
    // One value computed on the server, through another provider than the dialog's.
    QVariant scalar(const QString& statement);

    // A column's text in every row of the dialog's result; the cursor goes back to the first row.
    static QStringList columnValues(const QString& column);
    static QString current(const QString& column);
    static void clickRow(int row);
    // A user's double click: the first press selects the row.
    static void doubleClickRow(int row);
    // Types the text into the widget one character at a time.
    static void typeText(QWidget* widget, const QString& text);
    static void choose(int column);

    QTemporaryDir dir;
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    host::SDCOMConnection connection;
    LookupSink sink;
    host::TQPField boton;
    // An in-memory dataset with COD_EMPL, COD_PREN and COD_TALL.
    host::SClientDataSet target;
};

} // namespace lookup_testing
