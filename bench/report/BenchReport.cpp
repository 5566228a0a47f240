// The module's report from client datasets: PDF of 10,000 rows against a program drawing the
// same pages with QPdfWriter, XLSX of 100,000 rows against libxlsxwriter writing the same cells,
// DOCX of 100,000 rows, the memory every export takes as the rows grow, and the time the
// preview takes to show its first page. Arguments choose some of them: pdf xlsx docx memory
// preview.
#include "Measure.h"
#include "Memory.h"
#include "PlainPdf.h"
#include "PlainXlsx.h"
#include "ReportData.h"

#include "host/core/Dialogs.h"
#include "host/core/FormatSettings.h"
#include "host/widgets/report/DocxExport.h"
#include "host/widgets/report/PreviewForm.h"
#include "host/widgets/report/Report.h"
#include "host/widgets/report/ReportDataSet.h"
#include "host/widgets/report/ReportEngine.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/XlsxExport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <zip.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

const QString kUser = QStringLiteral("bench");

// Refuses every dialog but the confirmation of an export written over a window: the benchmark
// runs the exports without asking anything.
class SilentSink : public host::DialogSink {
public:
    int messageBox(const QString& text, host::MsgType type, int) override {
        if (type == host::MsgType::Information && text.startsWith(u"El reporte se exportó"))
            return host::OK;
        throw std::runtime_error("unexpected message: " + text.toStdString());
    }
    int execModal(QObject& dialog) override {
        if (onModal)
            return onModal(dialog);
        return 0;
    }
    std::function<int(QObject&)> onModal;
};

// The module's report over a company and `rows` assignments held in client datasets.
class BenchReport {
public:
    explicit BenchReport(const std::vector<bench::ReportRow>& rows) {
        bench::fillCompany(companies_, bench::makeCompany());
        bench::fillAssignments(assignments_, rows);
        company_.SetUserName(QStringLiteral("QryGnEmpre"));
        company_.SetDataSet(&companies_);
        records_.SetUserName(QStringLiteral("QryRlEmtal"));
        records_.SetDataSet(&assignments_);
        report.LoadFromFile(QStringLiteral(RLEMTAL_REPORT));
        report.AddDataSet(&company_);
        report.AddDataSet(&records_);
        report.OnGetValue = [](const QString& name, QVariant& value) {
            if (name == QLatin1String("gStCodUsua"))
                value = kUser;
            if (name == QLatin1String("gStNomProg"))
                value = QStringLiteral("QRlEmtal");
        };
    }

    // Exports straight from the datasets, as the window's commands do without a preview.
    void exportTo(host::TfrxCustomExport& filter, const QString& fileName) {
        filter.FileName = fileName;
        filter.ShowDialog = false;
        filter.OverwritePrompt = false;
        report.SetDefinition(report.Definition()); // nothing prepared: from the data
        if (!report.Export(filter))
            throw std::runtime_error("the export did not run");
    }

    // Exports the pages prepared before, as the preview's commands do: over the preview's
    // window, which shows the progress.
    void exportPrepared(host::TfrxCustomExport& filter, const QString& fileName) {
        filter.FileName = fileName;
        filter.ShowDialog = false;
        filter.OverwritePrompt = false;
        if (!report.Prepared())
            throw std::runtime_error("nothing prepared");
        preview_.show();
        if (!report.Export(filter, &preview_))
            throw std::runtime_error("the export did not run");
    }

    host::TfrxReport report;

private:
    QWidget preview_;
    host::SClientDataSet companies_;
    host::SClientDataSet assignments_;
    host::TfrxDBDataset company_;
    host::TfrxDBDataset records_;
};

QByteArray contentsOf(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int pdfPages(const QString& fileName) {
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page[^s])"));
    int count = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(contentsOf(fileName))); it.hasNext();
         it.next())
        ++count;
    return count;
}

// The values of a workbook's cells in order, leaving out the clock.
QStringList sheetValues(const QString& fileName) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
    if (!archive)
        throw std::runtime_error("not a workbook: " + fileName.toStdString());
    zip_stat_t stat;
    zip_stat(archive, "xl/worksheets/sheet1.xml", 0, &stat);
    QByteArray xml(qsizetype(stat.size), Qt::Uninitialized);
    zip_file_t* sheet = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
    zip_fread(sheet, xml.data(), stat.size);
    zip_fclose(sheet);
    zip_close(archive);
    static const QRegularExpression value(QStringLiteral("<(?:t|v)[^>]*>([^<]*)</"));
    QStringList values;
    for (auto it = value.globalMatch(QString::fromUtf8(xml)); it.hasNext();) {
        const QString text = it.next().captured(1);
        if (!text.startsWith(QLatin1String("Hora: ")))
            values << text;
    }
    return values;
}

