/*
 * Keeps records as parallel columns, where a record is the same index in each column. Values come
 * in as whole records or cell by cell, are packed by the column's kind, and are turned back into
 * QVariant by value(). Text cells hold ids into a pool that belongs to the column. Searches go
 * through withTest, which chooses one comparison for the column and the matcher; find and tester
 * then apply it to record numbers.
 */
#include "host/core/data/RecordStore.h"

#include "host/core/data/Currency.h"
#include "host/core/data/RecordMatch.h"
#include "host/core/data/Values.h"

#include <QDateTime>

#include <algorithm>

namespace host {

namespace {

// A moment as its local date and time in one number: the day's Julian number times the
// milliseconds of a day, plus the milliseconds since midnight. Comparing two packed moments
// compares the moments, without the time-zone look-up that a QDateTime needs.
constexpr qint64 kMsPerDay = 86'400'000;

// Day 2451545 (1 January 2000) at 01:00 gives 2451545 * 86400000 + 3600000 = 211813491600000.
qint64 packMoment(qint64 julianDay, int msecsOfDay) {
    return julianDay * kMsPerDay + msecsOfDay;
}

qint64 packMoment(const QDateTime& value) {
    // Moments in another time zone are brought to local time first, so that equal moments pack to
    // equal numbers.
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    return packMoment(local.date().toJulianDay(), local.time().msecsSinceStartOfDay());
}

QDateTime unpackMoment(qint64 packed) {
    // The split is exact because the milliseconds since midnight stay below kMsPerDay.
    return QDateTime(QDate::fromJulianDay(packed / kMsPerDay),
                     QTime::fromMSecsSinceStartOfDay(int(packed % kMsPerDay)));
}

// Writes `value` at `at`, inserting or overwriting.
template <class T> void place(std::vector<T>& cells, qsizetype at, T value, bool inserting) {
    // Overwriting needs an existing cell, while inserting also accepts the position just past the
    // end. T is deduced from both the vector and the value, so callers must pass exactly the cell
    // type.
    if (!inserting)
        cells[size_t(at)] = std::move(value);
    else if (at == qsizetype(cells.size()))
        cells.push_back(std::move(value));
    else
        cells.insert(cells.begin() + at, std::move(value));
}

} // namespace

RecordStore::Kind RecordStore::kindOf(TFieldType type) {
    switch (type) {
    case ftSmallint:
        return Kind::SmallInt;
    case ftInteger:
        return Kind::Integer;
    case ftFloat:
        return Kind::Float;
    case ftCurrency:
        return Kind::Currency;
    case ftDateTime:
        return Kind::DateTime;
    case ftBlob:
    case ftGraphic:
        return Kind::Bytes;
    case ftString:
    case ftWideString:
    // A field of unknown type is kept as text.
    case ftUnknown:
        break;
    }
    return Kind::Text;
}

// A column's first string needs no index yet (a result of one record never does): the index is
// built from the strings when another one comes.
quint32 RecordStore::TextPool::intern(const QString& text) {
    if (strings.size() > 1)
        return intern(QByteArrayView(text.toUtf8()));
    // Index 0 already holds the null text, so the first string lands at 1.
    strings.append(text);
    return 1;
}

quint32 RecordStore::TextPool::intern(QByteArrayView utf8) {
    if (strings.size() == 1) {
        strings.append(QString::fromUtf8(utf8));
        return 1;
    }
    const std::string_view key(utf8.data(), size_t(utf8.size()));
    // A repeat of the previous string is answered without hashing. lastKey points at a key inside
    // ids; adding entries leaves that address valid, but clearing ids does not, so the two are
    // reset together.
    if (lastKey && *lastKey == key)
        return last;
    // The index is missing after the first string and after squeeze(). With only "A" in the pool,
    // the arrival of "B" first indexes "A" as 1, and "B" then gets 2. Id 0 is left out, as it
    // stands for null.
    if (ids.empty())
        for (qsizetype id = 1; id < strings.size(); ++id)
            ids.emplace(strings[id].toUtf8().toStdString(), quint32(id));
    auto found = ids.find(key);
    if (found == ids.end()) {
        // The pool's size before the append is the index the new string will have, so the id is
        // taken first.
        found = ids.emplace(std::string(key), quint32(strings.size())).first;
        strings.append(QString::fromUtf8(utf8));
    }
    lastKey = &found->first;
    return last = found->second;
}

// A store of a few records keeps its columns, emptied, for records of the same kinds: a dataset
// opened again and again for one record (a look-up) then allocates nothing for them.
constexpr int keptRecords = 64;

void RecordStore::emptyColumns() {
    for (Column& column : columns_) {
        std::visit([](auto& cells) { cells.clear(); }, column.cells);
        column.nulls.clear();
        // The null text at index 0 stays, so ids start from 1 again.
        column.text.strings.resize(1);
        column.text.ids.clear();
        column.text.lastKey = nullptr;
    }
    count_ = 0;
}

void RecordStore::clear() {
    // Up to 64 records the columns stay. From 65 on the store is left without columns, and reset()
    // with the kinds must come before new records.
    if (count_ <= keptRecords)
        emptyColumns();
    else
        reset({});
}

void RecordStore::reset(const QList<Kind>& kinds) {
    // Columns are reused only when the kinds agree in number and order; this form of std::equal
    // compares the lengths too.
    if (count_ <= keptRecords &&
        std::equal(columns_.begin(), columns_.end(), kinds.begin(), kinds.end(),
                   [](const Column& column, Kind kind) { return column.kind == kind; })) {
        emptyColumns();
        return;
    }
    columns_.clear();
    columns_.resize(size_t(kinds.size()));
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        Column& column = columns_[size_t(i)];
        column.kind = kinds[i];
        // The vector chosen here must be the one that put, value and the append methods request
        // for the kind, since std::get throws on another alternative. Currency and DateTime share
        // qint64 and are told apart by kind alone.
        switch (column.kind) {
        case Kind::Text:
            column.cells.emplace<std::vector<quint32>>();
            break;
        case Kind::SmallInt:
            column.cells.emplace<std::vector<qint16>>();
            break;
        case Kind::Integer:
            column.cells.emplace<std::vector<qint32>>();
            break;
        case Kind::Float:
            column.cells.emplace<std::vector<double>>();
            break;
        case Kind::Currency:
        case Kind::DateTime:
            column.cells.emplace<std::vector<qint64>>();
            break;
        case Kind::Bytes:
            column.cells.emplace<std::vector<QByteArray>>();
            break;
        }
    }
    count_ = 0;
}

