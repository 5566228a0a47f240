// The exports as the user meets them: the file they start from, the confirmation, Cancel.
#include "ReportFixture.h"
#include "Umask.h"

#include "host/core/Exceptions.h"
#include "host/widgets/report/DocxExport.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/XlsxExport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QWidget>

#include <csignal>
#include <memory>

#include <sys/resource.h>

using namespace host;

namespace {

// While it lives, no file of the process grows past `bytes`: a write beyond fails, as on a
// full disk, instead of the process being killed.
class FileSizeLimit {
public:
    // The previous handler is kept for the destructor. With the signal ignored, a write past the
    // limit returns an error the export can report.
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Only the soft limit is lowered. The hard one stays as it was, since an unprivileged
        // process could not raise it again afterwards.
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back first: with the handler restored earlier, a large write in between
        // could still raise the signal.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    // A copy would restore the limit and the handler a second time, possibly while another limit
    // is in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*handler_)(int);
};

// A whole file of the export's format.
bool complete(const TfrxCustomExport& filter, const QString& fileName) {
    // A PDF ends with its %%EOF marker, so one cut short lacks it; the other two formats are zip
    // packages. A file that cannot be read counts as incomplete, because contentsOf then returns
    // no bytes.
    if (filter.DefaultExtension() == QLatin1String("pdf"))
        return contentsOf(fileName).trimmed().endsWith("%%EOF");
    return !readZip(fileName).isEmpty();
}

// The three exports over a report of three pages.
class Exporting : public ReportFixture {
protected:
    // The report is prepared once here and the tests hand its pages to each filter. GoogleTest
    // builds a new fixture for every test, so a FileName or ShowDialog set in one does not reach
    // the next.
    void SetUp() override {
        addNumberedApplicants(120);
        prepare();
        filters.push_back(std::make_unique<TfrxPDFExport>());
        filters.push_back(std::make_unique<TfrxXLSXExport>());
        filters.push_back(std::make_unique<TfrxDOCXExport>());
        for (const auto& filter : filters)
            filter->OverwritePrompt = false;
    }
    QStringList documentsFolder() const {
        // Hidden files are listed so that a leftover temporary file shows up, and subfolders are
        // not. Sorting by name makes the result independent of the order of writing.
        return QDir(path("Documents"))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::vector<std::unique_ptr<TfrxCustomExport>> filters;
    // Parent of the progress window, which the cancelling test looks for among its children.
    QWidget window;
};

TEST_F(Exporting, TheSaveDialogStartsAtTheReportsNameInTheDocumentsFolderAndTheFileIsConfirmed) {
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter->DefaultExtension().toStdString());
        const QString expected = documents("Tallas de Postulantes." + filter->DefaultExtension());
        sink.messages.clear();
        QString offered;
        sink.onModal = [&](QDialog& dialog) {
            offered = dynamic_cast<QFileDialog&>(dialog).selectedFiles().value(0);
            // Accepts the dialog with the file it proposes, without choosing another.
            return int(QDialog::Accepted);
        };
        ASSERT_TRUE(filter->Execute(report.PreparedPages(), &window));
        EXPECT_EQ(offered, expected);
        EXPECT_TRUE(complete(*filter, expected));
        EXPECT_EQ(sink.messages, QStringList{"El reporte se exportó al archivo:\n" +
                                             QDir::toNativeSeparators(expected)});
    }
    // In name order, although the PDF was written first. Nothing else may remain beside the three
    // files.
    EXPECT_EQ(documentsFolder(),
              (QStringList{"Tallas de Postulantes.docx", "Tallas de Postulantes.pdf",
                           "Tallas de Postulantes.xlsx"}));
}

TEST_F(Exporting, AQuickExportWritesTheDefaultFileWithoutTheSaveDialog) {
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter->DefaultExtension().toStdString());
        sink.messages.clear();
        ASSERT_TRUE(filter->QuickExecute(report.PreparedPages(), &window));
        const QString written = documents("Tallas de Postulantes." + filter->DefaultExtension());
        EXPECT_TRUE(complete(*filter, written));
        EXPECT_EQ(sink.messages.size(), 1);
        EXPECT_TRUE(sink.messages.value(0).endsWith(written));
    }
    // Covers all three filters, since the list is not cleared between them.
    EXPECT_TRUE(sink.dialogs.isEmpty());
}

