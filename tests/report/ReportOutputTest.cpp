// The files the report writes: PDF pages, the XLSX workbook and the DOCX document.
#include "ReportFixture.h"

#include "host/core/Exceptions.h"
#include "host/widgets/report/DocxExport.h"
#include "host/widgets/report/ReportExport.h"
#include "host/widgets/report/XlsxExport.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <memory>

using namespace host;

namespace {

// The pattern is a regular expression, not literal text, and the bytes are read as UTF-8 so that
// accented words match. The increment step of the loop consumes each match; without it hasNext()
// would stay true for ever.
int occurrences(const QByteArray& text, const QString& pattern) {
    const QRegularExpression expression(pattern);
    int count = 0;
    for (auto it = expression.globalMatch(QString::fromUtf8(text)); it.hasNext(); it.next())
        ++count;
    return count;
}

// The pixels of the first image of a PDF, from its compressed stream, as RGB bytes.
QByteArray pdfImagePixels(const QByteArray& pdf, int width, int height) {
    // The order of the searches matters: the image's dictionary comes first, and the next stream
    // after it holds its data. The 7 skips "stream\n"; when that text is missing, -1 + 7 gives 6,
    // which the start < 7 guard turns into an empty result.
    const qsizetype object = pdf.indexOf("/Subtype /Image");
    const qsizetype start = pdf.indexOf("stream\n", object) + 7;
    const qsizetype end = pdf.indexOf("endstream", start);
    if (object < 0 || start < 7 || end < 0)
        return {};
    // qUncompress() wants the expected size as four big-endian bytes ahead of the zlib data, which
    // a PDF stream lacks. For the 40 x 20 logo that is 2400 bytes, so the prefix is 0, 0, 9, 96.
    const quint32 size = quint32(width * height * 3);
    const char prefix[] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return qUncompress(QByteArray(prefix, 4) + pdf.mid(start, end - start).trimmed());
}

// Copies row by row because QImage pads scan lines to a multiple of four bytes. A row of 41 pixels
// holds 123 bytes of colour but takes 124 in memory, and the spare byte would break the comparison
// with pdfImagePixels().
QByteArray rgbPixels(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return bytes;
}

// Builds a filter that writes to fileName without a file dialog or an overwrite question, so a
// test sees a dialog only when it switches one back on. The caller owns the filter.
template <class Export> std::unique_ptr<Export> silentExport(const QString& fileName) {
    auto result = std::make_unique<Export>();
    result->FileName = fileName;
    result->ShowDialog = false;
    result->OverwritePrompt = false;
    return result;
}

// Every test starts with these three records, and the expected cells, rows and counts below depend
// on their order. Tests that need several pages also call addNumberedApplicants().
class Output : public ReportFixture {
protected:
    void SetUp() override {
        addApplicants({{1001, "Ana Gómez", "CAMISA", "S"},
                       {1002, "Luis Pérez", "PANTALÓN", "32"},
                       {1003, "Marta Ríos", "BOTAS", "38"}});
    }
};

TEST_F(Output, ThePdfHasEveryPageOnTheReportsPaperWithoutAskingAnything) {
    addNumberedApplicants(97);
    const QString file = path("reporte.pdf");
    report.ExportPdf(file);

    const QByteArray pdf = contentsOf(file);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(pdfPageCount(pdf), 3);
    const QSizeF paper = pdfPageSize(pdf);
    // PDF sizes are in points, 72 to the inch: 220 mm gives about 623.6 and 279.4 mm gives 792.
    // Half a point of tolerance absorbs rounding.
    EXPECT_NEAR(paper.width(), 220 / 25.4 * 72, 0.5);
    EXPECT_NEAR(paper.height(), 279.4 / 25.4 * 72, 0.5);
    EXPECT_TRUE(sink.dialogs.isEmpty());
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(Output, ThePdfShowsTheLogoAsAJpegOfItsQualityWouldOnce) {
    QImage logo(40, 20, QImage::Format_RGB32);
    // The largest red is 39 * 6 = 234 and the largest green 19 * 12 = 228, so both fit a byte,
    // while blue wraps at 256. The abrupt blue changes give JPEG something to lose, so different
    // qualities yield different pixels.
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            logo.setPixel(x, y, qRgb(x * 6, y * 12, (x * y * 7) % 256));
    setCompany("CONFECCIONES DEL VALLE", "900123456-7", logo);
    addNumberedApplicants(97);
    // Prepared once; the three exports below differ only in their quality.
    prepare();
    QMap<int, QByteArray> embedded;
    for (const int quality : {95, 40, 100}) {
        SCOPED_TRACE(quality);
        auto pdf = silentExport<TfrxPDFExport>(path(QStringLiteral("q%1.pdf").arg(quality)));
        pdf->Quality = quality;
        ASSERT_TRUE(report.Export(*pdf));
        const QByteArray written = contentsOf(pdf->FileName);
        EXPECT_EQ(written.count("/Subtype /Image"), 1); // three pages, one picture
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "JPEG", quality);
        // At quality 100 the expected picture is the logo itself, without a JPEG round trip. For
        // 95 and 40 it is the logo after being saved and decoded by Qt at the same quality, since
        // the PDF holds the decoded pixels rather than the JPEG file.
        const QImage expected = quality == 100 ? logo : QImage::fromData(bytes, "JPEG");
        embedded[quality] = pdfImagePixels(written, logo.width(), logo.height());
        EXPECT_EQ(embedded[quality], rgbPixels(expected));
    }
    // Shows that the logo is detailed enough for the quality to matter; with a flat picture the
    // comparisons above could pass even if Quality were ignored.
    EXPECT_NE(embedded[95], embedded[40]);
}

TEST_F(Output, TheWorkbookHasARowForEveryLineOfThePrintedBands) {
    prepare();
    const QString file = path("reporte.xlsx");
    ASSERT_TRUE(report.Export(*silentExport<TfrxXLSXExport>(file)));

    const QMap<QString, QByteArray> parts = readZip(file);
    for (const char* part : {"[Content_Types].xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml",
                             "xl/styles.xml", "xl/media/image1.png", "xl/drawings/drawing1.xml"})
        EXPECT_TRUE(parts.contains(QString::fromLatin1(part))) << part;
    EXPECT_TRUE(parts.value("xl/media/image1.png").startsWith("\x89PNG"));
    const QByteArray sheet = parts.value("xl/worksheets/sheet1.xml");
    // Page header (4 lines), column header, 3 records, summary, page footer.
    EXPECT_EQ(occurrences(sheet, "<row "), 10);
    // The space after "<col" keeps the enclosing "<cols>" element out of the count.
    EXPECT_EQ(occurrences(sheet, "<col "), 4);
    // Counts the cells with this reference and exactly this content: [^>]* skips other attributes,
    // and the closing "</" rejects longer values. cell("A6", "<v>1001") looks for a cell A6 whose
    // value is 1001 and not 10015. The content goes into the expression unescaped, so special
    // characters in it would act as operators.
    const auto cell = [&](const char* reference, const QString& content) {
        return occurrences(sheet, QStringLiteral("<c r=\"%1\"[^>]*>%2</").arg(reference, content));
    };
    // Rows 1 to 4 are the page header, 5 the column header, 6 to 8 the records, 9 the summary and
    // 10 the page footer. Numbers are expected in <v> and texts as inline strings in <is><t>, so
    // the size 38 in D8 is text while the count 3 in D9 is a number.
    EXPECT_EQ(cell("B1", "<is><t>CONFECCIONES DEL VALLE"), 1);
    EXPECT_EQ(cell("C2", "<is><t>Página: 1"), 1);
    EXPECT_EQ(cell("A5", "<is><t>Identificación"), 1);
    EXPECT_EQ(cell("A6", "<v>1001"), 1);
    EXPECT_EQ(cell("B7", "<is><t>Luis Pérez"), 1);
    EXPECT_EQ(cell("D8", "<is><t>38"), 1);
    EXPECT_EQ(cell("C9", "<is><t>Número de Registros:"), 1);
    EXPECT_EQ(cell("D9", "<v>3"), 1);
    EXPECT_EQ(cell("A10", "<is><t>Quendal: QRlEmtal"), 1);
    EXPECT_EQ(cell("B10", "<is><t>Usuario: ana"), 1);
    EXPECT_TRUE(parts.value("xl/styles.xml").contains("FF97BDFD"));
    // The logo ends in column A, beside the company's texts in column B.
    static const QRegularExpression anchor(
        QStringLiteral("<xdr:to><xdr:col>(\\d+)</xdr:col><xdr:colOff>(\\d+)</xdr:colOff>"));
    const auto to = anchor.match(QString::fromUtf8(parts.value("xl/drawings/drawing1.xml")));
    ASSERT_TRUE(to.hasMatch());
    // Anchor columns count from zero, so column 0 is A. Column 1 with offset 0 is also accepted,
    // because it is the very border between A and B.
    EXPECT_TRUE(to.captured(1) == "0" || (to.captured(1) == "1" && to.captured(2) == "0"))
        << to.captured(0).toStdString();
}

TEST_F(Output, TheDocumentHoldsTheRecordsInOneTableAndTheOtherBandsAsParagraphs) {
    prepare();
    const QString file = path("reporte.docx");
    ASSERT_TRUE(report.Export(*silentExport<TfrxDOCXExport>(file)));

    const QMap<QString, QByteArray> parts = readZip(file);
    // QMap returns its keys sorted, so the list must be in that order: "[" comes before "_", and
    // "_" before "w". Comparing the whole list also fails on an extra part, such as a second copy
    // of the logo.
    EXPECT_EQ(parts.keys(),
              (QStringList{"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                           "word/document.xml", "word/media/image1.png"}));
    for (const QByteArray& xml :
         {parts.value("word/document.xml"), parts.value("_rels/.rels"),
          parts.value("[Content_Types].xml"), parts.value("word/_rels/document.xml.rels")}) {
        // atEnd() also becomes true at the first XML error, so the loop ends on malformed input
        // and hasError() tells the two cases apart.
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    }
    const QByteArray document = parts.value("word/document.xml");
    EXPECT_EQ(occurrences(document, "<w:tbl>"), 1);
    // One header row and three records make 4 rows; with four columns that is 16 cells, of which
    // the 4 header cells carry the fill.
    EXPECT_EQ(occurrences(document, "<w:tr>"), 4);
    EXPECT_EQ(occurrences(document, "<w:tc>"), 16);
    EXPECT_EQ(occurrences(document, "w:fill=\"97BDFD\""), 4);
    // The ">" and "<" around the text demand that it fills its element whole, so a text split over
    // several runs is not found.
    for (const char* text : {"Descripción de Tallas de Postulantes", "Identificación", "Marta Ríos",
                             "Número de Registros:", "Quendal: QRlEmtal", "Usuario: ana"})
        EXPECT_EQ(occurrences(document, QStringLiteral(">%1<").arg(QString::fromUtf8(text))), 1)
            << text;
    // Word measures pages in twentieths of a point, 1440 to the inch: 220 / 25.4 * 1440 is 12472
    // after rounding, and 279.4 mm is 11 inches, or 15840.
    EXPECT_TRUE(document.contains("<w:pgSz w:w=\"12472\" w:h=\"15840\"/>"));
    // The picture is reached in two steps: the document names a relationship id, and the
    // relationships part gives the file. Both ends are checked, as either alone would leave the
    // logo unseen.
    EXPECT_TRUE(document.contains("r:embed=\"rIdImage1\""));
    EXPECT_TRUE(
        parts.value("word/_rels/document.xml.rels").contains("Target=\"media/image1.png\""));
    EXPECT_TRUE(parts.value("_rels/.rels").contains("Target=\"word/document.xml\""));
}

TEST_F(Output, EveryExportTellsItsProgressToTheEnd) {
    addNumberedApplicants(60);
    prepare();
    // The PDF counts its pages and the other two formats count the printed bands. The band counts
    // are read from PreparedPages() while this array is built, so prepare() has to come first.
    const struct {
        std::unique_ptr<TfrxCustomExport> filter;
        int steps;
    } cases[] = {
        {silentExport<TfrxPDFExport>(path("p.pdf")), 2},
        {silentExport<TfrxXLSXExport>(path("p.xlsx")), int(report.PreparedPages().bands.size())},
        {silentExport<TfrxDOCXExport>(path("p.docx")), int(report.PreparedPages().bands.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter->DefaultExtension().toStdString());
        QList<int> done;
        // The callback holds references to the local list and to the current case, so it must not
        // be called after this round of the loop.
        c.filter->OnProgress = [&](int step, int total) {
            EXPECT_EQ(total, c.steps);
            done.append(step);
        };
        ASSERT_TRUE(report.Export(*c.filter));
        // Stops the test on a wrong count before front() and back() are used, which would be
        // invalid on an empty list.
        ASSERT_EQ(done.size(), c.steps);
        EXPECT_EQ(done.front(), 1);
        EXPECT_EQ(done.back(), c.steps);
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    }
}

TEST_F(Output, AnExportStraightFromTheDataWritesWhatThePreparedReportWould) {
    addNumberedApplicants(150);
    // Both runs print the same moment; the files may still differ in when they were made.
    report.Clock = [] { return QDateTime(QDate(2026, 12, 24), QTime(10, 30, 15)); };
    // Removes the creation dates of the PDF and the dcterms elements of the XML. Latin-1 maps each
    // byte to one character, so the binary parts of a PDF pass through without loss and still take
    // part in the comparison.
    const auto timeless = [](const QByteArray& bytes) {
        static const QRegularExpression made(
            QStringLiteral(R"(CreationDate\s*\([^)]*\)|<dcterms:[^>]*>[^<]*<)"));
        return QString::fromLatin1(bytes).replace(made, QString());
    };
    const struct {
        std::unique_ptr<TfrxCustomExport> fromData;
        std::unique_ptr<TfrxCustomExport> fromPages;
        const char* part; // the part of the file to compare; none: the whole file
    } cases[] = {
        {silentExport<TfrxPDFExport>(path("d.pdf")), silentExport<TfrxPDFExport>(path("p.pdf")),
         nullptr},
        {silentExport<TfrxXLSXExport>(path("d.xlsx")), silentExport<TfrxXLSXExport>(path("p.xlsx")),
         "xl/worksheets/sheet1.xml"},
        {silentExport<TfrxDOCXExport>(path("d.docx")), silentExport<TfrxDOCXExport>(path("p.docx")),
         "word/document.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromData->DefaultExtension().toStdString());
        // Setting the definition again discards the prepared pages. This is needed in every round,
        // because the previous one ended with prepare() and its export would otherwise use those
        // pages.
        report.SetDefinition(report.Definition()); // nothing prepared
        QList<int> done;
        int total = 0;
        // Only the last total is kept, to be compared with the last step; the steps themselves
        // must never go backwards.
        c.fromData->OnProgress = [&](int step, int of) {
            done.append(step);
            total = of;
        };
        ASSERT_TRUE(report.Export(*c.fromData));
        // The direct export must not leave prepared pages behind as a side effect.
        EXPECT_FALSE(report.Prepared());
        ASSERT_FALSE(done.isEmpty());
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
        EXPECT_EQ(done.back(), total);
        prepare();
        ASSERT_TRUE(report.Export(*c.fromPages));
        const auto contents = [&](const TfrxCustomExport& filter) {
            return c.part ? readZip(filter.FileName).value(c.part) : contentsOf(filter.FileName);
        };
        // Two missing parts would both read as empty and compare equal, so emptiness is ruled out
        // first.
        EXPECT_FALSE(contents(*c.fromData).isEmpty());
        EXPECT_EQ(timeless(contents(*c.fromData)), timeless(contents(*c.fromPages)));
    }
}

TEST_F(Output, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    const QString file = path("existente.pdf");
    // The file is closed when the local QFile goes out of scope, so the old text is on disk before
    // the export runs. A failed ASSERT_TRUE leaves only this lambda, not the test.
    const auto writeOld = [&] {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    };
    auto pdf = silentExport<TfrxPDFExport>(file);
    pdf->OverwritePrompt = true;

    writeOld();
    // No answer is set yet, so the sink chooses No when it is offered; the export gives up and the
    // old contents stay.
    EXPECT_FALSE(report.Export(*pdf));
    EXPECT_EQ(contentsOf(file), "old");
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages[0].contains("ya existe"));

    sink.answer = [](const QString&) { return int(Yes); };
    EXPECT_TRUE(report.Export(*pdf));
    EXPECT_TRUE(contentsOf(file).startsWith("%PDF-"));

    // Puts the old text back; otherwise the PDF of the previous export would satisfy the next
    // check even if nothing were written.
    writeOld();
    pdf->OverwritePrompt = false;
    EXPECT_TRUE(report.Export(*pdf));
    EXPECT_TRUE(contentsOf(file).startsWith("%PDF-"));
    // One message came from the refused export and one from the accepted one; the third export
    // asked nothing.
    EXPECT_EQ(sink.messages.size(), 2);
}

TEST_F(Output, TheFileDialogChoosesWhereTheExportGoes) {
    TfrxXLSXExport xlsx;
    xlsx.OverwritePrompt = false;
    // ShowDialog keeps its default here and no file name is set. Without onModal the sink rejects
    // the dialog, which makes Export() return false.
    EXPECT_FALSE(report.Export(xlsx));
    EXPECT_EQ(sink.dialogs, QStringList{"QFileDialog"});

    const QString chosen = path("elegido.xlsx");
    sink.onModal = [&](QDialog& dialog) {
        // The cast is to a reference, so any other kind of dialog throws std::bad_cast and fails
        // the test instead of being dereferenced as null.
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptSave);
        files.selectFile(chosen);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(report.Export(xlsx));
    EXPECT_TRUE(readZip(chosen).contains("xl/worksheets/sheet1.xml"));
}

TEST_F(Output, AFileThatCannotBeWrittenIsAnError) {
    prepare();
    // The folder does not exist, so opening the file for writing fails in each format.
    const QString file = path("no-existe/reporte");
    const std::unique_ptr<TfrxCustomExport> exports[] = {
        silentExport<TfrxPDFExport>(file + ".pdf"), silentExport<TfrxXLSXExport>(file + ".xlsx"),
        silentExport<TfrxDOCXExport>(file + ".docx")};
    for (const auto& filter : exports) {
        SCOPED_TRACE(filter->DefaultExtension().toStdString());
        try {
            report.Export(*filter);
            // Reached only if Export() returns without throwing. The failure is not fatal, so the
            // remaining formats are still tried.
            ADD_FAILURE() << "written";
        } catch (const Exception& error) {
            // The message must name the file, so that the user can tell which path failed.
            EXPECT_TRUE(error.message().contains(filter->FileName))
                << error.message().toStdString();
        }
    }
}

} // namespace