void RecordStore::reserve(qsizetype records) {
    for (Column& column : columns_) {
        std::visit([records](auto& cells) { cells.reserve(size_t(records)); }, column.cells);
        // Text and byte columns mark null in the cell itself, by id 0 or a null QByteArray, so
        // their nulls vector stays empty.
        if (column.kind != Kind::Text && column.kind != Kind::Bytes)
            column.nulls.reserve(size_t(records));
    }
}

// Text and bytes return early because the cell carries the null. The other kinds write 0 as a
// placeholder for null and then the mark, so cells and nulls keep the same length.
void RecordStore::put(Column& column, qsizetype at, const QVariant& value, bool inserting) {
    const bool null = values::isNull(value);
    switch (column.kind) {
    case Kind::Text:
        place(std::get<std::vector<quint32>>(column.cells), at,
              null ? 0u : column.text.intern(values::toText(value)), inserting);
        return;
    case Kind::Bytes:
        place(std::get<std::vector<QByteArray>>(column.cells), at,
              null ? QByteArray() : value.toByteArray(), inserting);
        return;
    case Kind::SmallInt:
        place(std::get<std::vector<qint16>>(column.cells), at,
              null ? qint16(0) : qint16(values::toInteger(value)), inserting);
        break;
    case Kind::Integer:
        place(std::get<std::vector<qint32>>(column.cells), at,
              null ? 0 : qint32(values::toInteger(value)), inserting);
        break;
    case Kind::Float:
        place(std::get<std::vector<double>>(column.cells), at, null ? 0.0 : values::toDouble(value),
              inserting);
        break;
    case Kind::Currency:
        // Kept as the scaled integer, from which value() rebuilds the amount through fromScaled.
        place(std::get<std::vector<qint64>>(column.cells), at,
              null ? qint64(0) : values::toCurrency(value).scaled(), inserting);
        break;
    case Kind::DateTime:
        place(std::get<std::vector<qint64>>(column.cells), at,
              null ? qint64(0) : packMoment(values::toDateTime(value)), inserting);
        break;
    }
    place(column.nulls, at, null, inserting);
}

void RecordStore::append(const QVariantList& values) {
    insert(count_, values);
}

void RecordStore::appendNull(int column) {
    // count_ rises only in endRecord, so until then it is the position just past the column's last
    // complete record. Each column must get exactly one cell before endRecord, or the columns fall
    // out of step.
    put(columns_[size_t(column)], count_, QVariant(), true);
}

