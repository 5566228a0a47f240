#include "LoadedModule.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/Bstr.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/Connection.h"

#include <QApplication>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace m = host::module;

namespace {

// Gives each test its own demo database behind the protocol "local", which has to be registered
// before a load names it. TearDown unloads the module even when the test has already done so,
// which relies on a repeated unload being accepted.
class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        db::createDemoDatabase(dir.filePath(QStringLiteral("demo.sqlite")),
                               db::DemoSize{2, 20, 40, 7});
        auto server = std::make_shared<appserver::LocalAppServer>(
            dir.filePath(QStringLiteral("demo.sqlite")));
        // The lambda holds its own shared pointer, so the server outlives SetUp, and every call of
        // the factory hands out that same server.
        host::registerServerFactory(QStringLiteral("local"), [server] { return server; });
        host::Application()->Tag = 1;
    }
    void TearDown() override { module.unload(); }

    // Lists hidden top-level widgets as well, so a window that was created but not shown is found
    // too.
    static QStringList windowNames() {
        QStringList names;
        for (QWidget* widget : QApplication::topLevelWidgets())
            names << widget->objectName();
        return names;
    }

    // Declared before module and therefore destroyed after it, so the database's directory still
    // exists while module is being destroyed.
    QTemporaryDir dir;
    LoadedModule module;
};

TEST_F(Exports, OnlyTheTwelveEntryPointsAreExported) {
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"),
              QStringLiteral("--format=posix"), QStringLiteral(ZORUVUDA_MODULE_PATH)});
    // Stops the test when nm cannot be started, instead of comparing an empty set.
    ASSERT_TRUE(nm.waitForFinished());
    QSet<QString> exported;
    // In the POSIX format a line begins with the symbol's name and its type letter, separated by
    // blanks, so parts[0] is the name and parts[1] the type. The empty piece after the last line
    // break has a single part and is dropped.
    for (const QString& line : QString::fromLatin1(nm.readAllStandardOutput()).split(u'\n')) {
        const QStringList parts = line.split(u' ');
        if (parts.size() >= 2 && parts[1] != QLatin1String("A")) // skip version nodes
            exported.insert(parts[0]);
    }
    QSet<QString> expected;
    for (const char* name : m::kExports)
        expected.insert(QString::fromLatin1(name));
    // Comparing the sets as a whole catches a surplus export as well as a missing one.
    EXPECT_EQ(exported, expected);
}

TEST_F(Exports, IdentityQueriesAnswerBeforeAnyLoad) {
    const struct {
        const char* bstrName;
        const char* wideName;
        const char16_t* text;
    } queries[] = {
        {"getServerGuidNet", "getServerGuidNetW", u"{FA9AAB8D-D802-4458-8A2E-8EEF42A71D25}"},
        {"getServerNameNet", "getServerNameNetW", u"QRlEmtalBD.QRlEmtal"},
        {"getServerPublicT", "getServerPublicTW", u"7b3a90d2c4f615ae"}};
    for (const auto& query : queries) {
        const auto wide = module.get<m::GetIdentityW>(query.wideName);
        const char16_t* first = nullptr;
        const char16_t* second = nullptr;
        // The query both returns the text and stores it through its argument. The macro takes its
        // operands by reference, so first is compared after the call has filled it in.
        EXPECT_EQ(wide(&first), first);
        EXPECT_EQ(wide(&second), second);
        // The address itself must be the same, not just the text: the wide queries hand out one
        // lasting buffer, and the caller frees nothing.
        EXPECT_EQ(first, second) << query.wideName;
        EXPECT_EQ(QString::fromUtf16(first), QString::fromUtf16(query.text));

        // The in-out BSTR: the previous text is released (LeakSanitizer in the asan preset
        // reports it otherwise) and a new one, owned by the caller, takes its place.
        BSTR variable = SysAllocString(u"texto anterior");
        module.get<m::GetIdentity>(query.bstrName)(&variable);
        EXPECT_EQ(host::fromBstr(variable), QString::fromUtf16(query.text)) << query.bstrName;
        // Compares the length stored with the BSTR to the length up to the terminator, so a
        // terminator counted as text would be noticed.
        EXPECT_EQ(SysStringLen(variable), std::char_traits<char16_t>::length(query.text));
        // A null variable has no previous text to release and must still receive a new one.
        BSTR empty = nullptr;
        module.get<m::GetIdentity>(query.bstrName)(&empty);
        EXPECT_EQ(host::fromBstr(empty), host::fromBstr(variable));
        SysFreeString(variable);
        SysFreeString(empty);
    }
}

