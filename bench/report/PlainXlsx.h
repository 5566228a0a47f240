// The XLSX baseline: libxlsxwriter in constant-memory mode writing the cells of the module's
// report (header texts, column header, one row per record, count, footer) and the logo.
#pragma once

#include "ReportData.h"

#include <QString>

#include <vector>

namespace bench {

void writePlainXlsx(const QString& fileName, const ReportCompany& company,
                    const std::vector<ReportRow>& rows, const QString& user);

} // namespace bench