void RecordStore::appendInteger(int index, qint64 value) {
    Column& column = columns_[size_t(index)];
    // Meant for SmallInt and Integer columns only: for another kind std::get throws. The value
    // must fit the column's type, as the cast checks no range.
    if (column.kind == Kind::SmallInt)
        std::get<std::vector<qint16>>(column.cells).push_back(qint16(value));
    else
        std::get<std::vector<qint32>>(column.cells).push_back(qint32(value));
    column.nulls.push_back(false);
}

void RecordStore::appendReal(int index, double value) {
    Column& column = columns_[size_t(index)];
    std::get<std::vector<double>>(column.cells).push_back(value);
    column.nulls.push_back(false);
}

void RecordStore::appendText(int index, QByteArrayView utf8) {
    Column& column = columns_[size_t(index)];
    // No null mark is needed: intern gives ids from 1 up, and 0 is the null.
    std::get<std::vector<quint32>>(column.cells).push_back(column.text.intern(utf8));
}

void RecordStore::appendDateTime(int index, qint64 julianDay, int msecsOfDay) {
    Column& column = columns_[size_t(index)];
    // The day and time must already be local, since nothing is converted here.
    std::get<std::vector<qint64>>(column.cells).push_back(packMoment(julianDay, msecsOfDay));
    column.nulls.push_back(false);
}

void RecordStore::appendValue(int column, const QVariant& value) {
    put(columns_[size_t(column)], count_, value, true);
}

void RecordStore::squeeze() {
    for (Column& column : columns_) {
        std::visit([](auto& cells) { cells.shrink_to_fit(); }, column.cells);
        column.nulls.shrink_to_fit();
        // The strings stay, so existing ids remain valid and intern can rebuild the index if more
        // text comes.
        column.text.ids.clear();
        column.text.lastKey = nullptr;
        column.text.strings.squeeze();
    }
}

void RecordStore::insert(int raw, const QVariantList& values) {
    // A list shorter than the columns leaves the rest null, because QList::value gives an invalid
    // QVariant past the end. Records from raw on move up by one, so record numbers held elsewhere
    // shift.
    for (size_t i = 0; i < columns_.size(); ++i)
        put(columns_[i], raw, values.value(qsizetype(i)), true);
    ++count_;
}

void RecordStore::assign(int raw, const QVariantList& values) {
    // Text that was replaced stays in the pool until the store is emptied, since other cells may
    // share its id.
    for (size_t i = 0; i < columns_.size(); ++i)
        put(columns_[i], raw, values.value(qsizetype(i)), false);
}

void RecordStore::remove(int raw) {
    for (Column& column : columns_) {
        std::visit([raw](auto& cells) { cells.erase(cells.begin() + raw); }, column.cells);
        // Text and byte columns have no marks to erase. Later records move down by one.
        if (!column.nulls.empty())
            column.nulls.erase(column.nulls.begin() + raw);
    }
    --count_;
}

QVariant RecordStore::value(int raw, int index) const {
    const Column& column = columns_[size_t(index)];
    if (!column.nulls.empty() && column.nulls[size_t(raw)])
        return {};
    switch (column.kind) {
    case Kind::Text: {
        const quint32 id = std::get<std::vector<quint32>>(column.cells)[size_t(raw)];
        return id == 0 ? QVariant() : QVariant(column.text.strings[id]);
    }
    case Kind::Bytes: {
        const QByteArray& bytes = std::get<std::vector<QByteArray>>(column.cells)[size_t(raw)];
        // A null array reads as null, while an empty one that is not null stays a value.
        return bytes.isNull() ? QVariant() : QVariant(bytes);
    }
    case Kind::SmallInt:
        // fromValue keeps the type qint16; a plain conversion would promote the value to int.
        return QVariant::fromValue(std::get<std::vector<qint16>>(column.cells)[size_t(raw)]);
    case Kind::Integer:
        return std::get<std::vector<qint32>>(column.cells)[size_t(raw)];
    case Kind::Float:
        return std::get<std::vector<double>>(column.cells)[size_t(raw)];
    case Kind::Currency:
        return QVariant::fromValue(
            Currency::fromScaled(std::get<std::vector<qint64>>(column.cells)[size_t(raw)]));
    case Kind::DateTime:
        return unpackMoment(std::get<std::vector<qint64>>(column.cells)[size_t(raw)]);
    }
    return {};
}

QVariantList RecordStore::record(int raw) const {
    QVariantList result;
    result.reserve(qsizetype(columns_.size()));
    for (size_t i = 0; i < columns_.size(); ++i)
        result.append(value(raw, int(i)));
    return result;
}

