// A workbook written with libxlsxwriter in constant-memory mode, row by row: its errors are
// collected and raised once, when it is closed.
#pragma once

#include "host/widgets/quendal_widgets_export.h"

#include <QString>

#include <xlsxwriter.h>

#include <memory>

namespace host {

class QUENDAL_WIDGETS_EXPORT XlsxBook {
public:
    // Exception when the file cannot be created.
    explicit XlsxBook(const QString& fileName);

    lxw_workbook* book() const { return book_.get(); }
    // Keeps the first error of a libxlsxwriter call.
    void check(lxw_error error) {
        if (failure_ == LXW_NO_ERROR)
            failure_ = error;
    }
    // Writes the file; Exception naming the first error. Without it the workbook is freed
    // unwritten, as when an export stops half-way.
    void close();

private:
    QString fileName_;
    std::unique_ptr<lxw_workbook, decltype(&lxw_workbook_free)> book_;
    lxw_error failure_ = LXW_NO_ERROR;
};

} // namespace host
