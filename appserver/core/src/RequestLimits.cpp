/*
 * Refuses client statements that are too large and results that take too much memory. The size
 * checks look only at lengths and counts. ResultBudget keeps a running estimate of the collected
 * rows, and BudgetedSink counts each cell there before passing it on, so both ways of collecting a
 * row must use the same sums.
 */
#include "RequestLimits.h"

#include "BackendErrors.h"

namespace appserver::limits {
namespace {

// The memory of one value: the variant, and the text or bytes it points to.
qint64 valueBytes(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return qint64(sizeof(QVariant)) + 24 + 2 * qint64(value.toString().size());
    case QMetaType::QByteArray:
        return qint64(sizeof(QVariant)) + 24 + qint64(value.toByteArray().size());
    default:
        return sizeof(QVariant);
    }
}

// The UTF-16 code units of UTF-8 text: one for each character, two for one beyond the BMP.
qint64 utf16Length(QByteArrayView utf8) {
    qint64 units = 0;
    for (const char byte : utf8) {
        const auto b = quint8(byte);
        // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xf0 on starts a
        // four-byte character, a surrogate pair in UTF-16. So C3 A9 counts 1 and F0 9F 98 80
        // counts 2.
        units += (b & 0xc0) != 0x80 ? 1 : 0;
        units += b >= 0xf0 ? 1 : 0;
    }
    return units;
}

} // namespace

void requireStatementSize(const QString& sql, const Params& params) {
    if (sql.size() > maxStatementLength)
        throw backendErrors::statementTooLong(sql.size(), maxStatementLength);
    if (params.size() > maxPlaceholders)
        throw backendErrors::tooManyPlaceholders(maxPlaceholders);
}

void requirePlaceholderCount(const PositionalStatement& statement) {
    if (statement.parameters.size() > maxPlaceholders)
        throw backendErrors::tooManyPlaceholders(maxPlaceholders);
}

void ResultBudget::expect(qint64 bytes) const {
    // Reserves nothing, as used_ stays the same. With a limit of 1000 and 900 used, 100 more bytes
    // pass and 101 throw.
    if (limit_ > 0 && used_ + bytes > limit_)
        throw backendErrors::resultTooLarge(limit_);
}

void ResultBudget::add(const Row& row) {
    if (limit_ <= 0)
        return;
    for (const QVariant& value : row)
        addValue(value);
    endRow();
}

void ResultBudget::addValue(const QVariant& value) {
    used_ += valueBytes(value);
}

void ResultBudget::addValue(qint64 heapBytes) {
    used_ += qint64(sizeof(QVariant)) + heapBytes;
}

void ResultBudget::endRow() {
    used_ += qint64(sizeof(Row)) + 24;
    if (limit_ > 0 && used_ > limit_)
        throw backendErrors::resultTooLarge(limit_);
}

void BudgetedSink::null() {
    budget_.addValue(0);
    sink_.null();
}

void BudgetedSink::integer(qint64 value) {
    budget_.addValue(0);
    sink_.integer(value);
}

void BudgetedSink::real(double value) {
    budget_.addValue(0);
    sink_.real(value);
}

void BudgetedSink::text(QByteArrayView utf8) {
    // Counts the UTF-16 string the client receives, not the UTF-8 given here, to match valueBytes:
    // "abc" adds 24 + 6 bytes to the variant.
    budget_.addValue(24 + 2 * utf16Length(utf8));
    sink_.text(utf8);
}

void BudgetedSink::dateTime(qint64 julianDay, int msecsOfDay) {
    budget_.addValue(0);
    sink_.dateTime(julianDay, msecsOfDay);
}

void BudgetedSink::value(const QVariant& value) {
    budget_.addValue(value);
    sink_.value(value);
}

void BudgetedSink::endRow() {
    // The budget goes first, so the sink is never told of the end of a row that passes the limit,
    // though it already has that row's values.
    budget_.endRow();
    sink_.endRow();
}

} // namespace appserver::limits
