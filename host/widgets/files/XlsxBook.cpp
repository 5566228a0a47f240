#include "host/widgets/files/XlsxBook.h"

#include "host/core/Exceptions.h"

#include <QFile>

#include <cstdio>

namespace host {
namespace {

lxw_workbook* created(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    if (!book)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1").arg(fileName));
    return book;
}

} // namespace

XlsxBook::XlsxBook(const QString& fileName)
    : fileName_(fileName), book_(created(fileName), &lxw_workbook_free) {}

void XlsxBook::close() {
    // In constant-memory mode each sheet's rows wait in a temporary file whose writes
    // libxlsxwriter does not check: a disk that filled up on the way would leave the sheet
    // short in a workbook that looks written.
    lxw_worksheet* sheet = nullptr;
    LXW_FOREACH_WORKSHEET(sheet, book_.get()) {
        if (FILE* rows = sheet->optimize_tmpfile;
            rows && (std::fflush(rows) != 0 || std::ferror(rows)))
            check(LXW_ERROR_CREATING_TMPFILE);
    }
    check(workbook_close(book_.release()));
    if (failure_ != LXW_NO_ERROR)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2")
                            .arg(fileName_, QString::fromUtf8(lxw_strerror(failure_))));
}

} // namespace host
