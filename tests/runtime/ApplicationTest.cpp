/*
 * Checks two promises of the host: what CreateForm() does with the caller's reference when set-up
 * succeeds or throws, and which exceptions guarded() turns into a message box. The component types
 * log to a shared list from AfterConstruction(), so the list must be cleared before use. A
 * recording sink stands in for the dialogs.
 */
#include "host/core/Application.h"
#include "host/core/Component.h"
#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/Exceptions.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Records what each object saw of the reference when its set-up ran.
QStringList events;

struct First : host::TComponent {
    using TComponent::TComponent;
    void AfterConstruction() override { events << "first"; }
};
First* first = nullptr;

struct Failing : host::TComponent {
    using TComponent::TComponent;
    void AfterConstruction() override;
};
// Kept outside the test so that AfterConstruction() can compare it with its own object.
Failing* failing = nullptr;

void Failing::AfterConstruction() {
    // Logged before the throw, since this is the only moment at which the stored reference can be
    // observed.
    events << (failing == this ? "failing stored" : "failing not stored");
    throw host::EDatabaseError(QStringLiteral("sin servidor"));
}

class RecordingSink : public host::DialogSink {
public:
    int messageBox(const QString& text, host::MsgType, int buttons) override {
        shown << text;
        return buttons & host::OK ? host::OK : host::Cancel;
    }
    int execModal(QObject&) override { return 0; }
    QStringList shown;
};

TEST(Application, CreateFormStoresTheReferenceBeforeSetUpAndClearsItOnFailure) {
    host::TApplication application;
    events.clear();
    application.CreateForm(first);
    EXPECT_THROW(application.CreateForm(failing), host::EDatabaseError);
    EXPECT_EQ(events, (QStringList{"first", "failing stored"}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), &application);
    // The failed form is destroyed, so a reference left set would dangle.
    EXPECT_EQ(failing, nullptr);
    EXPECT_EQ(application.children(), QObjectList{first}); // the failed one is freed
}

TEST(Application, ErrorReportShowsMessagesButNotAborts) {
    host::TApplication application;
    RecordingSink sink;
    host::setDialogSink(&sink);
    EXPECT_TRUE(host::guarded([] {}));
    EXPECT_FALSE(host::guarded([] { throw host::Exception(QStringLiteral("Uno")); }));
    EXPECT_FALSE(host::guarded([] { host::Abort(); }));
    EXPECT_FALSE(host::guarded([] { throw std::runtime_error("dos"); }));
    EXPECT_FALSE(host::guarded([] { throw 3; }));
    // The sink is local, so it is detached before it goes out of scope.
    host::setDialogSink(nullptr);
    // Four calls fail but only three messages appear: Abort() stays silent, and the thrown int,
    // which carries no text, gets the general message.
    EXPECT_EQ(sink.shown, (QStringList{"Uno", "dos", "Error inesperado"}));
}

} // namespace
