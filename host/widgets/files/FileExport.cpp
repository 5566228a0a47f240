/*
 * Takes an export from choosing its destination to the finished file. AskExportFile switches off
 * the dialog's own overwrite question, so callers need MayReplaceFile before WriteComplete, which
 * replaces without asking. A cancel noticed in ExportProgress::step unwinds as EAbort through the
 * writer and WriteComplete, whose temporary file then deletes itself. The last folder used is
 * remembered for the life of the process.
 */
#include "host/widgets/files/FileExport.h"

#include "host/core/Dialogs.h"
#include "host/core/Exceptions.h"
#include "host/widgets/files/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace host {
namespace {

// The permissions of a new file of the user's: read and write for everyone, less what the
// umask takes away. The umask is read from the process's status, since umask() tells it only
// by changing it for every thread at once. Empty when it cannot be read.
std::optional<mode_t> newFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Umask:"))
            continue;
        bool valid = false;
        // The field is octal: "0022" clears the write bits of group and others, so 0666 becomes
        // 0644.
        const uint mask = line.mid(6).trimmed().toUInt(&valid, 8);
        if (valid)
            return mode_t(0666 & ~mask);
    }
    return std::nullopt;
}

} // namespace

namespace {

QString& lastExportFolder() {
    static QString folder;
    return folder;
}

} // namespace

QString ExportFolder() {
    const QString& last = lastExportFolder();
    // The remembered folder may have been removed or unmounted since the last export.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    return documents;
}

QString AskExportFile(QWidget* parent, const QString& caption, const QString& suggested,
                      const QString& filter, const QString& suffix, QString* chosenFilter) {
    QFileDialog dialog(parent, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    ShowNamesOnly(dialog);
    if (dialogSink().execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().constFirst();
    // Remembered as soon as the dialog is accepted, even if the export is then refused or fails.
    lastExportFolder() = QFileInfo(file).absolutePath();
    if (chosenFilter)
        *chosenFilter = dialog.selectedNameFilter();
    return file;
}

bool MayReplaceFile(const QString& file) {
    return !QFileInfo::exists(file) ||
           MessageDlg(QStringLiteral("El archivo %1 ya existe.\n¿Desea reemplazarlo?").arg(file),
                      MsgType::Confirmation, Yes | No) == Yes;
}

void WriteComplete(const QString& fileName,
                   const std::function<void(const QString& partial)>& write) {
    const QFileInfo target(fileName);
    // Placed in the target's own folder because a rename cannot cross file systems; "lista.xlsx"
    // is written as something like ".lista-Ab12Cd.xlsx".
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") +
                           target.completeBaseName() + QStringLiteral("-XXXXXX.") +
                           target.suffix());
    if (!partial.open())
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, partial.errorString()));
    // Closing keeps the file and its name, so the writer can open it by path.
    partial.close();
    try {
        write(partial.fileName());
    } catch (const EAbort&) {
        // Passed on untouched, since the handler below would turn a cancel into an ordinary error.
        throw;
    } catch (const Exception& error) {
        // The user knows the file by its own name, not by the temporary one.
        throw Exception(QString(error.message()).replace(partial.fileName(), fileName));
    }
    // The temporary file is the owner's alone; the export gets what any new file would.
    if (const std::optional<mode_t> mode = newFileMode())
        ::chmod(QFile::encodeName(partial.fileName()).constData(), *mode);
    // std::rename replaces an existing target, which QFile::rename refuses to do. The permissions
    // are set beforehand, so the file never appears under its final name with the temporary ones.
    if (std::rename(QFile::encodeName(partial.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    // Left until the rename has succeeded, so that any earlier throw still deletes the temporary
    // file.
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

// Defined here because destroying the window needs the complete QProgressDialog type, which the
// header only declares.
ExportProgress::~ExportProgress() = default;

void ExportProgress::step(int done, int total) {
    if (!window_)
        return;
    // The 64-bit product avoids overflow once done passes about 21 million; a total of zero counts
    // as finished.
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    if (percent != shown_) {
        shown_ = percent;
        // For a modal dialog setValue also processes events, which is how a click on Cancel gets
        // through; other handlers may therefore run during a step.
        window_->setValue(percent);
    }
    if (window_->wasCanceled())
        throw EAbort();
}

} // namespace host
