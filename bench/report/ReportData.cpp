/*
 * Generates repeatable report data and loads it into client datasets. The row and company builders
 * return plain values; the two fill functions take those same values, define the fields, create
 * the dataset and post the records, so both sides of a comparison print equal content. Each fill
 * function expects a dataset that has no such fields yet, and the one for assignments leaves the
 * cursor on the first record.
 */
#include "ReportData.h"

#include "host/core/data/Fields.h"

#include <QBuffer>
#include <QPainter>

#include <array>

namespace bench {

namespace {

// Creates a field of class F with the dataset as its owner, which is why the raw pointer is not
// kept. Name and size are set before the field joins the dataset; a size of 0 leaves the class's
// default.
template <class F> void field(host::TDataSet& dataSet, const char* name, int size = 0) {
    auto* created = new F(&dataSet);
    created->SetFieldName(QString::fromLatin1(name));
    if (size > 0)
        created->SetSize(size);
    created->SetDataSet(&dataSet);
}

} // namespace

std::vector<ReportRow> makeRows(int count) {
    static const std::array<const char*, 8> given{"ANA MARÍA", "LUIS",  "MARTA",     "JOSÉ ANTONIO",
                                                  "CAROLINA",  "PEDRO", "LUZ ELENA", "ANDRÉS"};
    static const std::array<const char*, 8> family{"GÓMEZ RÍOS",    "PÉREZ",        "RODRÍGUEZ",
                                                   "MARTÍNEZ LUNA", "CASTAÑO",      "VARGAS",
                                                   "OSPINA MEJÍA",  "SALAZAR ROJAS"};
    static const std::array<const char*, 5> garments{"CAMISA", "PANTALÓN", "BOTAS DE SEGURIDAD",
                                                     "CHAQUETA", "OVEROL"};
    static const std::array<const char*, 6> sizes{"S", "M", "L", "XL", "32", "38"};
    std::vector<ReportRow> rows;
    rows.reserve(size_t(count));
    // Each list is walked with its own period. The surname advances once per eight rows, so the 64
    // full names all occur before one repeats. Row 10 becomes applicant 100010, MARTA PÉREZ (10 %
    // 8 = 2, 10 / 8 = 1), CAMISA (10 % 5 = 0), size 32 (10 % 6 = 4).
    for (int i = 0; i < count; ++i)
        rows.push_back({double(100000 + i),
                        QStringLiteral("%1 %2").arg(QString::fromUtf8(given[size_t(i) % 8]),
                                                    QString::fromUtf8(family[size_t(i / 8) % 8])),
                        QString::fromUtf8(garments[size_t(i) % 5]),
                        QString::fromLatin1(sizes[size_t(i) % 6])});
    return rows;
}

ReportCompany makeCompany() {
    ReportCompany company;
    company.logo = QImage(160, 100, QImage::Format_RGB32);
    company.logo.fill(QColor(0, 82, 155));
    QPainter painter(&company.logo);
    // Leaves a 20-pixel border on every side: 20 + 120 + 20 = 160 and 20 + 60 + 20 = 100.
    painter.fillRect(20, 20, 120, 60, QColor(250, 200, 0));
    return company;
}

void fillCompany(host::SClientDataSet& companies, const ReportCompany& company) {
    field<host::TStringField>(companies, "NOM_EMPR", 200);
    field<host::TStringField>(companies, "NIT_EMPR", 20);
    field<host::TBlobField>(companies, "BMP_REPO");
    // The fields must all be defined by now, as the dataset is created from them.
    companies.CreateDataSet();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The blob holds a complete BMP file, headers included, not bare pixels.
    company.logo.save(&buffer, "BMP");
    companies.Append();
    companies.FieldByName(QStringLiteral("NOM_EMPR"))->SetAsString(company.name);
    companies.FieldByName(QStringLiteral("NIT_EMPR"))->SetAsString(company.nit);
    companies.FieldByName(QStringLiteral("BMP_REPO"))->SetAsVariant(bytes);
    companies.Post();
}

void fillAssignments(host::SClientDataSet& assignments, const std::vector<ReportRow>& rows) {
    field<host::TFloatField>(assignments, "COD_EMPL");
    field<host::TStringField>(assignments, "DtfNomEmpleado", 300);
    field<host::TStringField>(assignments, "DtfNomPrenda", 60);
    field<host::TStringField>(assignments, "COD_TALL", 3);
    assignments.CreateDataSet();
    // Looked up once and reused, so that filling many records does not repeat the search by name
    // for each of them.
    host::TField* code = assignments.FieldByName(QStringLiteral("COD_EMPL"));
    host::TField* name = assignments.FieldByName(QStringLiteral("DtfNomEmpleado"));
    host::TField* garment = assignments.FieldByName(QStringLiteral("DtfNomPrenda"));
    host::TField* size = assignments.FieldByName(QStringLiteral("COD_TALL"));
    for (const ReportRow& row : rows) {
        assignments.Append();
        code->SetAsFloat(row.applicant);
        name->SetAsString(row.name);
        garment->SetAsString(row.garment);
        size->SetAsString(row.size);
        assignments.Post();
    }
    // Appending leaves the cursor at the last record; a reader that starts from the current one
    // would otherwise miss the rest.
    assignments.First();
}

} // namespace bench
