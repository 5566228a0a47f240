// Rows in the compact form: their count in four bytes, then each row's cells in column order,
// each cell either in the form a RowSink receives it (its meaning given by the column's type)
// or as a tagged value. Written straight from a RowSink into a message and read straight from
// the message into a RowSink, without a variant for each cell.
#pragma once

#include <appserver/AppServer.h>
#include <appserver/protocol/Wire.h>

namespace appserver::protocol {

// Rows written but not sent yet: their bytes and where each row ends.
struct WrittenRows {
    QByteArray bytes;
    QList<qsizetype> ends;
    bool isEmpty() const { return ends.isEmpty(); }
};

// Writes the rows it receives into `out`, while they take no more than `room` bytes there;
// the rows after go to `spill`. The first row always goes into `out`.
class RowWriter final : public RowSink {
public:
    RowWriter(Writer& out, qint64 room, WrittenRows& spill);

    // Moves rows kept from an earlier message from `ahead` into `out`, as many as fit.
    void takeFrom(WrittenRows& ahead, int most);
    // Writes each row of values.
    void write(const QList<Row>& rows);
    // The rows in `out`, the bytes they take there, and the cells of a row as the rows that
    // came through this sink had them.
    int rows() const { return rows_; }
    qint64 written() const { return used(); }
    qint64 cellsPerRow() const { return sunkRows_ > 0 ? cells_ / sunkRows_ : 0; }
    // Whether the rows after go to the spill.
    bool full() const { return spilling_; }
    // Fills in the count; nothing more may be written.
    void finish();

    void null() override;
    void integer(qint64 value) override;
    void real(double value) override;
    void text(QByteArrayView utf8) override;
    void dateTime(qint64 julianDay, int msecsOfDay) override;
    void value(const QVariant& value) override;
    void endRow() override;

private:
    // Where the next cell goes, counted when it goes to `out`.
    Writer& target() {
        if (spilling_)
            return spillWriter_;
        ++rowCells_;
        return out_;
    }
    qint64 used() const { return out_.buffer().size() - start_; }

    Writer& out_;
    qint64 room_;
    WrittenRows& spill_;
    Writer spillWriter_;
    qsizetype slot_;
    qsizetype start_;
    qsizetype rowStart_;
    int rows_ = 0;
    qint64 cells_ = 0;
    qint64 sunkRows_ = 0;
    qint64 rowCells_ = 0;
    bool spilling_ = false;
};

// Writes `rows` whole, without a room.
void writeRows(Writer& out, const QList<Row>& rows);

// Reads rows of `columns` into `sink`; returns how many. Throws ProtocolError for a row without
// a cell for each column, or a cell whose form its column's type cannot have.
int readRows(Reader& in, const QList<Column>& columns, RowSink& sink);
// The same a row at a time: the count of the rows that follow, then each row.
quint32 readRowCount(Reader& in, const QList<Column>& columns);
void readRow(Reader& in, const QList<Column>& columns, RowSink& sink);

} // namespace appserver::protocol
