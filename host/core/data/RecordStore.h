// The records of an open dataset, kept column by column in typed arrays: numbers and moments
// as plain values with a null mark, text as ids into the column's pool of distinct strings,
// binary data as byte arrays. A value becomes a QVariant only when it is read.
#pragma once

#include "host/core/data/DataTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace host {

class KeyMatcher;

class RecordStore {
public:
    enum class Kind : quint8 { Text, SmallInt, Integer, Float, Currency, DateTime, Bytes };
    static Kind kindOf(TFieldType type);

    // Empties the store and gives it one column of each kind.
    void reset(const QList<Kind>& kinds);
    // Empties the store; one of a few records keeps its columns for records of the same kinds.
    void clear();
    int count() const { return count_; }
    void reserve(qsizetype records);

    // A record's values, one per column, each null or in the form the column's field keeps
    // (QString, qint16, int, double, Currency, QDateTime, QByteArray).
    void append(const QVariantList& values);
    // Appending a record cell by cell, in column order, each value already in its column's
    // kind; endRecord completes it.
    void appendNull(int column);
    void appendInteger(int column, qint64 value);
    void appendReal(int column, double value);
    // Non-empty UTF-8 text.
    void appendText(int column, QByteArrayView utf8);
    void appendDateTime(int column, qint64 julianDay, int msecsOfDay);
    void appendValue(int column, const QVariant& value);
    void endRecord() { ++count_; }
    // Gives back the room kept for growing and the index of the distinct strings.
    void squeeze();
    void insert(int raw, const QVariantList& values);
    void assign(int raw, const QVariantList& values);
    void remove(int raw);

    QVariant value(int raw, int column) const;
    QVariantList record(int raw) const;

    // The first of `raws` (record numbers in the order to search) whose value in `column` the
    // matcher accepts, as its index into `raws`; -1 when none does.
    int find(int column, const KeyMatcher& matcher, std::span<const int> raws) const;
    // The first record of [from, to) whose value in `column` the matcher accepts; -1 when none.
    int find(int column, const KeyMatcher& matcher, int from, int to) const;
    // A test of one record's value in `column`, for searches on several keys.
    std::function<bool(int raw)> tester(int column, const KeyMatcher& matcher) const;

private:
    // Distinct strings of a text column; id 0 is the null text. The index by UTF-8 bytes is
    // built again when a string comes after it was dropped.
    struct TextPool {
        struct Hash {
            using is_transparent = void;
            size_t operator()(std::string_view bytes) const {
                return std::hash<std::string_view>()(bytes);
            }
        };
        QList<QString> strings{QString()};
        std::unordered_map<std::string, quint32, Hash, std::equal_to<>> ids;
        const std::string* lastKey = nullptr;
        quint32 last = 0;
        quint32 intern(QByteArrayView utf8);
        quint32 intern(const QString& text);
    };
    using Cells = std::variant<std::vector<qint16>, std::vector<qint32>, std::vector<double>,
                               std::vector<qint64>, std::vector<quint32>, std::vector<QByteArray>>;
    struct Column {
        Kind kind = Kind::Text;
        Cells cells;
        std::vector<bool> nulls; // numbers and moments only
        TextPool text;
    };

    void emptyColumns();
    void put(Column& column, qsizetype at, const QVariant& value, bool inserting);
    template <class Visit>
    void withTest(int column, const KeyMatcher& matcher, Visit&& visit) const;

    std::vector<Column> columns_;
    int count_ = 0;
};

} // namespace host
