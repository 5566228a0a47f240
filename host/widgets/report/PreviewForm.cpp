/*
 * Shows a prepared report one page at a time on a white sheet, with tool bars, menus and two page
 * lists that act on one current page and one zoom. Navigation, zoom and search change page_ and
 * zoom_ and end in showPage(), which repaints the sheet and updates the controls from those
 * fields. While the report is unfinished, a timer runs prepareMore() in short slices, and follow()
 * takes the new page count to the lists and the page box. Printing, saving, exporting and
 * searching complete the report first. Commands run their work inside guarded().
 */
#include "host/widgets/report/PreviewForm.h"

#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/widgets/files/FileDialogs.h"
#include "host/widgets/report/PreparedReportFile.h"
#include "host/widgets/report/PreviewPages.h"
#include "host/widgets/report/PrinterSetup.h"
#include "host/widgets/report/Report.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/ReportPainter.h"
#include "host/widgets/report/WaitCursor.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Kept in ascending order: the zoom commands search it from either end for the next step, and
// SetZoom() takes its first and last values as the limits.
constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};
// The fit choices are negative so that they can share the zoom box's item data with real factors,
// which are above zero.
constexpr int kFitWidth = -1;
constexpr int kFitPage = -2;
// How long the background preparation may hold the screen at a time.
constexpr int kPreparingSliceMs = 30;

} // namespace

// One page on a white sheet, at the preview's zoom, with the last text found marked.
class TfrxPreviewPage : public QWidget {
public:
    // Keeps a reference to the report, not a copy, so the report must outlive this widget.
    TfrxPreviewPage(const TfrxReport& report, QWidget* parent) : QWidget(parent), report_(report) {}

    // Takes a new page, zoom and mark and asks for a repaint; it hides QWidget::show() and does
    // not itself make the widget visible. The mark is in page units, and a null rectangle means no
    // mark. Page -1 gives an empty sheet.
    void show(int page, double zoom, QRect mark) {
        page_ = page;
        zoom_ = zoom;
        mark_ = mark;
        const QSize paper = report_.PreparedPages().paper;
        // The scroll area takes its scroll range from this fixed size. Paper 21590 wide at zoom
        // 1.0 and 96 dpi is 816 pixels, so the widget is 816 + 2 * 8 = 832 wide.
        setFixedSize(pixels(paper.width()) + 2 * kBorder, pixels(paper.height()) + 2 * kBorder);
        update();
    }

    // Pixels per hundredth of a millimetre: an inch is 2540 of them, so 96 dpi at zoom 1.0 gives
    // about 0.0378.
    double scale() const { return zoom_ * logicalDpiX() / 2540.0; }
    int pixels(int hundredths) const { return int(std::lround(hundredths * scale())); }
    static constexpr int kBorder = 8;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const TfrxPreparedReport& prepared = report_.PreparedPages();
        const QRect sheet(kBorder, kBorder, pixels(prepared.paper.width()),
                          pixels(prepared.paper.height()));
        painter.fillRect(sheet, Qt::white);
        // A page that is not complete yet, or no page at all, leaves the blank sheet painted
        // above.
        if (page_ < 0 || page_ >= report_.CompletePages())
            return;
        // The translation comes before the scaling so that the border stays 8 pixels at any zoom;
        // from here on the painter works in the page's own units.
        painter.translate(kBorder, kBorder);
        painter.scale(scale(), scale());
        PaintReportPage(painter, prepared.pages.at(page_));
        // Painted after the page and half transparent, so the text found shows through the yellow.
        if (!mark_.isNull())
            painter.fillRect(mark_, QColor(255, 220, 0, 90));
    }

private:
    const TfrxReport& report_;
    int page_ = -1;
    double zoom_ = 1.0;
    QRect mark_;
};

