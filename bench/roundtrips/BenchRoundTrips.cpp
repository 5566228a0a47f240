// The module's window opened through the real daemon over a slow link: a relay that holds each
// direction 15 ms, against the same on a direct connection. Prints the time from connecting to
// the first paint, from the window's creation to it, the round trips and the time of the
// opening, a page down, a save and the opening of two lookups, and checks that the relay delayed
// and that both sides painted the same names.
#include "DelayRelay.h"
#include "LoadedModule.h"
#include "Measure.h"
#include "OffscreenMain.h"
#include "ServedDatabases.h"

#include "appserver/ConnectRemote.h"
#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"
#include "host/widgets/Form.h"
#include "host/widgets/data/QPField.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kOneWay{15};
constexpr int kRepetitions = 5;
const char* const kLookups[] = {"garment", "size"};

struct Opening {
    double toPaintMs = 0;    // from connecting to the first paint
    double windowMs = 0;     // from the window's creation to its first paint
    double pageMs = 0;       // a page down, to its paint
    int roundTrips = -1;     // of the opening, the hello and the sign-on included
    int pageRoundTrips = -1; // of the page down
    int editRoundTrips = -1; // of starting an edit and typing a value
    double saveMs = 0;       // the change saved, to its paint
    int saveRoundTrips = -1;
    // The lookups of the garments and of the sizes (which names each size's garment): the
    // button pressed, to the dialog's paint.
    double lookupMs[2] = {};
    int lookupRoundTrips[2] = {-1, -1};
    QStringList names; // the garments' names painted, first screen and after the page down
};

QStringList namesShown(host::TQuendalDBgrid& grid) {
    int column = -1;
    for (int i = 0; i < grid.VisibleColumnCount(); ++i) {
        if (grid.ColumnField(i) &&
            grid.ColumnField(i)->FieldName() == QLatin1String("DtfNomPrenda"))
            column = i;
    }
    if (column < 0)
        throw std::runtime_error("the grid shows no garment names");
    QStringList names;
    const int top = std::max(0, grid.rowAt(0));
    for (int row = top; row < top + 3; ++row)
        names.append(grid.model()->index(row, column).data().toString());
    return names;
}

// Shows the lookup dialog, paints it and closes it, noting the moment it was painted; a
// message box instead is a failure.
class LookupSink final : public host::DialogSink {
public:
    int messageBox(const QString& text, host::MsgType, int buttons) override {
        messages.append(text);
        return buttons & host::Yes ? host::Yes : host::OK;
    }
    int execModal(QObject& dialog) override {
        auto* shown = qobject_cast<QDialog*>(&dialog);
        if (!shown)
            return host::mrCancel;
        shown->show();
        QApplication::processEvents();
        shown->grab();
        painted();
        shown->hide();
        return host::mrCancel;
    }
    std::function<void()> painted;
    QStringList messages;
};

