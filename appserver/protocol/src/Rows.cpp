/*
 * Writes rows of cells behind a count that is filled in at the end, and reads them back into a
 * RowSink. A RowWriter keeps rows in the output while they fit its room; the row that goes past
 * it, and the rows after that one, go to the spill. A later writer can take such rows with
 * takeFrom before it writes its own, and finish has to come last, when the number of rows is
 * known. Reading goes cell by cell, with the column's type deciding which cell tags and ranges are
 * accepted.
 */
#include "appserver/protocol/Rows.h"

#include "ValueTags.h"

#include <appserver/protocol/Variants.h>

#include <limits>
#include <utility>

namespace appserver::protocol {

// countSlot adds the count's four bytes to the buffer, so start_ must be initialised after slot_
// to mark the first byte of the rows, and rowStart_ after start_. Members initialise in the order
// of their declaration, which therefore has to keep this order.
RowWriter::RowWriter(Writer& out, qint64 room, WrittenRows& spill)
    : out_(out), room_(room), spill_(spill), spillWriter_(spill.bytes), slot_(out.countSlot()),
      start_(out.buffer().size()), rowStart_(start_) {}

void RowWriter::takeFrom(WrittenRows& ahead, int most) {
    qsizetype taken = 0, end = 0;
    while (taken < ahead.ends.size() && rows_ < most) {
        const qsizetype next = ahead.ends.at(taken);
        // The first row is taken even if it alone exceeds the room; otherwise a very large row
        // would never leave.
        if (rows_ > 0 && used() + (next - end) > room_)
            break;
        out_.buffer().append(ahead.bytes.constData() + end, next - end);
        end = next;
        ++taken;
        ++rows_;
    }
    ahead.bytes.remove(0, end);
    ahead.ends.remove(0, taken);
    // The ends are offsets into ahead.bytes, so they shift with the bytes removed. From ends 10,
    // 25 and 40, taking two rows removes 25 bytes and leaves a single end at 15.
    for (qsizetype& left : ahead.ends)
        left -= end;
    rowStart_ = out_.buffer().size();
    // While earlier rows are still waiting in ahead, new rows must go to the spill as well, or
    // they would overtake them.
    spilling_ = !ahead.isEmpty();
}

void RowWriter::write(const QList<Row>& rows) {
    for (const Row& row : rows) {
        for (const QVariant& cell : row)
            value(cell);
        endRow();
    }
}

void RowWriter::finish() {
    out_.patchCount(slot_, quint32(rows_));
}

void RowWriter::null() {
    target().byte(quint8(ValueTag::Null));
}

void RowWriter::integer(qint64 value) {
    Writer& to = target();
    to.byte(quint8(ValueTag::CellInteger));
    to.signedInt(value);
}

void RowWriter::real(double value) {
    Writer& to = target();
    to.byte(quint8(ValueTag::CellReal));
    to.real(value);
}

void RowWriter::text(QByteArrayView utf8) {
    Writer& to = target();
    to.byte(quint8(ValueTag::CellText));
    to.bytes(utf8);
}

void RowWriter::dateTime(qint64 julianDay, int msecsOfDay) {
    Writer& to = target();
    to.byte(quint8(ValueTag::CellDateTime));
    to.signedInt(julianDay);
    to.unsignedInt(quint64(msecsOfDay));
}

void RowWriter::value(const QVariant& value) {
    writeVariant(target(), value);
}

// A row that takes the writer past its room moves to the spill, and every row after it.
void RowWriter::endRow() {
    if (spilling_) {
        spill_.ends.append(spill_.bytes.size());
        return;
    }
    // A first row stays whatever its size. With room for 100 bytes and rows ending at 60 and 120,
    // the second moves whole to the spill and the count stays at 1.
    if (rows_ > 0 && used() > room_) {
        QByteArray& buffer = out_.buffer();
        spill_.bytes.append(buffer.constData() + rowStart_, buffer.size() - rowStart_);
        spill_.ends.append(spill_.bytes.size());
        buffer.truncate(rowStart_);
        spilling_ = true;
        return;
    }
    ++rows_;
    ++sunkRows_;
    cells_ += std::exchange(rowCells_, 0);
    rowStart_ = out_.buffer().size();
}

void writeRows(Writer& out, const QList<Row>& rows) {
    WrittenRows none;
    RowWriter writer(out, std::numeric_limits<qint64>::max(), none);
    writer.write(rows);
    writer.finish();
}

namespace {

[[noreturn]] void wrongCell(const Column& column) {
    throw ProtocolError(
        QStringLiteral("un valor no corresponde al tipo de la columna %1").arg(column.name));
}

void readCell(Reader& in, const Column& column, RowSink& sink) {
    // The tag is only peeked at because the default case hands the value to readVariant, which
    // reads the tag itself. The other cases must take it first.
    switch (ValueTag(in.peek())) {
    case ValueTag::Null:
        in.byte();
        sink.null();
        return;
    case ValueTag::CellInteger:
        in.byte();
        if (column.type == ColumnType::SmallInt)
            sink.integer(in.integerWithin(-32768, 32767, "un entero corto"));
        else if (column.type == ColumnType::Integer)
            sink.integer(in.integerWithin(std::numeric_limits<qint32>::min(),
                                          std::numeric_limits<qint32>::max(), "un entero"));
        else
            wrongCell(column);
        return;
    case ValueTag::CellReal:
        in.byte();
        if (column.type != ColumnType::Float && column.type != ColumnType::Currency)
            wrongCell(column);
        sink.real(in.real());
        return;
    case ValueTag::CellText:
        in.byte();
        if (column.type != ColumnType::FixedChar && column.type != ColumnType::WideString)
            wrongCell(column);
        sink.text(in.bytes());
        return;
    case ValueTag::CellDateTime: {
        in.byte();
        if (column.type != ColumnType::DateTime)
            wrongCell(column);
        const qint64 day = in.signedInt();
        const quint64 milliseconds = in.unsignedInt();
        // The last millisecond of a day is 86,399,999, so 86,400,000 already belongs to the next
        // day and is refused.
        if (!QDate::fromJulianDay(day).isValid() || milliseconds >= 86'400'000)
            throw ProtocolError(QStringLiteral("fecha y hora fuera de rango"));
        sink.dateTime(day, int(milliseconds));
        return;
    }
    default:
        sink.value(readVariant(in));
    }
}

} // namespace

quint32 readRowCount(Reader& in, const QList<Column>& columns) {
    const quint32 count = in.fixedCount();
    // A row without columns takes no bytes, so the end of the message would never stop a loop over
    // a huge count.
    if (columns.isEmpty() && count > 0)
        throw ProtocolError(QStringLiteral("filas sin columnas"));
    return count;
}

void readRow(Reader& in, const QList<Column>& columns, RowSink& sink) {
    for (const Column& column : columns)
        readCell(in, column, sink);
    sink.endRow();
}

int readRows(Reader& in, const QList<Column>& columns, RowSink& sink) {
    const quint32 count = readRowCount(in, columns);
    for (quint32 row = 0; row < count; ++row)
        readRow(in, columns, sink);
    return int(count);
}

} // namespace appserver::protocol
