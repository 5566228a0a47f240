/*
 * Folds values one by one into a running FNV-1a hash, so their order matters as well as their
 * content. Row ends only raise a counter, which the equality test compares along with the value
 * count and the hash.
 */
#include "ValueDigest.h"

#include <QDateTime>

#include <stdexcept>

namespace bench {
namespace {

enum class Kind : char { Null, Integer, Float, Text, DateTime };

} // namespace

void ValueDigest::mix(const void* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        hash_ ^= static_cast<const unsigned char*>(bytes)[i];
        hash_ *= 1099511628211ull; // FNV-1a prime
    }
}

void ValueDigest::add(const QVariant& value) {
    ++values_;
    auto tagged = [this](Kind kind, const void* bytes, size_t size) {
        // The kind goes in first, so that integer 0 and floating-point 0.0, both eight zero bytes,
        // still give different hashes.
        mix(&kind, 1);
        mix(bytes, size);
    };
    // Tested before the type, because a null can carry a type and would otherwise be hashed as
    // that type's default, such as 0.
    if (value.isNull()) {
        tagged(Kind::Null, nullptr, 0);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong: {
        // Widened to 64 bits, so a 5 held as qint16 and a 5 held as int hash alike.
        const qint64 number = value.toLongLong();
        tagged(Kind::Integer, &number, sizeof number);
        return;
    }
    case QMetaType::Double: {
        const double number = value.toDouble();
        tagged(Kind::Float, &number, sizeof number);
        return;
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        const qsizetype length = text.size();
        tagged(Kind::Text, text.utf16(), size_t(length) * sizeof(char16_t));
        mix(&length, sizeof length); // "ab","c" differs from "a","bc"
        return;
    }
    case QMetaType::QDateTime: {
        // Hashes the instant, so equal moments expressed in different time zones match.
        const qint64 msecs = value.toDateTime().toMSecsSinceEpoch();
        tagged(Kind::DateTime, &msecs, sizeof msecs);
        return;
    }
    default:
        throw std::runtime_error(std::string("unexpected value type ") + value.typeName());
    }
}

qint64 naturalSize(const QVariant& value) {
    if (value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Short:
        return 2;
    case QMetaType::Int:
        return 4;
    case QMetaType::Double:
    case QMetaType::QDateTime:
        return 8;
    case QMetaType::QString:
        // Bytes, not characters: "PEÑA" counts 5.
        return value.toString().toUtf8().size();
    default:
        throw std::runtime_error(std::string("unexpected value type ") + value.typeName());
    }
}

} // namespace bench
