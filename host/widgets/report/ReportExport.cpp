#include "host/widgets/report/ReportExport.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

namespace {

// The progress window of an export started from a window. Its bar moves by whole percents, so
// that a long export does not spend its time redrawing it; Cancel stops the export at the next
// step it reports.
class ProgressWindow {
public:
    ProgressWindow(const QString& caption, QWidget* parent) {
        if (!parent)
            return;
        window_ =
            std::make_unique<QProgressDialog>(caption, QStringLiteral("Cancelar"), 0, 100, parent);
        window_->setWindowModality(Qt::WindowModal);
        window_->setMinimumDuration(300);
    }

    void step(int done, int total) {
        if (!window_)
            return;
        const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
        if (percent != shown_) {
            shown_ = percent;
            window_->setValue(percent);
        }
        if (window_->wasCanceled())
            throw EAbort();
    }

private:
    std::unique_ptr<QProgressDialog> window_;
    int shown_ = -1;
};

} // namespace

TfrxCustomExport::TfrxCustomExport(QObject* owner) : TComponent(owner) {}

QString TfrxCustomExport::DefaultFileName(const TfrxPreparedReport& report) const {
    const QString name = report.fileName.isEmpty() ? report.name : report.fileName;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(name + u'.' + DefaultExtension());
}

bool TfrxCustomExport::Execute(const TfrxPreparedReport& report, QWidget* parent) {
    return run(report, parent, ShowDialog);
}

bool TfrxCustomExport::QuickExecute(const TfrxPreparedReport& report, QWidget* parent) {
    return run(report, parent, false);
}

bool TfrxCustomExport::run(const TfrxPreparedReport& report, QWidget* parent, bool askFile) {
    QString file = FileName;
    if (file.isEmpty()) {
        file = DefaultFileName(report);
        QDir().mkpath(QFileInfo(file).absolutePath());
    }
    if (askFile) {
        QFileDialog dialog(parent, Description(), file, FileFilter());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(DefaultExtension());
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialogSink().execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        file = dialog.selectedFiles().constFirst();
    }
    if (OverwritePrompt && QFileInfo::exists(file) &&
        MessageDlg(QStringLiteral("El archivo %1 ya existe.\n¿Desea reemplazarlo?").arg(file),
                   MsgType::Confirmation, Yes | No) != Yes)
        return false;

    ProgressWindow window(Description(), ShowProgress ? parent : nullptr);
    try {
        writeComplete(report, file, [&](int done, int total) {
            if (OnProgress)
                OnProgress(done, total);
            window.step(done, total);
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

// Writes under a temporary name beside the file and moves it into place once it is complete,
// replacing what was there in one step.
void TfrxCustomExport::writeComplete(const TfrxPreparedReport& report, const QString& fileName,
                                     const TfrxProgress& progress) {
    const QFileInfo target(fileName);
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") +
                           target.completeBaseName() + QStringLiteral("-XXXXXX.") +
                           target.suffix());
    if (!partial.open())
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, partial.errorString()));
    partial.close();
    try {
        Write(report, partial.fileName(), progress);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& error) {
        // The user knows the file by its own name, not by the temporary one.
        throw Exception(QString(error.message()).replace(partial.fileName(), fileName));
    }
    QFile::setPermissions(partial.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(partial.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    partial.setAutoRemove(false);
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

void TfrxPDFExport::Write(const TfrxPreparedReport& report, const QString& fileName,
                          const TfrxProgress& progress) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, file.errorString()));
    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("Quendal"));
    writer.setTitle(report.name);
    WriteReportPages(writer, report, 0, int(report.pages.size()) - 1, progress, Quality);
}

QByteArray TfrxOfficeExport::EncodePicture(const QImage& image) const {
    QImage picture = image;
    constexpr int kDotsPerMetre = 3780; // 96 dots per inch
    picture.setDotsPerMeterX(kDotsPerMetre);
    picture.setDotsPerMeterY(kDotsPerMetre);
    if (PictureType == TfrxPictureType::Jpeg && picture.hasAlphaChannel()) {
        QImage opaque(picture.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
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

QString TfrxOfficeExport::PictureExtension() const {
    return PictureType == TfrxPictureType::Png ? QStringLiteral("png") : QStringLiteral("jpeg");
}

} // namespace host
