#include "host/widgets/report/ReportExport.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QUrl>

#include <memory>

namespace host {

TfrxCustomExport::TfrxCustomExport(QObject* owner) : TComponent(owner) {}

bool TfrxCustomExport::Execute(const TfrxPreparedReport& report, QWidget* parent) {
    QString file = FileName;
    if (ShowDialog || file.isEmpty()) {
        QFileDialog dialog(parent, Description(), FileName, FileFilter());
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

    std::unique_ptr<QProgressDialog> window;
    if (ShowProgress && parent) {
        window = std::make_unique<QProgressDialog>(Description(), QString(), 0, 1, parent);
        window->setWindowModality(Qt::WindowModal);
        window->setCancelButton(nullptr);
    }
    Write(report, file, [&](int done, int total) {
        if (window) {
            window->setMaximum(total);
            window->setValue(done);
        }
        if (OnProgress)
            OnProgress(done, total);
    });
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

void TfrxPDFExport::Write(const TfrxPreparedReport& report, const QString& fileName,
                          const TfrxProgress& progress) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, file.errorString()));
    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("Quendal"));
    writer.setTitle(report.name);
    WriteReportPages(writer, report, 0, int(report.pages.size()) - 1, progress);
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