// Opens the module's window on the daemon at `port` (a relay's, counting, or the daemon's own),
// shows it, paints it and pages down once.
Opening openWindow(quint16 port, bool tls, const bench::DelayRelay* relay) {
    Opening opening;
    const auto bursts = [relay] { return relay ? relay->bursts() : 0; };
    const int atStart = bursts();
    QElapsedTimer clock;
    clock.start();
    // As the shell connects and signs on.
    qputenv("QUENDAL_APPSERVER_CA", testCertificate().certificate.toUtf8());
    const std::shared_ptr<appserver::AppServer> server =
        appserver::connectRemote(tls ? QStringLiteral("tls") : QStringLiteral("tcp"),
                                 QStringLiteral("127.0.0.1:%1").arg(port), QString());
    qunsetenv("QUENDAL_APPSERVER_CA");
    server->signOn(ServedDatabases::user());
    host::registerServerFactory(QStringLiteral("tls"), [server] { return server; });
    // As the shell's sign-on leaves them.
    gStCodiUsua = QStringLiteral("BENCH");
    gStTipoUsuario = QStringLiteral("A");
    gStCodiEmpr = QStringLiteral("1");
    host::Application()->Tag = 1;
    const qint64 signedOn = clock.nsecsElapsed();
    LoadedModule module;
    auto* window = QWidget::find(static_cast<WId>(module.loadW(
        QStringLiteral("tls"), QString(), QString(), QStringLiteral("14.0;2026-12-24"))));
    if (!window)
        throw std::runtime_error("the module opened no window");
    window->resize(900, 500);
    window->show();
    QApplication::processEvents();
    window->grab();
    opening.toPaintMs = double(clock.nsecsElapsed()) / 1e6;
    opening.windowMs = double(clock.nsecsElapsed() - signedOn) / 1e6;
    opening.roundTrips = bursts() - atStart;

    auto* grid = window->findChild<host::TQuendalDBgrid*>(QStringLiteral("DBGFrm"));
    if (!grid || !grid->isVisible())
        throw std::runtime_error("the window shows no grid");
    opening.names = namesShown(*grid);
    const int beforePage = bursts();
    clock.restart();
    grid->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(grid, &press);
    QApplication::processEvents();
    window->grab();
    opening.pageMs = double(clock.nsecsElapsed()) / 1e6;
    opening.pageRoundTrips = bursts() - beforePage;
    opening.names += namesShown(*grid);
    if (opening.names.mid(0, 3) == opening.names.mid(3))
        throw std::runtime_error("the page down showed no other rows");

    auto* assignments =
        host::Application()->findChild<host::SClientDataSet*>(QStringLiteral("QryRlEmtal"));
    if (!assignments)
        throw std::runtime_error("the window has no assignments");
    const int beforeEdit = bursts();
    assignments->Edit();
    host::TField* count = assignments->FieldByName(QStringLiteral("CAS_CONT"));
    count->SetAsInteger(count->AsInteger() + 1);
    opening.editRoundTrips = bursts() - beforeEdit;
    const int beforeSave = bursts();
    clock.restart();
    assignments->Post();
    QApplication::processEvents();
    window->grab();
    opening.saveMs = double(clock.nsecsElapsed()) / 1e6;
    opening.saveRoundTrips = bursts() - beforeSave;

    assignments->Edit();
    LookupSink sink;
    host::setDialogSink(&sink);
    const char* const lookups[] = {"QPFPrenda", "QPFDET_TALL"};
    for (int i = 0; i < 2; ++i) {
        auto* button = window->findChild<host::TQPField*>(QString::fromLatin1(lookups[i]));
        if (!button)
            throw std::runtime_error(std::string("the window has no lookup ") + lookups[i]);
        const int beforeLookup = bursts();
        sink.painted = [&] {
            opening.lookupMs[i] = double(clock.nsecsElapsed()) / 1e6;
            opening.lookupRoundTrips[i] = bursts() - beforeLookup;
        };
        clock.restart();
        button->click();
        if (opening.lookupRoundTrips[i] < 0 || !sink.messages.isEmpty())
            throw std::runtime_error(std::string("the lookup ") + lookups[i] +
                                     " did not open: " + sink.messages.join(u' ').toStdString());
    }
    host::setDialogSink(nullptr);
    assignments->Cancel();

    module.unload();
    host::registerServerFactory(QStringLiteral("tls"), [] { return nullptr; });
    return opening;
}

// One round trip through the relay on plain TCP: connecting and the protocol's hello.
double helloMs(quint16 port) {
    QElapsedTimer clock;
    clock.start();
    appserver::RemoteAppServer hello(QStringLiteral("127.0.0.1"), port,
                                     appserver::Channel::LoopbackTcp);
    return double(clock.nsecsElapsed()) / 1e6;
}

void printGoal(const QString& backEnd, const char* what, double value, double goal,
               const char* unit) {
    std::printf("[%s] %s: %.3g%s (goal <= %.3g)%s\n", qPrintable(backEnd), what, value, unit, goal,
                value > goal ? "  GOAL MISSED" : "");
}

