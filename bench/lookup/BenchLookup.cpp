// One key typed into the lookup dialog's incremental search, with the search and the repaint it
// causes, at 10,000, 100,000 and 1,000,000 applicants (or the sizes given as arguments): the real
// dialog on the offscreen platform against a QTableView over a QStandardItemModel that holds the
// same rows, finds the first row by the same rule and scrolls to it.
#include "Measure.h"
#include "OffscreenMain.h"

#include "DLLUFORM.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Application.h"
#include "host/core/Dialogs.h"
#include "host/core/HostGlobals.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Connection.h"
#include "host/core/data/Field.h"
#include "host/widgets/QsCmbCodigo.h"
#include "host/widgets/data/QPField.h"
#include "host/widgets/data/QuendalDBgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition)
        throw std::runtime_error(what);
}

// Counts the paint events a widget receives.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Types one character into the edit as a key press and release, then lets the window paint what
// changed, the grid's rows always among it: both sides repaint the same way.
void typeKey(QWidget& edit, QAbstractItemView& grid, QChar character) {
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QString(character), Qt::NoModifier);
    grid.viewport()->update();
    QCoreApplication::processEvents();
}

// The peer: a line edit over a QTableView on a QStandardItemModel that holds the texts the
// dialog's grid shows, and the values it compares under Qt::UserRole. Each change of the text
// makes the first matching row current and scrolls to it: a number matches the whole value, a
// text the beginning of the column's text whatever the case, as the dialog's search does.
class Peer {
public:
    Peer(const QLineEdit& searchBox, const host::TQuendalDBgrid& grid, host::SClientDataSet& data) {
        const QAbstractItemModel& shown = *grid.model();
        const int rows = shown.rowCount();
        const int columns = shown.columnCount();
        model_.setRowCount(rows);
        model_.setColumnCount(columns);
        for (int column = 0; column < columns; ++column) {
            const host::TField* field = grid.ColumnField(column);
            model_.setHorizontalHeaderItem(column, new QStandardItem(grid.ColumnTitle(column)));
            for (int row = 0; row < rows; ++row) {
                auto* item = new QStandardItem(shown.index(row, column).data().toString());
                item->setData(data.DisplayValue(row, field), Qt::UserRole);
                model_.setItem(row, column, item);
            }
        }
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&edit);
        layout->addWidget(&view);
        view.setModel(&model_);
        view.setAlternatingRowColors(true);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        // The dialog's sizes: the same cells in sight, the same box to paint the text in.
        edit.setFixedSize(searchBox.size());
        view.setFixedSize(grid.size());
        for (int column = 0; column < columns; ++column)
            view.setColumnWidth(column, grid.columnWidth(column));
        QHeaderView& rowsHeader = *view.verticalHeader();
        rowsHeader.setSectionResizeMode(QHeaderView::Fixed);
        rowsHeader.setDefaultSectionSize(grid.verticalHeader()->defaultSectionSize());
        rowsHeader.setFixedWidth(grid.verticalHeader()->width());
        view.horizontalHeader()->setFixedHeight(grid.horizontalHeader()->height());
        view.setCurrentIndex(model_.index(0, 0));
        QObject::connect(&edit, &QLineEdit::textChanged, &edit,
                         [this](const QString& text) { search(text); });
    }

    void choose(int column, bool numeric) {
        column_ = column;
        numeric_ = numeric;
        edit.clear();
    }

    QWidget window;
    QLineEdit edit;
    QTableView view;

private:
    void search(const QString& text) {
        if (text.isEmpty())
            return;
        bool converted = true;
        const QVariant key = numeric_ ? QVariant(text.toDouble(&converted)) : QVariant(text);
        if (!converted)
            return;
        const QModelIndexList found =
            model_.match(model_.index(0, column_), numeric_ ? Qt::UserRole : Qt::DisplayRole, key,
                         1, numeric_ ? Qt::MatchExactly : Qt::MatchStartsWith);
        if (found.isEmpty())
            return;
        view.setCurrentIndex(found.first());
        view.scrollTo(found.first());
    }

    QStandardItemModel model_;
    int column_ = 0;
    bool numeric_ = false;
};

// Shows the lookup dialog without blocking and runs the measures on it.
class MeasuringSink final : public host::DialogSink {
public:
    int messageBox(const QString& text, host::MsgType, int) override {
        throw std::runtime_error("unexpected message: " + text.toStdString());
    }
    int execModal(QObject& dialog) override {
        auto* captura = qobject_cast<TCaptura*>(&dialog);
        require(captura, "another dialog than the lookup opened");
        captura->show();
        QCoreApplication::processEvents();
        measure(*captura);
        captura->hide();
        return host::mrCancel;
    }

    std::function<void(TCaptura&)> measure;
};

// What one key sequence typed, and what each side found and painted.
struct Sequence {
    const char* what;
    int column;
    bool numeric;
    QString typed;
};

struct Side {
    std::vector<int> found; // the current row after each key of the last run
    int painted = 0;        // the grid's paint events in the last run
};

