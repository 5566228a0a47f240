// The modal preview of a prepared report: pages, navigation, zoom, search, outline, thumbnails,
// print, printer set-up, open and save, exports.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QDialog>
#include <QTimer>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace host {

class TfrxReport;
class TfrxPageListModel;
class TfrxPreviewPage;

class QUENDAL_WIDGETS_EXPORT TfrxPreviewForm : public QDialog {
    Q_OBJECT
public:
    // Shows the pages the report has; while it is still being prepared, the rest follows in
    // the background, a piece at a time, and comes into the page count as it is ready.
    explicit TfrxPreviewForm(TfrxReport& report, QWidget* parent = nullptr);
    ~TfrxPreviewForm() override;

    // 0-based.
    int CurrentPage() const { return page_; }
    void SetCurrentPage(int page);
    // The pages ready to show.
    int PageCount() const;
    // 1.0 is 100 %.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    // Goes to the next text that contains `text` (letter case aside), after the last one
    // found, around to the start; false when there is none. Completes the report first.
    bool Find(const QString& text);

    // Shows a report file in place of the pages shown; an Exception when it is no such file.
    void OpenFile(const QString& fileName);

    QAction* actImprimir;
    QAction* actAbrir;
    QAction* actGuardar;
    QAction* actConfigurar;
    QAction* actPrimera;
    QAction* actAnterior;
    QAction* actSiguiente;
    QAction* actUltima;
    QAction* actAcercar;
    QAction* actAlejar;
    QAction* actBuscar;
    QAction* actEsquema;
    QAction* actMiniaturas;
    QAction* actAjustarAncho;
    QAction* actPaginaCompleta;
    QAction* actPantallaCompleta;
    QAction* actCerrar;
    // One command per export of the report, named "actExportar" and the file extension, in
    // the menu of btnExportar; the same straight to the export's file, named
    // "actExportacionRapida" and the extension, in the menu of btnExportacionRapida.
    QList<QAction*> actExportar;
    QList<QAction*> actExportacionRapida;
    QToolButton* btnExportar;
    QToolButton* btnExportacionRapida;
    QToolButton* btnHerramientas;
    QSpinBox* edtPagina;
    QComboBox* cmbZoom;
    QLineEdit* edtBuscar;
    QListView* lstEsquema;
    QListView* lstMiniaturas;
    // The two rows of commands: the report's, and moving about in it.
    QToolBar* barReporte;
    QToolBar* barPaginas;

private:
    void buildCommands();
    void buildPageBars();
    void giveIcons();
    QListView* pageList(TfrxPageListModel* model, const char* name);
    void exportCommands(bool quick);
    void showPage();
    void fitZoom(int choice);
    void prepareMore();
    // Completes the report now, for a command that needs all of it.
    void finishPreparing();
    // Brings the page count, the lists and the page shown up to the report's pages.
    void follow(bool replaced);
    void saveFile();
    void chooseFileToOpen();

    TfrxReport& report_;
    TfrxPreviewPage* pageView_;
    QScrollArea* scroller_;
    QLabel* lblPaginas_;
    TfrxPageListModel* outline_;
    TfrxPageListModel* thumbnails_;
    QTimer preparer_;
    int page_ = 0;
    double zoom_ = 1.0;
    // The last text found: its page and its item on the page.
    int foundPage_ = -1;
    int foundItem_ = -1;
};

} // namespace host