// Calls `visit` with a test of one record's value in `column` against the matcher, made for the
// column's kind so that a scan compares the typed values where they are kept.
template <class Visit>
void RecordStore::withTest(int index, const KeyMatcher& matcher, Visit&& visit) const {
    const Column& column = columns_[size_t(index)];
    using MatchKind = KeyMatcher::Kind;
    const std::vector<bool>& nulls = column.nulls;
    if (column.kind == Kind::Text) {
        // Each distinct string is compared once, the first time a record holds it.
        const auto& ids = std::get<std::vector<quint32>>(column.cells);
        // One verdict per string id: -1 not compared yet, 0 refused, 1 accepted. With 10,000
        // records over three distinct strings, matchesText runs at most four times, null text
        // included. The vector is shared so that copies of the test use the same verdicts.
        auto verdicts =
            std::make_shared<std::vector<qint8>>(size_t(column.text.strings.size()), -1);
        visit([&ids, &matcher, &strings = column.text.strings, verdicts](int raw) {
            const quint32 id = ids[size_t(raw)];
            qint8& verdict = (*verdicts)[id];
            if (verdict < 0)
                verdict = matcher.matchesText(strings[id]) ? 1 : 0;
            return verdict == 1;
        });
        return;
    }
    // A null key is answered from the marks alone. Byte columns have none and go on to the general
    // test at the end.
    if (matcher.kind() == MatchKind::Null && !nulls.empty()) {
        visit([&nulls](int raw) { return bool(nulls[size_t(raw)]); });
        return;
    }
    auto numbers = [&](const auto& cells, auto key) {
        visit([&cells, &nulls, key](int raw) {
            // The mark must be checked too, because a null cell holds 0 and would otherwise match
            // a key of 0. Integers are compared with a double, so a key of 2.5 matches none of
            // them.
            return cells[size_t(raw)] == key && !nulls[size_t(raw)];
        });
    };
    // Only number and moment keys are compared in place; other matchers take the Bytes branch and
    // so reach the general test.
    switch (matcher.kind() == MatchKind::Number || matcher.kind() == MatchKind::DateTime
                ? column.kind
                : Kind::Bytes) {
    case Kind::SmallInt:
        numbers(std::get<std::vector<qint16>>(column.cells), matcher.number());
        return;
    case Kind::Integer:
        numbers(std::get<std::vector<qint32>>(column.cells), matcher.number());
        return;
    case Kind::Float:
        numbers(std::get<std::vector<double>>(column.cells), matcher.number());
        return;
    case Kind::Currency: {
        // Currency values compare as the doubles they stand for.
        const auto& cells = std::get<std::vector<qint64>>(column.cells);
        const double key = matcher.number();
        visit([&cells, &nulls, key](int raw) {
            return !nulls[size_t(raw)] &&
                   Currency::fromScaled(cells[size_t(raw)]).toDouble() == key;
        });
        return;
    }
    case Kind::DateTime:
        // The key is packed once, in the same way as the cells, so moments match to the
        // millisecond.
        numbers(std::get<std::vector<qint64>>(column.cells), packMoment(matcher.dateTime()));
        return;
    case Kind::Text:
    case Kind::Bytes:
        break;
    }
    // The slower way: each value is built as a QVariant and handed to the matcher.
    visit([this, index, &matcher](int raw) { return matcher.matches(value(raw, index)); });
}

int RecordStore::find(int column, const KeyMatcher& matcher, std::span<const int> raws) const {
    int found = -1;
    withTest(column, matcher, [&](auto test) {
        for (size_t i = 0; i < raws.size(); ++i) {
            if (test(raws[i])) {
                // The position in raws, not the record number: with raws 4, 7, 9 and a match in
                // record 7 the result is 1. The return leaves only the visitor, so found carries
                // the result out.
                found = int(i);
                return;
            }
        }
    });
    return found;
}

int RecordStore::find(int column, const KeyMatcher& matcher, int from, int to) const {
    int found = -1;
    withTest(column, matcher, [&](auto test) {
        // Here the record number itself is the result; an empty range gives -1.
        for (int raw = from; raw < to; ++raw) {
            if (test(raw)) {
                found = raw;
                return;
            }
        }
    });
    return found;
}

std::function<bool(int raw)> RecordStore::tester(int column, const KeyMatcher& matcher) const {
    std::function<bool(int)> result;
    // The returned test refers to the matcher and to this store's columns, so both must outlive
    // it. Get a new one after the records change: verdicts for text are sized for the strings
    // present now.
    withTest(column, matcher, [&](auto test) { result = test; });
    return result;
}

} // namespace host
