// The data the report benchmarks print: the assignments as the report reads them from client
// datasets, and the same rows as plain values for the baselines.
#pragma once

#include "host/core/data/ClientDataSet.h"

#include <QImage>
#include <QString>

#include <vector>

namespace bench {

struct ReportRow {
    double applicant;
    QString name;
    QString garment;
    QString size;
};

struct ReportCompany {
    QString name = QStringLiteral("CONFECCIONES DEL VALLE S.A.S.");
    QString nit = QStringLiteral("900123456-7");
    QImage logo;
};

// `count` rows of applicants with names of everyday length, the same every run.
std::vector<ReportRow> makeRows(int count);
ReportCompany makeCompany();

// The company dataset (NOM_EMPR, NIT_EMPR, BMP_REPO) and the assignments (COD_EMPL,
// DtfNomEmpleado, DtfNomPrenda, COD_TALL) as the module's report reads them.
void fillCompany(host::SClientDataSet& companies, const ReportCompany& company);
void fillAssignments(host::SClientDataSet& assignments, const std::vector<ReportRow>& rows);

} // namespace bench
