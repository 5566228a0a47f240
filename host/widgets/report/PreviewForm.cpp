#include "host/widgets/report/PreviewForm.h"

#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/widgets/report/PrinterSetup.h"
#include "host/widgets/report/Report.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/ReportPainter.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};
constexpr int kFitWidth = -1;
constexpr int kFitPage = -2;

} // namespace

// One page on a white sheet, at the preview's zoom, with the last text found marked.
class TfrxPreviewPage : public QWidget {
public:
    explicit TfrxPreviewPage(QWidget* parent) : QWidget(parent) {}

    void show(const TfrxPreparedPage* page, QSize paper, double zoom, QRect mark) {
        page_ = page;
        paper_ = paper;
        zoom_ = zoom;
        mark_ = mark;
        setFixedSize(pixels(paper.width()) + 2 * kBorder, pixels(paper.height()) + 2 * kBorder);
        update();
    }

    double scale() const { return zoom_ * logicalDpiX() / 2540.0; }
    int pixels(int hundredths) const { return int(std::lround(hundredths * scale())); }
    static constexpr int kBorder = 8;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const QRect sheet(kBorder, kBorder, pixels(paper_.width()), pixels(paper_.height()));
        painter.fillRect(sheet, Qt::white);
        if (!page_)
            return;
        painter.translate(kBorder, kBorder);
        painter.scale(scale(), scale());
        PaintReportPage(painter, *page_);
        if (!mark_.isNull())
            painter.fillRect(mark_, QColor(255, 220, 0, 90));
    }

private:
    const TfrxPreparedPage* page_ = nullptr;
    QSize paper_;
    double zoom_ = 1.0;
    QRect mark_;
};

TfrxPreviewForm::TfrxPreviewForm(TfrxReport& report, QWidget* parent)
    : QDialog(parent), report_(report) {
    setObjectName(QStringLiteral("frxPreviewForm"));
    setWindowTitle(QStringLiteral("Vista preliminar - ") + report.Definition().name);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(960, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    scroller_ = new QScrollArea(this);
    scroller_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroller_->setBackgroundRole(QPalette::Dark);
    pageView_ = new TfrxPreviewPage(scroller_);
    scroller_->setWidget(pageView_);
    layout->addWidget(scroller_, 1);
    lblPaginas_ = new QLabel(this);
    lblPaginas_->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(lblPaginas_);
    zoom_ = report.Definition().previewZoom;
    showPage();
}

TfrxPreviewForm::~TfrxPreviewForm() = default;

void TfrxPreviewForm::buildToolBar() {
    auto* bar = new QToolBar(this);
    layout()->addWidget(bar);
    const auto command = [&](QAction*& action, const char* name, const QString& text,
                             const QKeySequence& keys, auto work) {
        action = bar->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [work] { guarded(work); });
    };
    command(actImprimir, "actImprimir", QStringLiteral("Imprimir"), QKeySequence::Print,
            [this] { report_.PrintPrepared(this); });
    for (TfrxCustomExport* exportFilter : report_.Exports()) {
        QAction* action = bar->addAction(exportFilter->Description());
        action->setObjectName(QStringLiteral("actExportar") + exportFilter->DefaultExtension());
        connect(action, &QAction::triggered, this, [this, filter = QPointer(exportFilter)] {
            guarded([&] {
                if (filter)
                    report_.Export(*filter, this);
            });
        });
        actExportar.append(action);
    }
    command(actConfigurar, "actConfigurar", QStringLiteral("Configurar página"), {},
            [this] { ExecutePrinterSetup(this); });
    bar->addSeparator();
    command(actPrimera, "actPrimera", QStringLiteral("Primera página"), Qt::CTRL | Qt::Key_Home,
            [this] { SetCurrentPage(0); });
    command(actAnterior, "actAnterior", QStringLiteral("Página anterior"), Qt::Key_PageUp,
            [this] { SetCurrentPage(page_ - 1); });
    edtPagina = new QSpinBox(bar);
    edtPagina->setObjectName(QStringLiteral("edtPagina"));
    edtPagina->setRange(1, std::max(1, PageCount()));
    bar->addWidget(edtPagina);
    connect(edtPagina, &QSpinBox::valueChanged, this,
            [this](int value) { guarded([&] { SetCurrentPage(value - 1); }); });
    command(actSiguiente, "actSiguiente", QStringLiteral("Página siguiente"), Qt::Key_PageDown,
            [this] { SetCurrentPage(page_ + 1); });
    command(actUltima, "actUltima", QStringLiteral("Última página"), Qt::CTRL | Qt::Key_End,
            [this] { SetCurrentPage(PageCount() - 1); });
    bar->addSeparator();
    command(actAlejar, "actAlejar", QStringLiteral("Alejar"), QKeySequence::ZoomOut, [this] {
        const auto smaller = std::find_if(std::rbegin(kZoomSteps), std::rend(kZoomSteps),
                                          [this](double step) { return step < zoom_ - 1e-6; });
        SetZoom(smaller != std::rend(kZoomSteps) ? *smaller : kZoomSteps[0]);
    });
    cmbZoom = new QComboBox(bar);
    cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    for (double step : kZoomSteps)
        cmbZoom->addItem(QStringLiteral("%1 %").arg(std::lround(step * 100)), step);
    cmbZoom->addItem(QStringLiteral("Ancho de página"), kFitWidth);
    cmbZoom->addItem(QStringLiteral("Página completa"), kFitPage);
    bar->addWidget(cmbZoom);
    connect(cmbZoom, &QComboBox::activated, this, [this](int index) {
        guarded([&] {
            const double choice = cmbZoom->itemData(index).toDouble();
            if (choice > 0)
                SetZoom(choice);
            else
                fitZoom(int(choice));
        });
    });
    command(actAcercar, "actAcercar", QStringLiteral("Acercar"), QKeySequence::ZoomIn, [this] {
        const auto larger = std::find_if(std::begin(kZoomSteps), std::end(kZoomSteps),
                                         [this](double step) { return step > zoom_ + 1e-6; });
        SetZoom(larger != std::end(kZoomSteps) ? *larger : std::end(kZoomSteps)[-1]);
    });
    bar->addSeparator();
    edtBuscar = new QLineEdit(bar);
    edtBuscar->setObjectName(QStringLiteral("edtBuscar"));
    edtBuscar->setPlaceholderText(QStringLiteral("Buscar"));
    edtBuscar->setMaximumWidth(180);
    bar->addWidget(edtBuscar);
    command(
        actBuscar, "actBuscar", QStringLiteral("Buscar siguiente"), QKeySequence::FindNext, [this] {
            if (!edtBuscar->text().isEmpty() && !Find(edtBuscar->text()))
                MessageDlg(QStringLiteral("No se encontró el texto \"%1\"").arg(edtBuscar->text()),
                           MsgType::Information, OK);
        });
    connect(edtBuscar, &QLineEdit::returnPressed, actBuscar, &QAction::trigger);
    bar->addSeparator();
    command(actCerrar, "actCerrar", QStringLiteral("Cerrar"), {}, [this] { reject(); });
}

