// The baseline of the calculated-fields benchmark: the three display statements of each
// assignment run directly on the SQLite C API.
#pragma once

#include "PlainSqlite.h"

#include <QString>

#include <vector>

namespace bench {

struct Assignment {
    int company = 0;
    double applicant = 0;
    double garment = 0;
    QString size; // null when the assignment has none
};

// The display texts of one assignment, as its calculated fields keep them.
struct DisplayTexts {
    QString applicantName;
    QString garmentName;
    QString sizeName;
    bool operator==(const DisplayTexts&) const = default;
};

// The assignments of a company, by applicant and garment.
std::vector<Assignment> assignmentsOf(sqlite3* db, int company);

class PlainCalcFields {
public:
    PlainCalcFields(sqlite3* db, int currentCompany);

    // The applicant's name through a statement prepared from its own text; the garment and size
    // names through statements prepared once and bound again.
    DisplayTexts operator()(const Assignment& assignment);
    // Statements run so far.
    qint64 statements() const { return statements_; }

private:
    QString applicantName(double applicant);

    sqlite3* db_;
    int currentCompany_;
    PlainStatement garment_;
    PlainStatement size_;
    qint64 statements_ = 0;
};

} // namespace bench
