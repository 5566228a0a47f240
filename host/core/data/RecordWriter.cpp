/*
 * Feeds fetched rows into the dataset's store one cell at a time. The constructor decides for each
 * column whether values may skip the field's conversion. Each incoming value then fills the cell
 * at next_ and advances it, so values have to come in column order, until endRow completes the
 * record and returns to column 0. The store must have its columns before the first value arrives.
 */
#include "host/core/data/RecordWriter.h"

#include "host/core/data/Field.h"

#include <QDateTime>

namespace host {

// Currency and binary data always go through their field.
TDataSet::RecordWriter::Direct TDataSet::RecordWriter::directFor(RecordStore::Kind kind) {
    switch (kind) {
    case RecordStore::Kind::SmallInt:
    case RecordStore::Kind::Integer:
        return Direct::Integer;
    case RecordStore::Kind::Float:
        return Direct::Real;
    case RecordStore::Kind::Text:
        return Direct::Text;
    case RecordStore::Kind::DateTime:
        return Direct::DateTime;
    case RecordStore::Kind::Currency:
    case RecordStore::Kind::Bytes:
        break;
    }
    return Direct::None;
}

TDataSet::RecordWriter::RecordWriter(TDataSet& dataSet) : store_(dataSet.rows_) {
    const std::vector<const TField*> fields = dataSet.fieldsOfColumns();
    for (size_t i = 0; i < fields.size(); ++i) {
        Column column{dataSet.columns_[qsizetype(i)].type, fields[i]};
        const TFieldType natural = fieldTypeOf(column.type);
        // A field whose type differs from the column's own leaves the column at Direct::None, so
        // each of its non-null values is converted by the field.
        if (!column.field || column.field->DataType() == natural) {
            column.direct = directFor(RecordStore::kindOf(natural));
            column.textLimit = column.field ? column.field->Size() : 0;
        }
        columns_.push_back(column);
    }
}

bool TDataSet::RecordWriter::goesDirect(Direct form) const {
    return columns_[size_t(next_)].direct == form;
}

// The column is taken before next_ advances, because the order in which the call's arguments are
// evaluated is not fixed.
void TDataSet::RecordWriter::converted(const QVariant& value) {
    const Column& column = columns_[size_t(next_)];
    store_.appendValue(next_++, column.field ? column.field->toCanonical(value) : value);
}

void TDataSet::RecordWriter::null() {
    store_.appendNull(next_++);
}

void TDataSet::RecordWriter::integer(qint64 value) {
    if (goesDirect(Direct::Integer)) {
        store_.appendInteger(next_++, value);
        return;
    }
    converted(columns_[size_t(next_)].type == appserver::ColumnType::SmallInt
                  ? QVariant::fromValue(qint16(value))
                  : QVariant(int(value)));
}

void TDataSet::RecordWriter::real(double value) {
    if (goesDirect(Direct::Real)) {
        store_.appendReal(next_++, value);
        return;
    }
    converted(value);
}

// Empty text is null; text longer than the limit may be longer than the field keeps.
void TDataSet::RecordWriter::text(QByteArrayView utf8) {
    // UTF-8 never has fewer bytes than the text has UTF-16 units, so a byte count within the limit
    // proves the fit. With a limit of 5, "señor" takes 6 bytes and is converted, although it has 5
    // characters.
    const int limit = columns_[size_t(next_)].textLimit;
    if (goesDirect(Direct::Text) && (limit == 0 || utf8.size() <= limit)) {
        utf8.isEmpty() ? store_.appendNull(next_++) : store_.appendText(next_++, utf8);
        return;
    }
    converted(QString::fromUtf8(utf8));
}

void TDataSet::RecordWriter::dateTime(qint64 julianDay, int msecsOfDay) {
    if (goesDirect(Direct::DateTime)) {
        store_.appendDateTime(next_++, julianDay, msecsOfDay);
        return;
    }
    converted(
        QDateTime(QDate::fromJulianDay(julianDay), QTime::fromMSecsSinceStartOfDay(msecsOfDay)));
}

void TDataSet::RecordWriter::value(const QVariant& value) {
    converted(value);
}

void TDataSet::RecordWriter::endRow() {
    // Columns the server left out of the row stay null.
    while (next_ < int(columns_.size()))
        store_.appendNull(next_++);
    // Counted only now that each column has its cell; a column left short would put later values
    // in the wrong record.
    store_.endRecord();
    next_ = 0;
}

} // namespace host
