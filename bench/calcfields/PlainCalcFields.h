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

    // The three names through statements prepared once and bound again for each assignment;
    // the applicant's takes as parameters the values that the module writes into its text.
    DisplayTexts operator()(const Assignment& assignment);
    // Statements run so far.
    qint64 statements() const { return statements_; }

private:
    QString applicantName(double applicant);

    int currentCompany_;
    PlainStatement applicant_;
    PlainStatement garment_;
    PlainStatement size_;
    qint64 statements_ = 0;
};

} // namespace bench