void run() {
    std::printf("bench_roundtrips: %d cores, one-way delay %lld ms, %s\n",
                QThread::idealThreadCount(), static_cast<long long>(kOneWay.count()),
                bench::timeZoneSetting().c_str());
    ServedDatabases databases;
    for (const Served& served : databases.all()) {
        const bench::DelayRelay tlsRelay(served.tlsPort, kOneWay);
        const bench::DelayRelay tcpRelay(served.tcpPort, kOneWay);

        const double ping = helloMs(tcpRelay.port());
        if (ping < 2.0 * double(kOneWay.count()))
            throw std::runtime_error(
                QStringLiteral("the relay did not delay: a round trip took %1 ms")
                    .arg(ping)
                    .toStdString());
        std::printf("[%s] a round trip through the relay: %.1f ms, directly: %.2f ms\n",
                    qPrintable(served.backEnd), ping, helloMs(served.tcpPort));

        // The round trips, counted on plain TCP where every burst is the protocol's own.
        const Opening counted = openWindow(tcpRelay.port(), false, &tcpRelay);

        openWindow(served.tlsPort, true, nullptr); // warm-up
        std::vector<double> slow;
        std::vector<double> slowWindow;
        std::vector<double> slowPage;
        std::vector<double> direct;
        std::vector<double> directPage;
        std::vector<double> slowSave;
        std::vector<double> directSave;
        std::vector<double> slowLookup[2];
        std::vector<double> directLookup[2];
        for (int i = 0; i < kRepetitions; ++i) {
            const Opening relayed = openWindow(tlsRelay.port(), true, nullptr);
            const Opening near = openWindow(served.tlsPort, true, nullptr);
            if (relayed.names != near.names || relayed.names != counted.names)
                throw std::runtime_error(
                    QStringLiteral("the relayed window painted other names than the direct one: "
                                   "%1 / %2")
                        .arg(relayed.names.join(u','), near.names.join(u','))
                        .toStdString());
            slow.push_back(relayed.toPaintMs);
            slowWindow.push_back(relayed.windowMs);
            slowPage.push_back(relayed.pageMs);
            direct.push_back(near.toPaintMs);
            directPage.push_back(near.pageMs);
            slowSave.push_back(relayed.saveMs);
            directSave.push_back(near.saveMs);
            for (int lookup = 0; lookup < 2; ++lookup) {
                slowLookup[lookup].push_back(relayed.lookupMs[lookup]);
                directLookup[lookup].push_back(near.lookupMs[lookup]);
            }
        }
        const double slowMs = bench::median(slow);
        const double directMs = bench::median(direct);
        std::printf("[%s] window open to first paint over TLS, 30 ms link: %.0f ms (the window "
                    "alone %.0f ms), direct: %.0f ms, ratio %.2f\n",
                    qPrintable(served.backEnd), slowMs, bench::median(slowWindow), directMs,
                    slowMs / directMs);
        std::printf("[%s] page down over the 30 ms link: %.0f ms, direct: %.1f ms\n",
                    qPrintable(served.backEnd), bench::median(slowPage), bench::median(directPage));
        std::printf("[%s] a save over the 30 ms link: %.0f ms, direct: %.1f ms\n",
                    qPrintable(served.backEnd), bench::median(slowSave), bench::median(directSave));
        for (int lookup = 0; lookup < 2; ++lookup)
            std::printf("[%s] the %s lookup's open over the 30 ms link: %.0f ms, direct: %.1f "
                        "ms\n",
                        qPrintable(served.backEnd), kLookups[lookup],
                        bench::median(slowLookup[lookup]), bench::median(directLookup[lookup]));
        printGoal(served.backEnd, "window open over a 30 ms link", slowMs / 1000.0, 0.35, " s");
        printGoal(served.backEnd,
                  "round trips of the opening after the handshake (hello and sign-on included, "
                  "counted on plain TCP)",
                  counted.roundTrips, 4, "");
        printGoal(served.backEnd, "round trips of a page down", counted.pageRoundTrips, 1, "");
        printGoal(served.backEnd, "round trips of a save", counted.saveRoundTrips, 1, "");
        printGoal(served.backEnd, "round trips of the garment lookup's open",
                  counted.lookupRoundTrips[0], 1, "");
        std::printf("[%s] round trips of the size lookup's open, its garments named: %d\n",
                    qPrintable(served.backEnd), counted.lookupRoundTrips[1]);
        std::printf("[%s] round trips of starting the edit and typing the value saved: %d\n",
                    qPrintable(served.backEnd), counted.editRoundTrips);
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::offscreenMain(argc, argv, "bench_roundtrips", run);
}