TEST_F(Exporting, AnExportGetsThePermissionsOfANewFile) {
    // Made before any test mask is in force, so the folder itself keeps its ordinary permissions.
    QDir().mkpath(path("Documents"));
    for (const auto& filter : filters) {
        for (const auto& [mask, permissions] : kUmasks) {
            SCOPED_TRACE(filter->DefaultExtension().toStdString() + " under umask 0" +
                         QString::number(mask, 8).toStdString());
            filter->FileName = documents("permisos." + filter->DefaultExtension());
            filter->ShowDialog = false;
            {
                // The mask covers the export alone and is lifted at the end of this block, before
                // the file is examined.
                const ScopedUmask under(mask);
                ASSERT_TRUE(filter->Execute(report.PreparedPages()));
            }
            EXPECT_EQ(permissionsOf(filter->FileName), QString::fromLatin1(permissions));
            // The next mask has to meet a new file, not one that already carries permissions.
            QFile::remove(filter->FileName);
        }
    }
}

TEST_F(Exporting, ACancelledExportLeavesNoPartialFileAndKeepsTheOldOne) {
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter->DefaultExtension().toStdString());
        const QString kept = documents("anterior." + filter->DefaultExtension());
        const QString fresh = documents("nuevo." + filter->DefaultExtension());
        QDir().mkpath(path("Documents"));
        {
            // The block closes the file, so its contents are on disk before the export starts.
            QFile old(kept);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("anterior");
        }
        sink.messages.clear();
        filter->ShowDialog = false;
        int steps = 0;
        filter->OnProgress = [&](int done, int total) {
            ++steps;
            // Cancels from the halfway point on: of 3 steps, the first gives 2 < 3 and goes on,
            // the second gives 4 >= 3 and cancels.
            if (done * 2 >= total)
                window.findChild<QProgressDialog*>()->cancel();
        };
        // The same cancellation over an existing file and over a name not yet in use.
        for (const QString& target : {kept, fresh}) {
            filter->FileName = target;
            steps = 0;
            EXPECT_FALSE(filter->Execute(report.PreparedPages(), &window));
            // More than one step shows that the export was already under way when it was
            // cancelled.
            EXPECT_GT(steps, 1);
        }
        EXPECT_EQ(contentsOf(kept), "anterior");
        EXPECT_FALSE(QFile::exists(fresh));
        EXPECT_EQ(documentsFolder(), QStringList{"anterior." + filter->DefaultExtension()});
        EXPECT_TRUE(sink.messages.isEmpty());
        // Removed so that the next format's listing contains only its own file.
        QFile::remove(kept);
    }
}

TEST_F(Exporting, AFailedExportNamesTheUsersFileAndLeavesNothingBehind) {
    QDir().mkpath(path("Documents/lleno"));
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter->DefaultExtension().toStdString());
        // A directory where the file should go: everything but the last step succeeds.
        filter->FileName = path("Documents/lleno");
        filter->ShowDialog = false;
        try {
            filter->Execute(report.PreparedPages(), &window);
            // Reached only if the export did not throw, which is itself a failure.
            ADD_FAILURE() << "written";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.message().contains(filter->FileName))
                << error.message().toStdString();
            // XXXXXX is the placeholder in Qt's temporary file templates; seeing it would mean the
            // message named the temporary file and not the one the user chose.
            EXPECT_FALSE(error.message().contains("XXXXXX"));
        }
        // The lleno folder does not count here, because documentsFolder lists files only.
        EXPECT_TRUE(documentsFolder().isEmpty()) << documentsFolder().join(' ').toStdString();
    }
}

TEST_F(Exporting, AFileTheDiskCannotHoldIsAFailureAndNotAShortFile) {
    QDir().mkpath(path("Documents"));
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter->DefaultExtension().toStdString());
        filter->FileName = documents("corto." + filter->DefaultExtension());
        filter->ShowDialog = false;
        // Room for a part of every export, its temporary files included, but not the whole.
        const FileSizeLimit full(8 * 1024);
        try {
            filter->Execute(report.PreparedPages());
            ADD_FAILURE() << "written: " << contentsOf(filter->FileName).size() << " bytes";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.message().contains(filter->FileName))
                << error.message().toStdString();
        }
        // Neither a truncated export nor a temporary file may stay behind.
        EXPECT_TRUE(documentsFolder().isEmpty()) << documentsFolder().join(' ').toStdString();
    }
}

} // namespace