TEST_F(Exports, UnloadBeforeAnyLoadIsHarmless) {
    QWidget hostWindow;
    hostWindow.setObjectName(QStringLiteral("Anfitrion"));
    hostWindow.show();
    const QStringList before = windowNames();
    module.unload();
    module.unload();
    // The host's windows stay as they were, and a load afterwards is a first load.
    EXPECT_TRUE(hostWindow.isVisible());
    EXPECT_EQ(windowNames(), before);
    EXPECT_EQ(host::Application()->findChild<QObject*>(QStringLiteral("DtmRlEmtal")), nullptr);
    QWidget* window = QWidget::find(static_cast<WId>(
        module.loadW(QStringLiteral("local"), QString(), QString(), QStringLiteral("1;2"))));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("FrmRlEmtal"));
    EXPECT_NE(host::Application()->findChild<QObject*>(QStringLiteral("DtmRlEmtal")), nullptr);
}

TEST_F(Exports, LoadHandsOverTheSignOnAndReturnsTheWindowHandle) {
    // A value set beforehand, so that a load that left gStParHpv alone would fail the check below.
    gStParHpv = QStringLiteral("sin cambiar");
    const m::Handle handle =
        module.loadW(QStringLiteral("local"), QStringLiteral("alias.db"),
                     QStringLiteral("\"AND COD_EMPR = 1\""), QStringLiteral(";2026-12-22"));
    // QWidget::find answers only for the native handle of a widget living in this process, so a
    // result proves that the returned number belongs to a real window.
    QWidget* window = QWidget::find(static_cast<WId>(handle));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("FrmRlEmtal"));
    EXPECT_EQ(
        window->windowTitle(),
        QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Reclutamiento - Tallas de Postulantes"));
    EXPECT_EQ(gStProtocolo, QStringLiteral("local"));
    EXPECT_EQ(gStAliasCnx, QStringLiteral("alias.db"));
    EXPECT_EQ(gStParUsu, QStringLiteral("usuario"));
    EXPECT_EQ(gStParEmp, QStringLiteral("1"));
    // The filter arrives in quotes; the quoted clause becomes both the text in gStParHpv and the
    // single entry of gSlParams.
    EXPECT_EQ(gStParHpv, QStringLiteral("AND COD_EMPR = 1"));
    ASSERT_NE(gSlParams, nullptr);
    EXPECT_EQ(*gSlParams, QStringList{QStringLiteral("AND COD_EMPR = 1")});
    // The last argument is split at its semicolon into version and date: ";2026-12-22" gives an
    // empty version and the date 2026-12-22.
    EXPECT_EQ(gStVersionCliente, QString());
    EXPECT_EQ(gStFechaCliente, QStringLiteral("2026-12-22"));
    EXPECT_EQ(gStServerGUID, QStringLiteral("{06C496D5-1DAD-45E8-852C-CAAD6F8DC990}"));
    EXPECT_EQ(gStServerName, QStringLiteral("QRlEmtal.QRlEmtalDmr"));
    // The three values from here on are the texts that the identity queries return; the GUID and
    // name before them are a different pair.
    EXPECT_EQ(gStServerGUIDNet, QStringLiteral("{FA9AAB8D-D802-4458-8A2E-8EEF42A71D25}"));
    EXPECT_EQ(gStServerNameNet, QStringLiteral("QRlEmtalBD.QRlEmtal"));
    EXPECT_EQ(gStPublicKeyToken, QStringLiteral("7b3a90d2c4f615ae"));
    EXPECT_EQ(gStNombProg, QStringLiteral("QRlEmtal"));
    EXPECT_EQ(gStCampoLlave, QStringLiteral("COD_EMPL"));
    EXPECT_EQ(gByParametro, 3);
}

