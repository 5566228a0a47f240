// Signing on to the real network daemon as the shell does, with the user answering the
// sign-on dialog.
#include "SignOn.h"
#include "DaemonRunner.h"
#include "Options.h"

#include "db/DemoData.h"
#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace {

// Types one user and password into each sign-on dialog it is shown, or cancels once they run
// out, and writes down what each dialog showed.
class TypingSink final : public host::DialogSink {
public:
    int messageBox(const QString&, host::MsgType, int) override { return host::OK; }
    // Takes the place of the dialog's own event loop: it fills the fields found by object name and
    // returns the result directly. The cast is unchecked, so the object must be a QDialog. A
    // dialog lacking one of the three named children is cancelled without being recorded.
    int execModal(QObject& object) override {
        auto& dialog = static_cast<QDialog&>(object);
        auto* user = dialog.findChild<QLineEdit*>(QStringLiteral("edtUsuario"));
        auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("edtClave"));
        const auto* refusal = dialog.findChild<QLabel*>(QStringLiteral("lblAviso"));
        if (!user || !password || !refusal)
            return QDialog::Rejected;
        // Recorded before looking at what is left to type, so a dialog that ends up cancelled is
        // counted as well.
        prefilled << user->text();
        refusals << refusal->text();
        if (typed.isEmpty())
            return QDialog::Rejected;
        const auto [name, secret] = typed.takeFirst();
        user->setText(name);
        password->setText(secret);
        return QDialog::Accepted;
    }
    // User and password pairs, used up from the front, one for each dialog.
    QList<std::pair<QString, QString>> typed;
    QStringList prefilled;
    QStringList refusals;
};

class SignOnDialog : public ::testing::Test {
protected:
    void SetUp() override {
        const QString database = home_.filePath(QStringLiteral("servidor.sqlite"));
        db::createDemoDatabase(database, db::DemoSize{2, 5, 5, 3});
        // The user exists before the daemon starts. The password is passed as the command's input,
        // not as an argument.
        const CommandResult added = runDaemonCommand(
            {QStringLiteral("--database"), database, QStringLiteral("--add-user"),
             QStringLiteral("ANA"), QStringLiteral("--companies"), QStringLiteral("1,2")},
            "clave-de-ana\n");
        ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
        ASSERT_TRUE(
            daemon_.start({QStringLiteral("--database"), database, QStringLiteral("--insecure-tcp"),
                           QStringLiteral("--port"), QStringLiteral("0")}))
            << daemon_.output().toStdString();
        // No password is set in the options, which is what makes signOn show the dialog.
        options_.protocol = QStringLiteral("tcp");
        options_.server = QStringLiteral("127.0.0.1:%1").arg(daemon_.port());
        options_.user = QStringLiteral("ANA");
        options_.company = QStringLiteral("2");
        host::setDialogSink(&sink_);
    }
    // The sink was registered by address, so it is withdrawn while the member still exists;
    // otherwise the host would keep a pointer to a destroyed object.
    void TearDown() override { host::setDialogSink(nullptr); }

    QTemporaryDir home_;
    DaemonProcess daemon_;
    shell::Options options_;
    TypingSink sink_;
};

// The first dialog comes with the user from the options and no notice. After the wrong password a
// second one appears, again with the user filled in and now with the reason, and its password
// succeeds.
TEST_F(SignOnDialog, AsksAgainAfterARefusalAndSignsOnWithWhatWasTyped) {
    sink_.typed = {{QStringLiteral("ANA"), QStringLiteral("otra-clave")},
                   {QStringLiteral("ANA"), QStringLiteral("clave-de-ana")}};
    shell::signOn(options_);
    EXPECT_EQ(sink_.prefilled, (QStringList{QStringLiteral("ANA"), QStringLiteral("ANA")}));
    EXPECT_EQ(sink_.refusals,
              (QStringList{QString(), QStringLiteral("Usuario o contraseña incorrectos.")}));
    // The globals receive the user and password as typed and the company from the options.
    EXPECT_EQ(gStCodiUsua, QStringLiteral("ANA"));
    EXPECT_EQ(gStPassUsua, QStringLiteral("clave-de-ana"));
    EXPECT_EQ(gStCodiEmpr, QStringLiteral("2"));
}

// The fourth pair is correct but must stay unused: a fourth dialog would sign on and reach
// ADD_FAILURE.
TEST_F(SignOnDialog, GivesUpAfterThreeRefusalsOrWhenTheUserCancels) {
    sink_.typed = {{QStringLiteral("ANA"), QStringLiteral("una")},
                   {QStringLiteral("ANA"), QStringLiteral("dos")},
                   {QStringLiteral("ANA"), QStringLiteral("tres")},
                   {QStringLiteral("ANA"), QStringLiteral("clave-de-ana")}};
    try {
        shell::signOn(options_);
        ADD_FAILURE() << "signed on";
    } catch (const host::Exception& error) {
        EXPECT_EQ(QString::fromStdString(error.what()),
                  QStringLiteral("Usuario o contraseña incorrectos."));
    }
    EXPECT_EQ(sink_.refusals.size(), 3);

    // Removes the unused fourth pair, so the next dialog finds nothing to type and is cancelled.
    // That ends in EAbort after a single dialog, not in the refusal message.
    sink_.typed.clear();
    sink_.refusals.clear();
    EXPECT_THROW(shell::signOn(options_), host::EAbort);
    EXPECT_EQ(sink_.refusals.size(), 1);

    // A password on the command line is used as it is, without asking.
    options_.password = QStringLiteral("clave-de-ana");
    sink_.refusals.clear();
    shell::signOn(options_);
    // A dialog would have added an entry, even an empty one, so an empty list shows that none was
    // opened.
    EXPECT_TRUE(sink_.refusals.isEmpty());
}

} // namespace