// The order matters. The lists exist before the commands are connected to them, buildCommands()
// makes the menu bar that buildPageBars() extends, and giveIcons() looks up what both have made.
// follow() comes last because it reaches showPage(), which uses the page view, both lists, the
// page controls and zoom_. The report is held by reference and must outlive the form.
TfrxPreviewForm::TfrxPreviewForm(TfrxReport& report, QWidget* parent)
    : QDialog(parent), report_(report) {
    setObjectName(QStringLiteral("frxPreviewForm"));
    setWindowTitle(QStringLiteral("Vista preliminar - ") + report.Definition().name);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(960, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    barReporte = new QToolBar(this);
    barReporte->setObjectName(QStringLiteral("barReporte"));
    barPaginas = new QToolBar(this);
    barPaginas->setObjectName(QStringLiteral("barPaginas"));
    layout->addWidget(barReporte);
    layout->addWidget(barPaginas);

    auto* body = new QSplitter(Qt::Horizontal, this);
    auto* lists = new QSplitter(Qt::Vertical, body);
    outline_ = new TfrxPageListModel(report_, TfrxPageListModel::Kind::Outline, this);
    thumbnails_ = new TfrxPageListModel(report_, TfrxPageListModel::Kind::Thumbnails, this);
    lstEsquema = pageList(outline_, "lstEsquema");
    lstMiniaturas = pageList(thumbnails_, "lstMiniaturas");
    // A long entry of the outline takes more lines instead of being cut off.
    lstEsquema->setWordWrap(true);
    lstEsquema->setTextElideMode(Qt::ElideNone);
    // Lays the entries out again when the list changes width, since wrapped text then needs
    // another number of lines.
    lstEsquema->setResizeMode(QListView::Adjust);
    lstMiniaturas->setViewMode(QListView::IconMode);
    lstMiniaturas->setFlow(QListView::TopToBottom);
    lstMiniaturas->setWrapping(false);
    // Equal sizes spare the view from measuring each thumbnail, which counts in a long report.
    lstMiniaturas->setUniformItemSizes(true);
    // The box is 110 by 110 * 13 / 10 = 143 pixels, upright like a page.
    lstMiniaturas->setIconSize(
        QSize(TfrxPageListModel::kThumbnailWidth, TfrxPageListModel::kThumbnailWidth * 13 / 10));
    lists->addWidget(lstEsquema);
    lists->addWidget(lstMiniaturas);
    lists->setVisible(false);
    scroller_ = new QScrollArea(body);
    scroller_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroller_->setBackgroundRole(QPalette::Dark);
    pageView_ = new TfrxPreviewPage(report_, scroller_);
    scroller_->setWidget(pageView_);
    body->addWidget(lists);
    body->addWidget(scroller_);
    // Extra width goes to the page, at index 1, and not to the lists.
    body->setStretchFactor(1, 1);
    body->setSizes({260, 700});
    layout->addWidget(body, 1);
    lblPaginas_ = new QLabel(this);
    lblPaginas_->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(lblPaginas_);

    buildCommands();
    buildPageBars();
    giveIcons();
    // The splitter that holds both lists shows while at least one of them is wanted; otherwise it
    // would leave an empty column beside the page.
    const auto showLists = [lists, this] {
        lists->setVisible(actEsquema->isChecked() || actMiniaturas->isChecked());
    };
    connect(actEsquema, &QAction::toggled, lstEsquema, &QWidget::setVisible);
    connect(actMiniaturas, &QAction::toggled, lstMiniaturas, &QWidget::setVisible);
    connect(actEsquema, &QAction::toggled, this, showLists);
    connect(actMiniaturas, &QAction::toggled, this, showLists);
    // Both actions start unchecked and so send no toggled signal; the lists have to be hidden by
    // hand to agree with them.
    lstEsquema->setVisible(false);
    lstMiniaturas->setVisible(false);

    // Set before follow(), whose showPage() draws with it.
    zoom_ = report.Definition().previewZoom;
    // prepareMore() lets the exception of a failed preparation through, so the timer calls it
    // inside guarded() like the commands.
    connect(&preparer_, &QTimer::timeout, this, [this] { guarded([this] { prepareMore(); }); });
    // Fills the lists from nothing, shows the first page and starts the timer if the report still
    // has pages to prepare.
    follow(true);
}

TfrxPreviewForm::~TfrxPreviewForm() = default;

namespace {

// The icon of a command: the desktop theme's, else the style's own.
struct CommandIcon {
    // The object name of a QAction or of a QToolButton; giveIcons() finds the target by it.
    const char* action;
    const char* theme;
    QStyle::StandardPixmap fallback;
};

// The names must match the object names set in buildCommands() and buildPageBars(). A name that
// matches nothing is passed over without a message, and an action that is not listed keeps its
// text alone.
constexpr CommandIcon kCommandIcons[] = {
    {"actImprimir", "document-print", QStyle::SP_FileIcon},
    {"actConfigurar", "document-properties", QStyle::SP_FileDialogDetailedView},
    {"actAbrir", "document-open", QStyle::SP_DialogOpenButton},
    {"actGuardar", "document-save", QStyle::SP_DialogSaveButton},
    {"btnExportar", "document-save-as", QStyle::SP_DriveHDIcon},
    {"btnExportacionRapida", "document-send", QStyle::SP_MediaSeekForward},
    {"actEsquema", "view-list-tree", QStyle::SP_FileDialogListView},
    {"btnHerramientas", "preferences-system", QStyle::SP_FileDialogInfoView},
    {"actCerrar", "window-close", QStyle::SP_DialogCloseButton},
    {"actPrimera", "go-first", QStyle::SP_MediaSkipBackward},
    {"actAnterior", "go-previous", QStyle::SP_ArrowLeft},
    {"actSiguiente", "go-next", QStyle::SP_ArrowRight},
    {"actUltima", "go-last", QStyle::SP_MediaSkipForward},
    {"actAlejar", "zoom-out", QStyle::SP_ArrowDown},
    {"actAcercar", "zoom-in", QStyle::SP_ArrowUp},
    {"actBuscar", "edit-find", QStyle::SP_FileDialogContentsView},
};

} // namespace

// Icons on both tool bars; the report's commands keep their names beside them, the pages' show
// theirs in the tooltip, with the key where there is one.
void TfrxPreviewForm::giveIcons() {
    for (const CommandIcon& command : kCommandIcons) {
        const QString name = QString::fromLatin1(command.action);
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(command.theme),
                                            style()->standardIcon(command.fallback));
        // findChild() searches the whole tree below the form, which is needed because the page
        // commands belong to their tool bar and not to the form. Actions are tried first, then the
        // menu buttons.
        if (auto* action = findChild<QAction*>(name)) {
            action->setIcon(icon);
            // Read from the action, so shortcuts must be set before this runs. Actual keys give a
            // tooltip such as "Primera (Ctrl+Home)"; without keys it is the text alone.
            const QString keys = action->shortcut().toString(QKeySequence::NativeText);
            action->setToolTip(keys.isEmpty()
                                   ? action->text()
                                   : action->text() + QStringLiteral(" (") + keys + u')');
        } else if (auto* button = findChild<QToolButton*>(name)) {
            button->setIcon(icon);
        }
    }
    barReporte->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    barPaginas->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QListView* TfrxPreviewForm::pageList(TfrxPageListModel* model, const char* name) {
    auto* list = new QListView(this);
    list->setObjectName(QString::fromLatin1(name));
    list->setModel(model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are page numbers from 0. Activation covers the keyboard and the next connection the
    // mouse; when one gesture sends both signals, the second finds the page already current and
    // SetCurrentPage() returns at once.
    connect(list, &QListView::activated, this,
            [this](const QModelIndex& index) { guarded([&] { SetCurrentPage(index.row()); }); });
    connect(list, &QListView::clicked, this,
            [this](const QModelIndex& index) { guarded([&] { SetCurrentPage(index.row()); }); });
    return list;
}

void TfrxPreviewForm::buildCommands() {
    // Creates the action and stores it in the member passed by reference, so later lines can use
    // that member. With a null bar the action stays off the tool bar and is reached through the
    // menus.
    const auto command = [this](QToolBar* bar, QAction*& action, const char* name,
                                const QString& text, const QKeySequence& keys, auto work) {
        action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        if (bar)
            bar->addAction(action);
        // The work is copied into the connection because this helper and its arguments are gone by
        // the time the command is triggered.
        connect(action, &QAction::triggered, this, [work] { guarded(work); });
    };
    const auto menuButton = [this](QToolButton*& button, const char* name, const QString& text,
                                   QMenu* menu) {
        button = new QToolButton(barReporte);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setMenu(menu);
        // The button has no action of its own, so a press opens the menu at once.
        button->setPopupMode(QToolButton::InstantPopup);
        barReporte->addWidget(button);
    };
    QToolBar* bar = barReporte;
    command(bar, actImprimir, "actImprimir", QStringLiteral("Imprimir"), QKeySequence::Print,
            [this] {
                // Completes the report first, so that the pages still waiting are printed too.
                finishPreparing();
                report_.PrintPrepared(this);
            });
    command(bar, actConfigurar, "actConfigurar", QStringLiteral("Configurar impresora"), {},
            [this] { ExecutePrinterSetup(this); });
    bar->addSeparator();
    command(bar, actAbrir, "actAbrir", QStringLiteral("Abrir"), QKeySequence::Open,
            [this] { chooseFileToOpen(); });
    command(bar, actGuardar, "actGuardar", QStringLiteral("Guardar"), QKeySequence::Save,
            [this] { saveFile(); });
    // Both lists must be filled before the menus are built below, because addActions() takes the
    // actions present at that moment.
    exportCommands(false);
    exportCommands(true);
    auto* exports = new QMenu(QStringLiteral("Exportar"), this);
    exports->addActions(actExportar);
    menuButton(btnExportar, "btnExportar", QStringLiteral("Exportar"), exports);
    auto* quick = new QMenu(QStringLiteral("Exportación rápida"), this);
    quick->addActions(actExportacionRapida);
    menuButton(btnExportacionRapida, "btnExportacionRapida", QStringLiteral("Exportación rápida"),
               quick);
    bar->addSeparator();
    // The work is empty because the toggled signal, connected in the constructor, shows and hides
    // the list.
    command(bar, actEsquema, "actEsquema", QStringLiteral("Esquema"), Qt::CTRL | Qt::Key_E, [] {});
    actEsquema->setCheckable(true);
    command(nullptr, actMiniaturas, "actMiniaturas", QStringLiteral("Miniaturas"),
            Qt::CTRL | Qt::Key_T, [] {});
    actMiniaturas->setCheckable(true);
    command(nullptr, actAjustarAncho, "actAjustarAncho", QStringLiteral("Ajustar al ancho"),
            Qt::CTRL | Qt::Key_2, [this] { fitZoom(kFitWidth); });
    command(nullptr, actPaginaCompleta, "actPaginaCompleta", QStringLiteral("Página completa"),
            Qt::CTRL | Qt::Key_3, [this] { fitZoom(kFitPage); });
    command(nullptr, actPantallaCompleta, "actPantallaCompleta",
            QStringLiteral("Pantalla completa"), QKeySequence::FullScreen, [this] {
                // A checkable action changes its state before it sends triggered, so this reads
                // the new state: checked means go to full screen.
                if (actPantallaCompleta->isChecked())
                    showFullScreen();
                else
                    showNormal();
            });
    actPantallaCompleta->setCheckable(true);
    auto* tools = new QMenu(QStringLiteral("Herramientas"), this);
    tools->addActions({actAjustarAncho, actPaginaCompleta, actMiniaturas, actPantallaCompleta});
    menuButton(btnHerramientas, "btnHerramientas", QStringLiteral("Herramientas"), tools);
    bar->addSeparator();
    command(bar, actCerrar, "actCerrar", QStringLiteral("Cerrar"), {}, [this] { reject(); });

    // Every command once more in the menus, for the keyboard.
    auto* menus = new QMenuBar(this);
    QMenu* file = menus->addMenu(QStringLiteral("&Archivo"));
    file->addActions({actImprimir, actConfigurar, actAbrir, actGuardar});
    file->addMenu(exports);
    file->addMenu(quick);
    file->addSeparator();
    file->addAction(actCerrar);
    QMenu* view = menus->addMenu(QStringLiteral("&Ver"));
    view->addAction(actEsquema);
    // The same action objects as in the tools menu, so check marks and enabled states agree in
    // both places.
    view->addActions(tools->actions());
    // Placed in the layout here because buildPageBars() fetches the menu bar from the layout to
    // add its own menu.
    layout()->setMenuBar(menus);
}

// Called once for each of the two menus; the flag picks the list to fill, the name prefix, and the
// way report_.Export() is asked to work.
void TfrxPreviewForm::exportCommands(bool quick) {
    QList<QAction*>& actions = quick ? actExportacionRapida : actExportar;
    for (TfrxCustomExport* exportFilter : report_.Exports()) {
        auto* action = new QAction(exportFilter->Description(), this);
        action->setObjectName(
            (quick ? QStringLiteral("actExportacionRapida") : QStringLiteral("actExportar")) +
            exportFilter->DefaultExtension());
        // The QPointer turns null if the export object is destroyed while the form is open, and
        // the command then skips the export.
        connect(action, &QAction::triggered, this, [this, quick, filter = QPointer(exportFilter)] {
            guarded([&] {
                finishPreparing();
                if (filter)
                    report_.Export(*filter, this, quick);
                follow(false);
            });
        });
        actions.append(action);
    }
}

void TfrxPreviewForm::buildPageBars() {
    QToolBar* bar = barPaginas;
    const auto command = [this, bar](QAction*& action, const char* name, const QString& text,
                                     const QKeySequence& keys, auto work) {
        action = bar->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [work] { guarded(work); });
    };
    command(actPrimera, "actPrimera", QStringLiteral("Primera"), Qt::CTRL | Qt::Key_Home,
            [this] { SetCurrentPage(0); });
    // Page numbers outside the report are harmless here and below, since SetCurrentPage() clamps
    // them.
    command(actAnterior, "actAnterior", QStringLiteral("Anterior"), Qt::Key_PageUp,
            [this] { SetCurrentPage(page_ - 1); });
    edtPagina = new QSpinBox(bar);
    edtPagina->setObjectName(QStringLiteral("edtPagina"));
    edtPagina->setAccessibleName(QStringLiteral("Página"));
    edtPagina->setMinimumWidth(70);
    bar->addWidget(edtPagina);
    // The box counts from 1 and page_ from 0. follow() and showPage() block the box's signals
    // while they set it, so their changes do not come back through here.
    connect(edtPagina, &QSpinBox::valueChanged, this,
            [this](int value) { guarded([&] { SetCurrentPage(value - 1); }); });
    command(actSiguiente, "actSiguiente", QStringLiteral("Siguiente"), Qt::Key_PageDown,
            [this] { SetCurrentPage(page_ + 1); });
    command(actUltima, "actUltima", QStringLiteral("Última"), Qt::CTRL | Qt::Key_End,
            [this] { SetCurrentPage(PageCount() - 1); });
    bar->addSeparator();
    // Searches the steps from the largest down for the first one below the current zoom: a fitted
    // 0.84 goes to 0.75. The small tolerance keeps a zoom that differs from a step only by
    // rounding from stopping at that same step. Below the last step it stays at 0.25.
    command(actAlejar, "actAlejar", QStringLiteral("Alejar"), QKeySequence::ZoomOut, [this] {
        const auto smaller = std::find_if(std::rbegin(kZoomSteps), std::rend(kZoomSteps),
                                          [this](double step) { return step < zoom_ - 1e-6; });
        SetZoom(smaller != std::rend(kZoomSteps) ? *smaller : kZoomSteps[0]);
    });
    cmbZoom = new QComboBox(bar);
    cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    cmbZoom->setAccessibleName(QStringLiteral("Zoom"));
    // The label is a percentage and the item data the factor itself, 0.75 under "75 %", so
    // showPage() can find the entry by zoom_.
    for (double step : kZoomSteps)
        cmbZoom->addItem(QStringLiteral("%1 %").arg(std::lround(step * 100)), step);
    cmbZoom->addItem(QStringLiteral("Ancho de página"), kFitWidth);
    cmbZoom->addItem(QStringLiteral("Página completa"), kFitPage);
    bar->addWidget(cmbZoom);
    // activated is sent for the user's choices only, so the setCurrentIndex() in showPage() does
    // not change the zoom again.
    connect(cmbZoom, &QComboBox::activated, this, [this](int index) {
        guarded([&] {
            // Above zero it is a factor; -1 and -2 are the fit choices and go to fitZoom() as
            // whole numbers.
            const double choice = cmbZoom->itemData(index).toDouble();
            if (choice > 0)
                SetZoom(choice);
            else
                fitZoom(int(choice));
        });
    });
    // The mirror of zooming out: the first step above the current zoom, so 0.84 goes to 1.0, and
    // 4.0 stays where it is.
    command(actAcercar, "actAcercar", QStringLiteral("Acercar"), QKeySequence::ZoomIn, [this] {
        const auto larger = std::find_if(std::begin(kZoomSteps), std::end(kZoomSteps),
                                         [this](double step) { return step > zoom_ + 1e-6; });
        SetZoom(larger != std::end(kZoomSteps) ? *larger : std::end(kZoomSteps)[-1]);
    });
    bar->addSeparator();
    edtBuscar = new QLineEdit(bar);
    edtBuscar->setObjectName(QStringLiteral("edtBuscar"));
    edtBuscar->setPlaceholderText(QStringLiteral("Buscar"));
    edtBuscar->setAccessibleName(QStringLiteral("Buscar"));
    edtBuscar->setMaximumWidth(200);
    bar->addWidget(edtBuscar);
    command(
        actBuscar, "actBuscar", QStringLiteral("Buscar siguiente"), QKeySequence::FindNext, [this] {
            // An empty box does nothing; the message appears only when a real search has found no
            // match in the whole report.
            if (!edtBuscar->text().isEmpty() && !Find(edtBuscar->text()))
                MessageDlg(QStringLiteral("No se encontró el texto \"%1\"").arg(edtBuscar->text()),
                           MsgType::Information, OK);
        });
    connect(edtBuscar, &QLineEdit::returnPressed, actBuscar, &QAction::trigger);
    auto* findShortcut = new QAction(this);
    findShortcut->setShortcut(QKeySequence::Find);
    connect(findShortcut, &QAction::triggered, edtBuscar, [this] {
        edtBuscar->setFocus();
        edtBuscar->selectAll();
    });
    // Added to the form itself because this action has no button on a tool bar.
    addAction(findShortcut);
    // Relies on buildCommands() having set the menu bar; without it the cast would give null.
    QMenu* pages = qobject_cast<QMenuBar*>(layout()->menuBar())->addMenu(QStringLiteral("&Ir"));
    pages->addActions({actPrimera, actAnterior, actSiguiente, actUltima});
    pages->addSeparator();
    pages->addActions({actAlejar, actAcercar, findShortcut, actBuscar});
    findShortcut->setText(QStringLiteral("Buscar..."));
}

// Counts finished pages only, so it can grow between two calls while the report is being prepared.
int TfrxPreviewForm::PageCount() const {
    return report_.CompletePages();
}

void TfrxPreviewForm::SetCurrentPage(int page) {
    // With 5 pages, 9 becomes 4 and -1 becomes 0. The inner max keeps the upper limit from falling
    // to -1 when there are no pages, since std::clamp needs ordered limits.
    const int clamped = std::clamp(page, 0, std::max(0, PageCount() - 1));
    if (clamped == page_)
        return;
    page_ = clamped;
    showPage();
}

void TfrxPreviewForm::SetZoom(double zoom) {
    // Fitted zooms pass through here too, so they also stay between 0.25 and 4.0.
    zoom_ = std::clamp(zoom, kZoomSteps[0], std::end(kZoomSteps)[-1]);
    showPage();
}

// Works out the zoom at which the paper fits the visible area and hands it to SetZoom(). It is
// computed once for the present window size and is an ordinary zoom afterwards.
void TfrxPreviewForm::fitZoom(int choice) {
    const QSize paper = report_.PreparedPages().paper;
    // The border is in pixels at any zoom, so it is taken off before dividing.
    const QSize room = scroller_->viewport()->size() -
                       QSize(2 * TfrxPreviewPage::kBorder, 2 * TfrxPreviewPage::kBorder);
    const double perUnit = logicalDpiX() / 2540.0;
    // For paper 21590 by 27940 at 96 dpi, 816 by 1056 pixels, a room of 684 by 584 gives 0.84 by
    // width and 0.55 by height.
    const double byWidth = room.width() / (paper.width() * perUnit);
    const double byHeight = room.height() / (paper.height() * perUnit);
    // Fitting the page takes the smaller of the two, 0.55 in that case, so that neither side is
    // cut off.
    SetZoom(choice == kFitWidth ? byWidth : std::min(byWidth, byHeight));
}

// Returns at once for a finished report, so commands can call it without checking first.
void TfrxPreviewForm::finishPreparing() {
    if (report_.PreparingFinished())
        return;
    {
        // The inner block ends the life of the wait cursor before follow() updates the form.
        const TfrxWaitCursor wait;
        report_.FinishPreparing();
    }
    follow(false);
}

bool TfrxPreviewForm::Find(const QString& text) {
    // Comes before the list of pages is taken, so the search covers the whole report and the list
    // does not grow during it.
    finishPreparing();
    const QList<TfrxPreparedPage>& pages = report_.PreparedPages().pages;
    if (pages.isEmpty() || text.isEmpty())
        return false;
    // A first search starts at the page shown, with item -1 so that its first item is included.
    // Later ones go on from the last match, even if the user has turned to another page. With 3
    // pages and the last match at page 1, item 4, the order is page 1 from item 5, page 2, page 0,
    // then page 1 from its start: one visit more than there are pages, so a lone match is found
    // again.
    int page = foundPage_ < 0 ? page_ : foundPage_;
    int item = foundPage_ < 0 ? -1 : foundItem_;
    // Every item once, from just after the last one found, coming round to it last.
    for (int visited = 0; visited <= int(pages.size()); ++visited) {
        const QList<TfrxDisplayItem>& items = pages[page].items;
        for (int i = item + 1; i < items.size(); ++i) {
            // Null for an item that has no text; such items are skipped.
            const TfrxTextItem* found = items[i].text();
            if (found && found->text.contains(text, Qt::CaseInsensitive)) {
                // Stored before showPage(), which reads both fields to place the mark.
                foundPage_ = page;
                foundItem_ = i;
                // Set directly because SetCurrentPage() returns early on the same page, and the
                // mark must move even when the page does not change.
                page_ = page;
                showPage();
                const double scale = pageView_->scale();
                const QRect mark = items[i].rect;
                scroller_->ensureVisible(int(mark.center().x() * scale),
                                         int(mark.center().y() * scale));
                return true;
            }
        }
        page = (page + 1) % int(pages.size());
        item = -1;
    }
    // With no match, the next search starts from the page shown.
    foundPage_ = -1;
    foundItem_ = -1;
    return false;
}

void TfrxPreviewForm::OpenFile(const QString& fileName) {
    // Keeps the background preparation from running on a report that is being replaced; follow()
    // starts the timer again if the loaded report is unfinished.
    preparer_.stop();
    report_.LoadPreparedReport(fileName);
    page_ = 0;
    // The old match must be forgotten before follow(), because showPage() would use its numbers to
    // index the items of the new pages.
    foundPage_ = -1;
    foundItem_ = -1;
    // The lists start again even if the new report has as many pages as the old one.
    follow(true);
}

void TfrxPreviewForm::chooseFileToOpen() {
    QFileDialog dialog(this, QStringLiteral("Abrir reporte"),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                       PreparedReportFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    ShowNamesOnly(dialog);
    if (dialogSink().execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenFile(dialog.selectedFiles().constFirst());
}

void TfrxPreviewForm::saveFile() {
    const TfrxPreparedReport& prepared = report_.PreparedPages();
    // The suggested name is the report's file name if it has one, else its own name.
    const QString name = prepared.fileName.isEmpty() ? prepared.name : prepared.fileName;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Creates the documents folder if it is missing, so that the dialog can open in it.
    QDir().mkpath(documents);
    QFileDialog dialog(this, QStringLiteral("Guardar reporte"),
                       QDir(documents).filePath(name + u'.' + PreparedReportExtension()),
                       PreparedReportFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added by the dialog when the user types a name without an extension.
    dialog.setDefaultSuffix(PreparedReportExtension());
    ShowNamesOnly(dialog);
    if (dialogSink().execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    // Done after the dialog, so cancelling does not cost the wait, and before saving, so the file
    // gets all the pages.
    finishPreparing();
    report_.SavePreparedReport(file);
    MessageDlg(QStringLiteral("El reporte se guardó en el archivo:\n%1")
                   .arg(QDir::toNativeSeparators(file)),
               MsgType::Information, OK);
}

// One slice of background work: keeps asking for one page more than are complete until
// ContinuePreparing() returns true or 30 ms have passed. The time is checked between calls, so
// there is at least one call and a slow one can overrun: calls of 12 ms end after the third, at 36
// ms.
void TfrxPreviewForm::prepareMore() {
    QElapsedTimer slice;
    slice.start();
    try {
        while (!report_.ContinuePreparing(report_.CompletePages() + 1) &&
               slice.elapsed() < kPreparingSliceMs) {
        }
    } catch (...) {
        // Restarts the lists and brings the page into range for whatever pages the report now has,
        // before the exception goes on to the guarded() call at the timer.
        follow(true);
        throw;
    }
    follow(false);
}

// Called whenever the set of pages may have changed. With replaced the lists start again; without
// it they take the new count as an extension. It also decides whether the timer runs.
void TfrxPreviewForm::follow(bool replaced) {
    const int count = PageCount();
    // An interval of 0 fires as soon as the event loop has handled its waiting events, so the form
    // stays usable between slices. It must be stopped once the report is finished, or it would
    // keep firing for nothing.
    if (report_.PreparingFinished())
        preparer_.stop();
    else if (!preparer_.isActive())
        preparer_.start(0);
    outline_->Refresh(count, replaced);
    thumbnails_->Refresh(count, replaced);
    {
        // A new range can change the value of the box, which would otherwise call SetCurrentPage()
        // halfway through this update.
        const QSignalBlocker blocker(edtPagina);
        edtPagina->setRange(1, std::max(1, count));
        edtPagina->setSuffix(QStringLiteral(" de %1").arg(count));
    }
    // If page 7 was shown and 3 pages remain, the page becomes 2; with none it becomes 0.
    if (replaced || page_ >= count)
        page_ = std::clamp(page_, 0, std::max(0, count - 1));
    showPage();
}

// Brings the sheet and the controls into line with page_, zoom_ and the last match, without
// changing these fields.
void TfrxPreviewForm::showPage() {
    const int count = PageCount();
    const TfrxPreparedReport& prepared = report_.PreparedPages();
    // page_ is not negative, so a foundPage_ of -1 never matches it. The count is checked before
    // the page is indexed, and other pages get a null mark.
    const QRect mark = foundPage_ == page_ && foundPage_ < count
                           ? prepared.pages[page_].items[foundItem_].rect
                           : QRect();
    pageView_->show(count > 0 ? page_ : -1, zoom_, mark);
    {
        const QSignalBlocker blocker(edtPagina);
        edtPagina->setValue(page_ + 1);
    }
    // Only a zoom equal to a step has an entry. A fitted 0.84 is not found and leaves the box as
    // it is, for example on "Ancho de página".
    if (const int zoomIndex = cmbZoom->findData(zoom_); zoomIndex >= 0)
        cmbZoom->setCurrentIndex(zoomIndex);
    actPrimera->setEnabled(page_ > 0);
    actAnterior->setEnabled(page_ > 0);
    // page_ counts from 0, so on the last of 5 pages 4 + 1 < 5 is false and both forward commands
    // are disabled.
    actSiguiente->setEnabled(page_ + 1 < count);
    actUltima->setEnabled(page_ + 1 < count);
    // For a report without pages there is no such row and the index is invalid, which leaves the
    // lists without a current entry.
    const QModelIndex current = outline_->index(page_);
    // Setting the current entry sends neither clicked nor activated, so the lists do not call
    // SetCurrentPage() in return.
    lstEsquema->setCurrentIndex(current);
    lstMiniaturas->setCurrentIndex(thumbnails_->index(page_));
    lblPaginas_->setText(
        report_.PreparingFinished()
            ? QStringLiteral("Página %1 de %2").arg(page_ + 1).arg(count)
            : QStringLiteral("Página %1 de %2 (preparando el resto...)").arg(page_ + 1).arg(count));
}

} // namespace host