void measureDialog(TCaptura& dialog, int rows) {
    host::SClientDataSet& data = *dialog.CdsTmp;
    host::TQuendalDBgrid& grid = *dialog.DBGrid1;
    // Every row read before typing, as the peer holds them all.
    data.Last();
    data.First();
    QCoreApplication::processEvents();
    require(data.RecordCount() == rows && grid.model()->rowCount() == rows,
            "the lookup does not show every applicant");
    Peer peer(*dialog.edtBusqueda, grid, data);
    peer.window.resize(dialog.size());
    peer.window.show();
    QCoreApplication::processEvents();
    PaintCount oursPaints(*grid.viewport());
    PaintCount peerPaints(*peer.view.viewport());

    const int last = rows - 1;
    const Sequence sequences[] = {
        {"the code of the last applicant", 0, true, grid.model()->index(last, 0).data().toString()},
        {"the surnames of the last applicant", 1, false,
         grid.model()->index(last, 1).data().toString().toLower()},
    };
    const int repetitions = rows >= 1'000'000 ? 3 : rows >= 100'000 ? 5 : 9;
    for (const Sequence& sequence : sequences) {
        Side ours;
        Side theirs;
        auto type = [&](Side& side, QWidget& edit, QAbstractItemView& view,
                        const PaintCount& paints, const std::function<int()>& currentRow) {
            side.found.clear();
            const int paintsBefore = paints.count;
            const double ms = bench::elapsedMs([&] {
                for (const QChar character : sequence.typed) {
                    typeKey(edit, view, character);
                    side.found.push_back(currentRow());
                }
            });
            side.painted = paints.count - paintsBefore;
            return ms * 1000 / double(sequence.typed.size());
        };
        const bench::Timing timing = bench::compare(
            repetitions,
            [&] {
                dialog.CmbCampos->setCurrentIndex(sequence.column);
                emit dialog.CmbCampos->activated(sequence.column);
                QCoreApplication::processEvents();
                return type(ours, *dialog.edtBusqueda, grid, oursPaints,
                            [&] { return data.RecNo() - 1; });
            },
            [&] {
                peer.choose(sequence.column, sequence.numeric);
                QCoreApplication::processEvents();
                return type(theirs, peer.edit, peer.view, peerPaints,
                            [&] { return peer.view.currentIndex().row(); });
            });
        require(ours.found == theirs.found && (!sequence.numeric || ours.found.back() == last),
                "the dialog and the peer found other rows");
        auto inSight = [row = ours.found.back()](const QAbstractItemView& view) {
            return view.viewport()->rect().contains(
                view.visualRect(view.model()->index(row, 0)).center());
        };
        require(inSight(grid) && inSight(peer.view), "a side did not scroll to the row found");
        require(ours.painted >= int(sequence.typed.size()) &&
                    theirs.painted >= int(sequence.typed.size()),
                "a side did not repaint its grid at every key");
        std::printf("typing %s (\"%s\", %lld keys): the grids painted %d and %d times\n",
                    sequence.what, qPrintable(sequence.typed), qlonglong(sequence.typed.size()),
                    ours.painted, theirs.painted);
        bench::report("one key of the lookup's search " + std::to_string(rows),
                      "QStandardItemModel+QTableView", timing, 2.0, "us");
    }
}

void benchSize(int rows) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    const double createMs = bench::elapsedMs([&] {
        db::createDemoDatabase(path, db::DemoSize{1, rows, 0, 20261222});
    });
    std::printf("\n== %d applicants (database made in %.0f ms)\n", rows, createMs);
    auto server = std::make_shared<appserver::LocalAppServer>(path);
    host::registerServerFactory(QStringLiteral("local"), [server] { return server; });
    gStProtocolo = QStringLiteral("local");
    host::SDCOMConnection connection;
    connection.SetServerName(QStringLiteral("QRlEmtal.QRlEmtalDmr"));

    // The applicant lookup; no row is accepted, so it names no target.
    host::TQPField boton;
    boton.SetName(QStringLiteral("QPFEmpleado"));
    boton.Conexion = &connection;
    boton.Titulo = QStringLiteral(" Lista de Empleado");
    boton.SQL = {QStringLiteral(" SELECT cod_empl, ape_empl, nom_empl FROM rl_emple "),
                 QStringLiteral(" WHERE cod_empr = 1")};
    boton.Titulos = {QStringLiteral("Identificación"), QStringLiteral("Apellido"),
                     QStringLiteral("Nombre")};

    MeasuringSink sink;
    sink.measure = [rows](TCaptura& dialog) { measureDialog(dialog, rows); };
    host::setDialogSink(&sink);
    host::Application()->CreateForm(Captura);
    const std::unique_ptr<TCaptura> owned(Captura);
    Captura->EjecutarCaptura(&boton);
    Captura = nullptr;
    host::setDialogSink(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    return bench::offscreenMain(argc, argv, "bench_lookup", [argc, argv] {
        std::vector<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::stoi(argv[i]));
        if (sizes.empty())
            sizes = {10'000, 100'000, 1'000'000};
        for (const int rows : sizes)
            benchSize(rows);
    });
}
