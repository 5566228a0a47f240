/*
 * Reads assignments and looks up their three display names directly in SQLite. The constructor
 * prepares one statement for each name; a call binds the keys, steps once, copies the text and
 * resets the statement for the next assignment. statements_ counts each run, including those that
 * find no row, so that the caller can compare the number of statements with another
 * implementation's.
 */
#include "PlainCalcFields.h"

#include <sqlite3.h>

namespace bench {
namespace {

// A text as a field of `size` characters keeps it: cut, without trailing blanks.
QString fitted(QString text, qsizetype size) {
    // Cut first, then trimmed, since the cut itself can leave a blank at the end: "ANA MARIA" cut
    // to 4 is "ANA " and becomes "ANA".
    text.truncate(size);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    text.truncate(end);
    return text;
}

void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are freed when this function returns.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

std::vector<Assignment> assignmentsOf(sqlite3* db, int company) {
    PlainStatement select(db, "SELECT COD_EMPR, COD_EMPL, COD_PREN, COD_TALL FROM RL_EMTAL "
                              "WHERE COD_EMPR = ?1 ORDER BY COD_EMPL, COD_PREN");
    sqlite3_bind_int(select.get(), 1, company);
    std::vector<Assignment> assignments;
    while (select.step())
        assignments.push_back({sqlite3_column_int(select.get(), 0),
                               sqlite3_column_double(select.get(), 1),
                               sqlite3_column_double(select.get(), 2), select.trimmedText(3)});
    return assignments;
}

PlainCalcFields::PlainCalcFields(sqlite3* db, int currentCompany)
    : currentCompany_(currentCompany),
      applicant_(db, "SELECT BD.NOM_EMPL, BD.APE_EMPL FROM RL_EMPLE BD WHERE BD.COD_EMPR = ?1 AND "
                     "BD.COD_EMPL = ?2"),
      garment_(db, "SELECT NOM_PREN FROM BI_PREND WHERE COD_EMPR = :PCODEMPR AND COD_PREN = "
                   ":PCODPREN"),
      size_(db, "SELECT DES_TALL\r\nFROM BI_PRTAL\r\nWHERE COD_EMPR = :P_COD_EMPR\r\n"
                "  AND COD_PREN = :P_COD_PREN\r\n  AND COD_TALL = :P_COD_TALL\r\n") {}

QString PlainCalcFields::applicantName(double applicant) {
    sqlite3_bind_int(applicant_.get(), 1, currentCompany_);
    sqlite3_bind_double(applicant_.get(), 2, applicant);
    ++statements_;
    QString name;
    // Without a row the name stays empty. An empty surname leaves a trailing blank here, which
    // fitted() removes.
    if (applicant_.step())
        name = applicant_.text(0) + u' ' + applicant_.text(1);
    applicant_.reset();
    return name;
}

DisplayTexts PlainCalcFields::operator()(const Assignment& assignment) {
    DisplayTexts texts;
    texts.applicantName = fitted(applicantName(assignment.applicant), 60);

    // SQLite numbers named parameters by first appearance, so :PCODEMPR is 1 and :PCODPREN is 2.
    sqlite3_bind_int(garment_.get(), 1, currentCompany_);
    sqlite3_bind_double(garment_.get(), 2, assignment.garment);
    ++statements_;
    if (garment_.step())
        texts.garmentName = fitted(garment_.trimmedText(0), 60);
    // A statement that has been stepped must be reset before it takes new values.
    garment_.reset();

    // Without a size the statement is neither run nor counted.
    if (!assignment.size.isNull()) {
        sqlite3_bind_int(size_.get(), 1, assignment.company);
        sqlite3_bind_double(size_.get(), 2, assignment.garment);
        bindText(size_.get(), 3, assignment.size);
        ++statements_;
        if (size_.step())
            texts.sizeName = fitted(size_.text(0), 100);
        size_.reset();
    }
    return texts;
}

} // namespace bench
