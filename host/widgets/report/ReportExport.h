// The report exports: a file written from a prepared report; the PDF export.
#pragma once

#include "host/core/Component.h"
#include "host/widgets/quendal_widgets_export.h"
#include "host/widgets/report/PreparedReport.h"
#include "host/widgets/report/ReportPainter.h"

#include <QByteArray>
#include <QString>

class QWidget;

namespace host {

class QUENDAL_WIDGETS_EXPORT TfrxCustomExport : public TComponent {
    Q_OBJECT
public:
    explicit TfrxCustomExport(QObject* owner = nullptr);

    // The file to write; asked for when ShowDialog is on or the name is empty.
    QString FileName;
    bool ShowDialog = true;
    // Asks before replacing a file that exists.
    bool OverwritePrompt = true;
    // Shows a progress window over the window that started the export.
    bool ShowProgress = true;
    // Opens the file with its application once it is written.
    bool OpenAfterExport = false;
    TfrxProgress OnProgress;

    // The command's caption ("Exportar a PDF"), the file dialog's filter and the extension.
    virtual QString Description() const = 0;
    virtual QString FileFilter() const = 0;
    virtual QString DefaultExtension() const = 0;

    // Asks for the file where it has to (the dialogs go through the dialog sink) and writes
    // it; false when the user gave up. A file that cannot be written raises Exception.
    bool Execute(const TfrxPreparedReport& report, QWidget* parent = nullptr);

protected:
    virtual void Write(const TfrxPreparedReport& report, const QString& fileName,
                       const TfrxProgress& progress) = 0;
};

class QUENDAL_WIDGETS_EXPORT TfrxPDFExport : public TfrxCustomExport {
    Q_OBJECT
public:
    explicit TfrxPDFExport(QObject* owner = nullptr);

    QString Description() const override;
    QString FileFilter() const override;
    QString DefaultExtension() const override;

protected:
    void Write(const TfrxPreparedReport& report, const QString& fileName,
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
