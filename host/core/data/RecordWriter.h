// Writes the records that an opening fetches straight into the dataset's typed storage.
#pragma once

#include "host/core/data/DataSet.h"

#include <vector>

namespace host {

// Each value the server hands over in its engine's form goes into its column as it is when
// the column's field keeps that form (or no field shows the column); any other value becomes
// the variant the client receives and is converted by the field, as opened records are.
class TDataSet::RecordWriter final : public appserver::RowSink {
public:
    explicit RecordWriter(TDataSet& dataSet);

    void null() override;
    void integer(qint64 value) override;
    void real(double value) override;
    void text(QByteArrayView utf8) override;
    void dateTime(qint64 julianDay, int msecsOfDay) override;
    void value(const QVariant& value) override;
    void endRow() override;

private:
    enum class Direct { None, Integer, Real, Text, DateTime };
    struct Column {
        appserver::ColumnType type;
        const TField* field = nullptr;
        Direct direct = Direct::None;
        int textLimit = 0; // bytes that certainly fit the field's size; 0: any
    };

    // The form a column's values keep in the store when its field has the column's own type.
    static Direct directFor(RecordStore::Kind kind);
    // The next cell, through its field's conversion.
    void converted(const QVariant& value);
    // Whether the next cell may go in as it came.
    bool goesDirect(Direct form) const;

    RecordStore& store_;
    std::vector<Column> columns_;
    int next_ = 0;
};

} // namespace host