double megabytes(qint64 bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

// The resident memory an export takes above what the process held before it.
qint64 exportMemory(BenchReport& bench, host::TfrxCustomExport& filter, const QString& fileName) {
    const qint64 before = bench::memoryNow().residentBytes;
    if (!bench::resetResidentPeak())
        return -1;
    bench.exportTo(filter, fileName);
    return bench::residentPeakBytes() - before;
}

// Ours exporting from the datasets against the baseline's program.
template <class Plain>
bench::Timing exportTiming(int repetitions, BenchReport& ours, host::TfrxCustomExport& filter,
                           const QString& fileName, Plain plain) {
    return bench::compare(
        repetitions, [&] { return bench::elapsedMs([&] { ours.exportTo(filter, fileName); }); },
        [&] { return bench::elapsedMs(plain); });
}

// What both sides of an export benchmark print and where they write it.
struct Contest {
    const std::vector<bench::ReportRow>& rows;
    bench::ReportCompany company;
    QString oursFile;
    QString plainFile;
};

Contest contest(const std::vector<bench::ReportRow>& rows, const QTemporaryDir& dir,
                const char* extension) {
    const QString suffix = QString::fromLatin1(extension);
    return {rows, bench::makeCompany(), dir.filePath("ours." + suffix),
            dir.filePath("plain." + suffix)};
}

void pdfBenchmark(BenchReport& ours, const Contest& contest) {
    const auto& [rows, company, oursFile, plainFile] = contest;
    host::TfrxPDFExport pdf;
    int plainPages = 0;
    const bench::Timing timing = exportTiming(5, ours, pdf, oursFile, [&] {
        plainPages = bench::writePlainPdf(plainFile, company, rows, kUser);
    });
    const int oursPages = pdfPages(oursFile);
    if (oursPages != plainPages || oursPages != pdfPages(plainFile))
        throw std::runtime_error("RESULTS DIFFER: ours has " + std::to_string(oursPages) +
                                 " pages, the baseline " + std::to_string(plainPages));
    bench::report("PDF of 10000 rows (" + std::to_string(oursPages) + " pages)", "QPdfWriter",
                  timing, 1.3);
    const double oursSize = double(QFileInfo(oursFile).size());
    const double plainSize = double(QFileInfo(plainFile).size());
    const double ratio = oursSize / plainSize;
    std::printf("PDF file size: ours %.0f KiB, QPdfWriter %.0f KiB, ratio %.2f (goal <= 1.2)%s\n",
                oursSize / 1024, plainSize / 1024, ratio, ratio <= 1.2 ? "" : " GOAL MISSED");
}

void xlsxBenchmark(BenchReport& ours, const Contest& contest) {
    const auto& [rows, company, oursFile, plainFile] = contest;
    host::TfrxXLSXExport xlsx;
    const bench::Timing timing = exportTiming(
        3, ours, xlsx, oursFile, [&] { bench::writePlainXlsx(plainFile, company, rows, kUser); });
    const QStringList oursValues = sheetValues(oursFile);
    const QStringList plainValues = sheetValues(plainFile);
    if (oursValues != plainValues) {
        qsizetype at = 0;
        while (at < oursValues.size() && at < plainValues.size() &&
               oursValues[at] == plainValues[at])
            ++at;
        throw std::runtime_error("RESULTS DIFFER: the workbooks' cell " + std::to_string(at) +
                                 " is '" + oursValues.value(at).toStdString() + "' and '" +
                                 plainValues.value(at).toStdString() + "'");
    }
    bench::report("XLSX of 100000 rows", "libxlsxwriter", timing, 1.5);

    ours.report.PrepareReport();
    const bench::Timing prepared = bench::compare(
        3, [&] { return bench::elapsedMs([&] { ours.exportPrepared(xlsx, oursFile); }); },
        [&] {
            return bench::elapsedMs(
                [&] { bench::writePlainXlsx(plainFile, company, rows, kUser); });
        });
    if (sheetValues(oursFile) != plainValues)
        throw std::runtime_error("RESULTS DIFFER: the workbook from the prepared report");
    bench::report("XLSX of 100000 rows from the prepared report", "libxlsxwriter", prepared, 1.5);
}

void docxBenchmark(BenchReport& ours, const QTemporaryDir& dir) {
    host::TfrxDOCXExport docx;
    const QString file = dir.filePath(QStringLiteral("ours.docx"));
    std::vector<double> samples;
    for (int i = 0; i < 3; ++i)
        samples.push_back(bench::elapsedMs([&] { ours.exportTo(docx, file); }));
    std::printf("DOCX of 100000 rows: ours %.1f ms, %.0f KiB (measured, no baseline)\n",
                bench::median(samples), double(QFileInfo(file).size()) / 1024);
}

// Each export from the datasets at 10,000 and at 100,000 rows: what it holds must not grow
// with the rows (a tenth more allowed, and a few MiB of caches).
void memoryBenchmark(BenchReport& small, BenchReport& large, const QTemporaryDir& dir) {
    host::TfrxPDFExport pdf;
    host::TfrxXLSXExport xlsx;
    host::TfrxDOCXExport docx;
    for (host::TfrxCustomExport* filter :
         {static_cast<host::TfrxCustomExport*>(&pdf), static_cast<host::TfrxCustomExport*>(&xlsx),
          static_cast<host::TfrxCustomExport*>(&docx)}) {
        const QString file = dir.filePath(QStringLiteral("memory.") + filter->DefaultExtension());
        exportMemory(small, *filter, file); // warm-up: fonts, libraries, caches
        const qint64 tenThousand = exportMemory(small, *filter, file);
        const qint64 hundredThousand = exportMemory(large, *filter, file);
        if (tenThousand < 0) {
            std::printf("memory: the kernel does not let the peak be reset\n");
            return;
        }
        const bool flat = hundredThousand <= tenThousand * 11 / 10 + 4 * 1024 * 1024;
        std::printf("%s memory: %.1f MiB at 10000 rows, %.1f MiB at 100000 rows (goal: flat)%s\n",
                    qPrintable(filter->DefaultExtension().toUpper()), megabytes(tenThousand),
                    megabytes(hundredThousand), flat ? "" : " GOAL MISSED");
    }
}

// The first page of 100,000 rows: made ready, against laying out a report of one page; and
// shown in the preview window, against showing that one-page report there.
void previewBenchmark(BenchReport& large, BenchReport& onePage) {
    const bench::Timing ready = bench::compare(
        5,
        [&] {
            const double ms = bench::elapsedMs([&] { large.report.StartPreparing(1); });
            large.report.CancelPreparing();
            return ms;
        },
        [&] { return bench::elapsedMs([&] { onePage.report.PrepareReport(); }); });
    if (onePage.report.PreparedPages().pages.size() != 1)
        throw std::runtime_error("the baseline's report is not one page");
    bench::report("first page of 100000 rows ready", "laying out one page", ready, 2.0);

    auto& sink = static_cast<SilentSink&>(host::dialogSink());
    int shownPages = 0;
    sink.onModal = [&](QObject& dialog) {
        auto& preview = dynamic_cast<host::TfrxPreviewForm&>(dialog);
        preview.grab(); // the first page painted
        shownPages = preview.PageCount();
        return 0;
    };
    const bench::Timing shown = bench::compare(
        5, [&] { return bench::elapsedMs([&] { large.report.ShowReport(); }); },
        [&] { return bench::elapsedMs([&] { onePage.report.ShowReport(); }); });
    sink.onModal = {};
    if (shownPages != 1)
        throw std::runtime_error("RESULTS DIFFER: the preview did not show one page first");
    bench::report("preview showing the first page of 100000 rows", "of a one-page report", shown,
                  2.0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SilentSink sink;
    host::setDialogSink(&sink);
    host::SetShortDateFormat(QString());
    try {
        QTemporaryDir dir;
        const std::vector<bench::ReportRow> tenThousand = bench::makeRows(10'000);
        const std::vector<bench::ReportRow> hundredThousand = bench::makeRows(100'000);
        BenchReport small(tenThousand);
        BenchReport large(hundredThousand);
        BenchReport onePage(bench::makeRows(40)); // the rows and the count fill one page
        // The benchmarks named on the command line, or all of them.
        const QStringList chosen = app.arguments().mid(1);
        const auto wanted = [&](const char* name) {
            return chosen.isEmpty() || chosen.contains(QLatin1String(name));
        };
        if (wanted("pdf"))
            pdfBenchmark(small, contest(tenThousand, dir, "pdf"));
        if (wanted("xlsx"))
            xlsxBenchmark(large, contest(hundredThousand, dir, "xlsx"));
        if (wanted("docx"))
            docxBenchmark(large, dir);
        if (wanted("memory"))
            memoryBenchmark(small, large, dir);
        if (wanted("preview"))
            previewBenchmark(large, onePage);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    host::setDialogSink(nullptr);
    return 0;
}
