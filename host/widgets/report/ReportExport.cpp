/*
 * Writes a report to a file on behalf of the export classes. Execute and QuickExecute lead to run,
 * which settles the file name, asks what it has to, and calls the subclass's Write through
 * WriteComplete with a progress callback. A cancel travels as EAbort from that callback up to run,
 * which turns it into false; other exceptions go on to the caller. The PDF export paints pages,
 * while the office base class encodes pictures for its subclasses.
 */
#include "host/widgets/report/ReportExport.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/widgets/files/FileExport.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>

namespace host {

TfrxCustomExport::TfrxCustomExport(QObject* owner) : TComponent(owner) {}

// For the PDF export, a report named Ventas without a fileName gives Ventas.pdf in the export
// folder; with the fileName Mes it gives Mes.pdf.
QString TfrxCustomExport::DefaultFileName(const TfrxPreparedReport& report) const {
    const QString name = report.fileName.isEmpty() ? report.name : report.fileName;
    return QDir(ExportFolder()).filePath(name + u'.' + DefaultExtension());
}

bool TfrxCustomExport::Execute(const TfrxReportSource& report, QWidget* parent) {
    return run(report, parent, ShowDialog);
}

bool TfrxCustomExport::Execute(const TfrxPreparedReport& report, QWidget* parent) {
    return run(TfrxPreparedSource(report), parent, ShowDialog);
}

bool TfrxCustomExport::QuickExecute(const TfrxReportSource& report, QWidget* parent) {
    return run(report, parent, false);
}

bool TfrxCustomExport::QuickExecute(const TfrxPreparedReport& report, QWidget* parent) {
    return run(TfrxPreparedSource(report), parent, false);
}

bool TfrxCustomExport::run(const TfrxReportSource& report, QWidget* parent, bool askFile) {
    QString file = FileName;
    if (file.isEmpty()) {
        file = DefaultFileName(report.Head());
        // Done only for the default name; the folder of a FileName set by the caller is not
        // created here.
        QDir().mkpath(QFileInfo(file).absolutePath());
    }
    if (askFile) {
        file = AskExportFile(parent, Description(), file, FileFilter(), DefaultExtension());
        if (file.isEmpty())
            return false;
    }
    if (OverwritePrompt && !MayReplaceFile(file))
        return false;

    ExportProgress window(Description(), ShowProgress ? parent : nullptr);
    try {
        // Write has to use `partial`: writing to `file` directly would spoil the earlier contents
        // on a cancel.
        WriteComplete(file, [&](const QString& partial) {
            Write(report, partial, [&](int done, int total) {
                // OnProgress comes first, so it also hears the step at which the window raises
                // EAbort.
                if (OnProgress)
                    OnProgress(done, total);
                window.step(done, total);
            });
        });
    } catch (const EAbort&) {
        return false;
    }
    if (parent)
        MessageDlg(QStringLiteral("El reporte se exportó al archivo:\n%1")
                       .arg(QDir::toNativeSeparators(file)),
                   MsgType::Information, OK);
    if (OpenAfterExport)
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    return true;
}

TfrxPDFExport::TfrxPDFExport(QObject* owner) : TfrxCustomExport(owner) {}

QString TfrxPDFExport::Description() const {
    return QStringLiteral("Exportar a PDF");
}
QString TfrxPDFExport::FileFilter() const {
    return QStringLiteral("Documento PDF (*.pdf)");
}
QString TfrxPDFExport::DefaultExtension() const {
    return QStringLiteral("pdf");
}

void TfrxPDFExport::Write(const TfrxReportSource& report, const QString& fileName,
                          const TfrxProgress& progress) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, file.errorString()));
    // Declared between the file and the page writer: destruction runs backwards, so each outlives
    // what writes to it, also when Read throws.
    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("Quendal"));
    writer.setTitle(report.Head().name);
    TfrxPageWriter pages(writer, report.Head(), Quality);
    report.Read([&](const TfrxPreparedPage& page) { pages.Page(page); }, {}, progress);
    // Comes before the check below, so that the last page has been ended when the file's error
    // state is read.
    pages.Finish();
    // The PDF writer does not look at what its writes return: a disk that filled up on the
    // way would leave a short file that looks written.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, file.errorString()));
}

QByteArray TfrxOfficeExport::EncodePicture(const QImage& image) const {
    QImage picture = image;
    // 96 / 0.0254 is about 3779.5, rounded up to 3780.
    constexpr int kDotsPerMetre = 3780; // 96 dots per inch
    picture.setDotsPerMeterX(kDotsPerMetre);
    picture.setDotsPerMeterY(kDotsPerMetre);
    // JPEG has no alpha channel, so transparent parts are flattened onto white; PNG keeps them.
    if (PictureType == TfrxPictureType::Jpeg && picture.hasAlphaChannel()) {
        QImage opaque(picture.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        // The temporary painter ends with this statement, so the image is no longer being painted
        // on when it is changed and copied below.
        QPainter(&opaque).drawImage(0, 0, picture);
        opaque.setDotsPerMeterX(kDotsPerMetre);
        opaque.setDotsPerMeterY(kDotsPerMetre);
        picture = opaque;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, PictureType == TfrxPictureType::Png ? "PNG" : "JPEG");
    return bytes;
}

// Has to match the format EncodePicture wrote, so PictureType must stay the same between the two
// calls.
QString TfrxOfficeExport::PictureExtension() const {
    return PictureType == TfrxPictureType::Png ? QStringLiteral("png") : QStringLiteral("jpeg");
}

} // namespace host
