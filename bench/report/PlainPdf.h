// The PDF baseline: a program that draws the module's report straight with QPdfWriter, each
// page's header, the framed rows, the count and the footer, with nothing in between.
#pragma once

#include "ReportData.h"

#include <QString>

#include <vector>

namespace bench {

// Writes the report of `rows` to `fileName`; returns the number of pages.
int writePlainPdf(const QString& fileName, const ReportCompany& company,
                  const std::vector<ReportRow>& rows, const QString& user);

} // namespace bench
