// A fingerprint of a table's values, the same for the same values whatever integer width holds
// them, and the natural size of a value.
#pragma once

#include <QVariant>

namespace bench {

class ValueDigest {
public:
    void add(const QVariant& value);
    void endRow() { ++rows_; }

    qint64 rows() const { return rows_; }
    qint64 values() const { return values_; }
    quint64 checksum() const { return hash_; }
    bool operator==(const ValueDigest&) const = default;

private:
    void mix(const void* bytes, size_t size);

    qint64 rows_ = 0;
    qint64 values_ = 0;
    quint64 hash_ = 14695981039346656037ull; // FNV-1a offset basis
};

// Bytes of the value in its natural size: 2 for a smallint, 4 for an int, 8 for a double or a
// date-time, the UTF-8 length of a text, 0 for null.
qint64 naturalSize(const QVariant& value);

} // namespace bench
