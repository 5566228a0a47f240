// The modal preview of a prepared report: pages, navigation, zoom, search, print and exports.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

namespace host {

class TfrxReport;
class TfrxPreviewPage;

class QUENDAL_WIDGETS_EXPORT TfrxPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrxPreviewForm(TfrxReport& report, QWidget* parent = nullptr);
    ~TfrxPreviewForm() override;

    // 0-based.
    int CurrentPage() const { return page_; }
    void SetCurrentPage(int page);
    int PageCount() const;
    // 1.0 is 100 %.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    // Goes to the next text that contains `text` (letter case aside), after the last one
    // found, around to the start; false when there is none.
    bool Find(const QString& text);

    QAction* actImprimir;
    QAction* actConfigurar;
    QAction* actPrimera;
    QAction* actAnterior;
    QAction* actSiguiente;
    QAction* actUltima;
    QAction* actAcercar;
    QAction* actAlejar;
    QAction* actBuscar;
    QAction* actCerrar;
    // One command per export of the report, named "actExportar" and the file extension.
    QList<QAction*> actExportar;
    QSpinBox* edtPagina;
    QComboBox* cmbZoom;
    QLineEdit* edtBuscar;

private:
    void buildToolBar();
    void showPage();
    void fitZoom(int choice);

    TfrxReport& report_;
    TfrxPreviewPage* pageView_;
    QScrollArea* scroller_;
    QLabel* lblPaginas_;
    int page_ = 0;
    double zoom_ = 1.0;
    // The last text found: its page and its item on the page.
    int foundPage_ = -1;
    int foundItem_ = -1;
};

} // namespace host
