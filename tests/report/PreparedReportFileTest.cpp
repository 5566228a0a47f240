// The prepared report's own file: written and read back whole, and outside files refused.
#include "ReportFixture.h"

#include "host/core/Exceptions.h"
#include "host/widgets/report/PreparedReportFile.h"
#include "host/widgets/report/XlsxExport.h"

#include <QFile>

using namespace host;

namespace {

void writeFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The message that loading the file raises; empty when it loads.
QString refusal(const QString& fileName) {
    try {
        LoadPreparedReport(fileName);
        return {};
    } catch (const Exception& error) {
        return error.message();
    }
}

// The cells of the workbook an XLSX export writes of a prepared report.
QByteArray sheetOf(const TfrxPreparedReport& prepared, const QString& fileName) {
    TfrxXLSXExport xlsx;
    xlsx.FileName = fileName;
    xlsx.ShowDialog = false;
    xlsx.OverwritePrompt = false;
    xlsx.Execute(prepared);
    return readZip(fileName).value("xl/worksheets/sheet1.xml");
}

class ReportFile : public ReportFixture {
protected:
    void SetUp() override {
        addApplicants({{1001, "Ana Gómez", "CAMISA", "S"}});
        addNumberedApplicants(99);
        prepare();
        file = path("reporte.qrp");
        report.SavePreparedReport(file);
        bytes = contentsOf(file);
    }

    QString file;
    QByteArray bytes;
};

TEST_F(ReportFile, WhatIsReadBackShowsAndExportsAsTheReportDid) {
    const TfrxPreparedReport loaded = LoadPreparedReport(file);
    EXPECT_EQ(signature(loaded, true), signature(report.PreparedPages(), true));
    EXPECT_EQ(loaded.name, report.PreparedPages().name);
    EXPECT_EQ(loaded.fileName, "Tallas de Postulantes");
    EXPECT_EQ(loaded.paper, QSize(22000, 27940));
    EXPECT_EQ(loaded.margins, report.PreparedPages().margins);
    EXPECT_EQ(loaded.columns, report.PreparedPages().columns);
    ASSERT_EQ(loaded.bands.size(), report.PreparedPages().bands.size());
    const QByteArray sheet = sheetOf(report.PreparedPages(), path("antes.xlsx"));
    EXPECT_TRUE(sheet.contains("<v>1001</v>")); // numbers stay numbers
    EXPECT_EQ(sheetOf(loaded, path("despues.xlsx")), sheet);

    // The logo, on three pages, is in the file once.
    EXPECT_EQ(bytes.count("\x89PNG"), 1);
    TfrxReport other;
    other.LoadPreparedReport(file);
    EXPECT_EQ(other.CompletePages(), 3);
}

TEST_F(ReportFile, AnythingButAWholeFileOfThisVersionIsRefusedWithoutHarm) {
    const QString name = path("malo.qrp");
    const QString notOurs = "El archivo " + name + " no es un reporte preparado de Quendal.";
    const QString damaged = "El archivo " + name + " está dañado o incompleto y no se puede abrir.";
    QByteArray nextVersion = bytes;
    nextVersion[17] = 2; // the version follows the sixteen bytes of the signature
    QByteArray hugeCount = bytes.left(16 + 2);
    hugeCount += QByteArray::fromHex("ffffffff"); // a name of four thousand million bytes
    const struct {
        const char* what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"empty", {}, notOurs},
        {"text", "Tallas de Postulantes", notOurs},
        {"a workbook", contentsOf(path("x")) + "PK\x03\x04", notOurs},
        {"next version", nextVersion,
         "El archivo " + name +
             " es un reporte preparado de la versión 2, que este programa no sabe leer (lee la "
             "versión 1)."},
        {"signature only", bytes.left(16), damaged},
        {"cut in the header", bytes.left(40), damaged},
        {"cut in the pages", bytes.left(bytes.size() / 2), damaged},
        {"one byte short", bytes.chopped(1), damaged},
        {"one byte more", bytes + '\0', damaged},
        {"a huge length", hugeCount, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(name, c.bytes);
        EXPECT_EQ(refusal(name), c.message);
    }
    EXPECT_EQ(refusal(path("no-existe.qrp")).left(40),
              QStringLiteral("No se pudo abrir el archivo %1").arg(path("no-existe.qrp")).left(40));

    // Bytes changed anywhere: the file loads and exports, or is refused as damaged, never
    // anything worse.
    const QStringList before = signature(report.PreparedPages(), true);
    for (qsizetype at = 18; at < bytes.size(); at += 97) {
        QByteArray changed = bytes;
        changed[at] = char(changed[at] ^ 0xA5);
        writeFile(name, changed);
        try {
            const TfrxPreparedReport loaded = LoadPreparedReport(name);
            if (at % 5 == 3)
                sheetOf(loaded, path("cambiado.xlsx"));
        } catch (const Exception& error) {
            EXPECT_EQ(error.message(), damaged) << at;
            EXPECT_EQ(signature(report.PreparedPages(), true), before) << at;
        }
    }

    // Well-formed files whose report could not be shown or exported.
    for (const QList<int>& columns : {QList<int>{}, QList<int>{0}, QList<int>{0, 3000, 3000},
                                      QList<int>{500, 3000}, QList<int>{0, 9000, 3000}}) {
        TfrxPreparedReport odd = report.PreparedPages();
        odd.columns = columns;
        SavePreparedReport(odd, name);
        EXPECT_EQ(refusal(name), damaged) << columns.size();
    }
}

} // namespace
