// The report exports: a file written from a prepared report; the PDF export.
#pragma once

#include "host/core/Component.h"
#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/PreparedReport.h"
#include "host/widgets/report/ReportSource.h"

#include <QByteArray>
#include <QString>

class QWidget;

namespace host {

class QUENDAL_WIDGETS_EXPORT TfrxCustomExport : public TComponent {
    Q_OBJECT
public:
    explicit TfrxCustomExport(QObject* owner = nullptr);

    // The file to write; empty: the report's file name with the extension, in the user's
    // documents folder.
    QString FileName;
    // Asks for the file in the save dialog, starting from the one above.
    bool ShowDialog = true;
    // Asks before replacing a file that exists.
    bool OverwritePrompt = true;
    // Shows a progress window with Cancel over the window that started the export.
    bool ShowProgress = true;
    // Opens the file with its application once it is written.
    bool OpenAfterExport = false;
    TfrxProgress OnProgress;

    // The command's caption ("Exportar a PDF"), the file dialog's filter and the extension.
    virtual QString Description() const = 0;
    virtual QString FileFilter() const = 0;
    virtual QString DefaultExtension() const = 0;

    // The file that the export writes when nobody chooses another.
    QString DefaultFileName(const TfrxPreparedReport& report) const;

    // Asks for the file where it has to (the dialogs go through the dialog sink) and writes
    // it; false when the user gave up or cancelled. An export started from a window (`parent`)
    // shows its progress there and confirms the file it wrote. The file appears only once it
    // is complete: a cancelled or failed export leaves what was there before. A file that
    // cannot be written raises Exception.
    bool Execute(const TfrxReportSource& report, QWidget* parent = nullptr);
    bool Execute(const TfrxPreparedReport& report, QWidget* parent = nullptr);
    // The same without the save dialog, whatever ShowDialog says.
    bool QuickExecute(const TfrxReportSource& report, QWidget* parent = nullptr);
    bool QuickExecute(const TfrxPreparedReport& report, QWidget* parent = nullptr);

protected:
    // Writes the whole file at `fileName`; `progress` may raise EAbort to stop it.
    virtual void Write(const TfrxReportSource& report, const QString& fileName,
                       const TfrxProgress& progress) = 0;

private:
    bool run(const TfrxReportSource& report, QWidget* parent, bool askFile);
};

class QUENDAL_WIDGETS_EXPORT TfrxPDFExport : public TfrxCustomExport {
    Q_OBJECT
public:
    explicit TfrxPDFExport(QObject* owner = nullptr);

    // The JPEG quality (1 to 100) whose look the pictures take; 100 keeps them as they are.
    int Quality = 95;

    QString Description() const override;
    QString FileFilter() const override;
    QString DefaultExtension() const override;

protected:
    void Write(const TfrxReportSource& report, const QString& fileName,
               const TfrxProgress& progress) override;
};

enum class TfrxPictureType { Png, Jpeg };

// An export to an office document, which carries the report's pictures as image files.
class QUENDAL_WIDGETS_EXPORT TfrxOfficeExport : public TfrxCustomExport {
    Q_OBJECT
public:
    using TfrxCustomExport::TfrxCustomExport;

    TfrxPictureType PictureType = TfrxPictureType::Png;

protected:
    // The picture as a file of PictureType, at 96 dots per inch.
    QByteArray EncodePicture(const QImage& image) const;
    QString PictureExtension() const;
};

} // namespace host
