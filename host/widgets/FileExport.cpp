/*
 * Covers an export from choosing the file name to putting the finished file in place. The caller
 * asks for a name, then whether it may be replaced, and passes a writer callback that fills a
 * temporary file. When the callback returns, a rename puts that file under the chosen name. A
 * progress step that throws EAbort inside the callback leaves by the same way as an error, before
 * the rename.
 */
#include "host/widgets/FileExport.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

QString AskExportFile(QWidget* parent, const QString& caption, const QString& suggested,
                      const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    // MayReplaceFile asks this question, so the dialog must not ask it too.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialogSink().execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool MayReplaceFile(const QString& file) {
    return !QFileInfo::exists(file) ||
           MessageDlg(QStringLiteral("El archivo %1 ya existe.\n¿Desea reemplazarlo?").arg(file),
                      MsgType::Confirmation, Yes | No) == Yes;
}

void WriteComplete(const QString& fileName,
                   const std::function<void(const QString& partial)>& write) {
    const QFileInfo target(fileName);
    // Beside the target, because std::rename cannot move a file between file systems.
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") +
                           target.completeBaseName() + QStringLiteral("-XXXXXX.") +
                           target.suffix());
    if (!partial.open())
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, partial.errorString()));
    // Closes the handle but keeps ownership: a throw from here on still deletes the file.
    partial.close();
    try {
        write(partial.fileName());
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& error) {
        // The user knows the file by its own name, not by the temporary one.
        throw Exception(QString(error.message()).replace(partial.fileName(), fileName));
    }
    // QTemporaryFile creates files private to their owner; this lets the group and others read the
    // result.
    QFile::setPermissions(partial.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(partial.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    partial.setAutoRemove(false);
}

ExportProgress::ExportProgress(const QString& caption, QWidget* parent) {
    if (!parent)
        return;
    window_ =
        std::make_unique<QProgressDialog>(caption, QStringLiteral("Cancelar"), 0, 100, parent);
    window_->setWindowModality(Qt::WindowModal);
    window_->setMinimumDuration(300);
}

ExportProgress::~ExportProgress() = default;

void ExportProgress::step(int done, int total) {
    if (!window_)
        return;
    // The 64-bit product avoids overflow: 30,000,000 of 40,000,000 gives 75, though 3,000,000,000
    // exceeds an int.
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    if (percent != shown_) {
        shown_ = percent;
        window_->setValue(percent);
    }
    // Tested even when the percent has not moved, so a cancel need not wait for the next one.
    if (window_->wasCanceled())
        throw EAbort();
}

} // namespace host