// A filter of nothing but blanks is passed on as it stands, and gSlParams keeps pointing to the
// list that the host had put there.
TEST_F(Exports, BlankFilterIsNotParsed) {
    QStringList hostList{QStringLiteral("del anfitrión")};
    gSlParams = &hostList;
    module.loadW(QStringLiteral("local"), QString(), QStringLiteral(" \t "),
                 QStringLiteral("14.0;2026-12-22"));
    EXPECT_EQ(gStParHpv, QStringLiteral(" \t "));
    EXPECT_EQ(gSlParams, &hostList);
    EXPECT_EQ(gStVersionCliente, QStringLiteral("14.0"));
    EXPECT_EQ(gStFechaCliente, QStringLiteral("2026-12-22"));
    // hostList is a local variable, so the global must not point to it after the test returns.
    gSlParams = nullptr;
}

TEST_F(Exports, BstrLoadReadsTheSameArguments) {
    // In the order of the entry point's arguments. "P1 P2" has no piece that begins with AND, so
    // gStParHpv ends up empty, and "V;D;X" is split at its first semicolon only, giving V and
    // "D;X".
    const QString texts[] = {QStringLiteral("local"),
                             QStringLiteral("b.db"),
                             QString(),
                             QStringLiteral("ana"),
                             QString(),
                             QStringLiteral("2"),
                             QStringLiteral("P1 P2"),
                             QStringLiteral("V;D;X")};
    BSTR b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = host::toBstr(texts[i]);
    const m::Handle handle =
        module.get<m::QOpLoadDll>("QOpLoadDll")(0, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    // The strings are freed before the globals are checked, so the load must have made its own
    // copies.
    for (BSTR text : b)
        SysFreeString(text);
    EXPECT_NE(QWidget::find(static_cast<WId>(handle)), nullptr);
    EXPECT_EQ(gStAliasCnx, QStringLiteral("b.db"));
    EXPECT_EQ(gStParUsu, QStringLiteral("ana"));
    EXPECT_EQ(gStParHpv, QString());
    EXPECT_EQ(gStVersionCliente, QStringLiteral("V"));
    EXPECT_EQ(gStFechaCliente, QStringLiteral("D;X"));
}

// A conversion that looks for a byte-order mark would drop it or swap the bytes after it, and one
// that validates would replace the lone surrogate. Both entry points must give the same untouched
// texts.
TEST_F(Exports, BothLoadsCopyEveryCodeUnitUnchanged) {
    // Byte-order marks, a lone surrogate and a non-Latin-1 letter are text like any other.
    const QString texts[] = {QStringLiteral("local"),
                             QStringLiteral("\uFFFEab"),
                             QStringLiteral("\uFEFFsrv"),
                             QStringLiteral("\uFEFF"),
                             QStringLiteral("\uFFFE\uFFFE"),
                             QStringLiteral("1"),
                             QString(),
                             QStringLiteral("\xD800\u0141;\uFEFF")};
    const auto check = [&](const char* entry) {
        EXPECT_EQ(gStAliasCnx, texts[1]) << entry;
        EXPECT_EQ(gStParSrv, texts[2]) << entry;
        EXPECT_EQ(gStParUsu, texts[3]) << entry;
        EXPECT_EQ(gStParPas, texts[4]) << entry;
        EXPECT_EQ(gStVersionCliente, QStringLiteral("\xD800\u0141")) << entry;
        EXPECT_EQ(gStFechaCliente, QStringLiteral("\uFEFF")) << entry;
    };
    // These pointers borrow the zero-terminated buffers of texts, which live until the end of the
    // test.
    auto w = [&](int i) { return reinterpret_cast<const char16_t*>(texts[i].utf16()); };
    module.get<m::QOpLoadDllW>("QOpLoadDllW")(0, w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7));
    check("QOpLoadDllW");
    module.unload();

    BSTR b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = host::toBstr(texts[i]);
    module.get<m::QOpLoadDll>("QOpLoadDll")(0, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    for (BSTR text : b)
        SysFreeString(text);
    check("QOpLoadDll");
}

// The same three resizes run before a window exists and after it is gone. The numbers are valid,
// so only the absence of the window is being tried, and the last check also shows that no resize
// brought the window back.
TEST_F(Exports, ResizesWithoutAWindowDoNothing) {
    const auto resizeAll = [&] {
        module.get<m::CambiarAltura>("CambiarAltura")(500);
        module.get<m::CambiarTamano>("CambiarTamano")(800, 600);
        module.get<m::CambiarTamanoW>("CambiarTamanoW")(QStringLiteral("800"),
                                                        QStringLiteral("600"));
    };
    resizeAll(); // before any load
    QWidget* window = QWidget::find(static_cast<WId>(
        module.loadW(QStringLiteral("local"), QString(), QString(), QStringLiteral("1;2"))));
    ASSERT_NE(window, nullptr);
    module.unload();
    resizeAll(); // after the unload
    EXPECT_FALSE(windowNames().contains(QStringLiteral("FrmRlEmtal")));
}

// No factory is registered for "nada", so the exception comes out of the load to its caller. The
// data module DtmRlEmtal was created before that point and stays, the window and Captura do not
// exist, and an unload after the failure still removes what was left.
TEST_F(Exports, AFailingCreationKeepsTheEarlierObjectsAndCreatesNoLaterOne) {
    // The window's set-up cannot reach a server over an unknown protocol.
    EXPECT_THROW(module.loadW(QStringLiteral("nada"), QString(), QString(), QStringLiteral("1;2")),
                 host::EDatabaseError);
    EXPECT_NE(host::Application()->findChild<QObject*>(QStringLiteral("DtmRlEmtal")), nullptr);
    EXPECT_FALSE(windowNames().contains(QStringLiteral("FrmRlEmtal")));
    EXPECT_FALSE(windowNames().contains(QStringLiteral("Captura")));
    module.unload();
    EXPECT_EQ(host::Application()->findChild<QObject*>(QStringLiteral("DtmRlEmtal")), nullptr);
}

TEST_F(Exports, ResizesReachTheWindow) {
    QWidget* window = QWidget::find(static_cast<WId>(
        module.loadW(QStringLiteral("local"), QString(), QString(), QStringLiteral("1;2"))));
    ASSERT_NE(window, nullptr);
    module.get<m::CambiarTamano>("CambiarTamano")(800, 600);
    EXPECT_EQ(window->size(), QSize(800, 600));
    // Changes the height alone: 800 by 600 becomes 800 by 500.
    module.get<m::CambiarAltura>("CambiarAltura")(500);
    EXPECT_EQ(window->size(), QSize(800, 500));

    const auto resizeW = module.get<m::CambiarTamanoW>("CambiarTamanoW");
    resizeW(QStringLiteral("640"), QStringLiteral("480"));
    EXPECT_EQ(window->size(), QSize(640, 480));
    // Both texts must be complete numbers before anything is resized. In the second call the width
    // 800 is valid, yet the empty height keeps the window at 640 by 480.
    EXPECT_THROW(resizeW(QStringLiteral("80x"), QStringLiteral("600")), host::EConvertError);
    EXPECT_THROW(resizeW(QStringLiteral("800"), QStringLiteral("")), host::EConvertError);
    EXPECT_EQ(window->size(), QSize(640, 480));
}

} // namespace
