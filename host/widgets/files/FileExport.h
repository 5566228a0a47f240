// What exports started from a window share: the file to write, a progress window with Cancel,
// and writing under a temporary name so that a cancelled or failed export leaves no partial file.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace host {

// The folder that every export suggests, the list's and the reports': the one last exported to,
// or else the user's documents folder (created when missing).
QUENDAL_WIDGETS_EXPORT QString ExportFolder();

// Asks in the save dialog (through the dialog sink) for the file, starting at `suggested`;
// empty when the user gives up. `filter` may offer several kinds separated by ";;", the first
// chosen at the start; `chosenFilter`, when given, receives the one the user chose. The folder of
// the file becomes the next export's.
QUENDAL_WIDGETS_EXPORT QString AskExportFile(QWidget* parent, const QString& caption,
                                             const QString& suggested, const QString& filter,
                                             const QString& suffix,
                                             QString* chosenFilter = nullptr);
// True when `file` does not exist or the user agrees to replace it.
QUENDAL_WIDGETS_EXPORT bool MayReplaceFile(const QString& file);

// Writes `fileName` through `write`, which receives a temporary name beside it; the file is
// moved into place once complete, with the permissions the user's umask gives a new file,
// replacing what was there in one step. When `write` throws
// (EAbort for a cancel), the temporary file is removed and the error goes on; an Exception names
// the user's file, not the temporary one.
QUENDAL_WIDGETS_EXPORT void WriteComplete(const QString& fileName,
                                          const std::function<void(const QString& partial)>& write);

// The progress window of an export over the window that started it (none without one). Its bar
// moves by whole percents, so that a long export does not spend its time redrawing it; Cancel
// stops the export at the next step it reports, with EAbort.
class QUENDAL_WIDGETS_EXPORT ExportProgress {
public:
    ExportProgress(const QString& caption, QWidget* parent);
    ~ExportProgress();
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    void step(int done, int total);

private:
    std::unique_ptr<QProgressDialog> window_;
    int shown_ = -1;
};

} // namespace host
