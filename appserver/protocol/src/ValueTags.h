// The first byte of each value in the compact form. Numbers are fixed: they are the protocol.
#pragma once

#include <QtGlobal>

namespace appserver::protocol {

enum class ValueTag : quint8 {
    Null = 0,
    False = 1,
    True = 2,
    Int = 3,      // int, zigzag
    SmallInt = 4, // qint16, zigzag
    Byte = 5,     // uchar
    LongInt = 6,  // qint64, zigzag
    Float = 7,    // four bytes
    Double = 8,   // eight bytes
    Text = 9,
    Bytes = 10,
    LocalDateTime = 11,  // wall-clock time: Julian day (zigzag) and milliseconds of the day
    NoDateTime = 12,     // an invalid QDateTime
    UtcDateTime = 13,    // milliseconds since the epoch (zigzag)
    OffsetDateTime = 14, // milliseconds since the epoch and the offset in seconds (zigzag)
    List = 15,
    Map = 16,
    // The cells of rows in the form a RowSink receives them: their meaning comes from the
    // column's type.
    CellInteger = 32,
    CellReal = 33,
    CellText = 34,
    CellDateTime = 35,
};

} // namespace appserver::protocol
