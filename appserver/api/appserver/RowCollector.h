// The client values of the cells that a RowSink receives in their engine's form.
#pragma once

#include <appserver/AppServer.h>
#include <appserver/WallClock.h>

#include <QDateTime>

namespace appserver {

// A whole number as the client receives it for a column of `type` (SmallInt or Integer).
inline QVariant integerValue(qint64 value, ColumnType type) {
    return type == ColumnType::SmallInt ? QVariant::fromValue(qint16(value)) : QVariant(int(value));
}

inline QVariant dateTimeValue(qint64 julianDay, int msecsOfDay) {
    return wallclock::at(QDate::fromJulianDay(julianDay),
                         QTime::fromMSecsSinceStartOfDay(msecsOfDay));
}

// Collects what a RowSink receives as rows of client values of `columns`.
class RowCollector final : public RowSink {
public:
    explicit RowCollector(QList<Column> columns) : columns_(std::move(columns)) {}
    void null() override { row_.append(QVariant()); }
    void integer(qint64 value) override { row_.append(integerValue(value, nextType())); }
    void real(double value) override { row_.append(value); }
    void text(QByteArrayView utf8) override { row_.append(QString::fromUtf8(utf8)); }
    void dateTime(qint64 julianDay, int msecsOfDay) override {
        row_.append(dateTimeValue(julianDay, msecsOfDay));
    }
    void value(const QVariant& value) override { row_.append(value); }
    void endRow() override {
        rows_.append(std::exchange(row_, {}));
        row_.reserve(columns_.size());
    }
    QList<Row> take() { return std::move(rows_); }

private:
    ColumnType nextType() const { return columns_.at(row_.size()).type; }
    QList<Column> columns_;
    Row row_;
    QList<Row> rows_;
};

} // namespace appserver