int TfrxPreviewForm::PageCount() const {
    return int(report_.PreparedPages().pages.size());
}

void TfrxPreviewForm::SetCurrentPage(int page) {
    const int clamped = std::clamp(page, 0, std::max(0, PageCount() - 1));
    if (clamped == page_)
        return;
    page_ = clamped;
    showPage();
}

void TfrxPreviewForm::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, kZoomSteps[0], std::end(kZoomSteps)[-1]);
    showPage();
}

void TfrxPreviewForm::fitZoom(int choice) {
    const QSize paper = report_.PreparedPages().paper;
    const QSize room = scroller_->viewport()->size() -
                       QSize(2 * TfrxPreviewPage::kBorder, 2 * TfrxPreviewPage::kBorder);
    const double perUnit = logicalDpiX() / 2540.0;
    const double byWidth = room.width() / (paper.width() * perUnit);
    const double byHeight = room.height() / (paper.height() * perUnit);
    SetZoom(choice == kFitWidth ? byWidth : std::min(byWidth, byHeight));
}

bool TfrxPreviewForm::Find(const QString& text) {
    const QList<TfrxPreparedPage>& pages = report_.PreparedPages().pages;
    if (pages.isEmpty() || text.isEmpty())
        return false;
    int page = foundPage_ < 0 ? page_ : foundPage_;
    int item = foundPage_ < 0 ? -1 : foundItem_;
    // Every item once, from just after the last one found, coming round to it last.
    for (int visited = 0; visited <= int(pages.size()); ++visited) {
        const QList<TfrxDisplayItem>& items = pages[page].items;
        for (int i = item + 1; i < items.size(); ++i) {
            const TfrxTextItem* found = items[i].text();
            if (found && found->text.contains(text, Qt::CaseInsensitive)) {
                foundPage_ = page;
                foundItem_ = i;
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
    foundPage_ = -1;
    foundItem_ = -1;
    return false;
}

void TfrxPreviewForm::showPage() {
    const TfrxPreparedReport& prepared = report_.PreparedPages();
    const int count = PageCount();
    const TfrxPreparedPage* page = count > 0 ? &prepared.pages[page_] : nullptr;
    const QRect mark = foundPage_ == page_ && page ? page->items[foundItem_].rect : QRect();
    pageView_->show(page, prepared.paper, zoom_, mark);
    {
        const QSignalBlocker blocker(edtPagina);
        edtPagina->setValue(page_ + 1);
    }
    if (const int zoomIndex = cmbZoom->findData(zoom_); zoomIndex >= 0)
        cmbZoom->setCurrentIndex(zoomIndex);
    actPrimera->setEnabled(page_ > 0);
    actAnterior->setEnabled(page_ > 0);
    actSiguiente->setEnabled(page_ + 1 < count);
    actUltima->setEnabled(page_ + 1 < count);
    lblPaginas_->setText(QStringLiteral("Página %1 de %2").arg(page_ + 1).arg(count));
}

} // namespace host
