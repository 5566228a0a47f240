// Wall-clock date-times, as the database holds them: a date and a time of day, with no zone.
//
// A process holds them as QDateTime in one of two ways, chosen once at start-up. By default they
// are local times, which is what the host's datasets and controls work with. A server that only
// passes them on may hold them without a zone instead (as UTC values whose fields are the
// wall-clock fields): building a local QDateTime looks the offset up under a lock that every
// thread of the process shares, which caps how many rows the server's threads read together.
#pragma once

#include <QDateTime>

#include <atomic>

namespace appserver::wallclock {

namespace detail {
inline std::atomic<bool> withoutZone = false;
} // namespace detail

// Makes this process hold wall-clock times without a zone. Call it before any thread runs.
inline void holdWithoutZone() {
    detail::withoutZone = true;
}

// How this process holds its wall-clock values: in local time or in UTC.
inline Qt::TimeSpec heldAs() {
    return detail::withoutZone.load(std::memory_order_relaxed) ? Qt::UTC : Qt::LocalTime;
}

// The wall-clock value of `date` at `time`.
inline QDateTime at(QDate date, QTime time) {
    return QDateTime(date, time, heldAs());
}

// The wall-clock value of the start of `date`.
inline QDateTime startOf(QDate date) {
    return at(date, QTime(0, 0));
}

// Whether `value` is held as this process holds wall-clock values, so that its date and time
// are the wall-clock ones.
inline bool isWallClock(const QDateTime& value) {
    return value.timeSpec() == heldAs();
}

// `value` as this process's wall-clock value: a value with an offset or a zone becomes the
// local time of the same instant.
inline QDateTime of(const QDateTime& value) {
    if (!value.isValid() || isWallClock(value))
        return value;
    const QDateTime local = value.toLocalTime();
    return at(local.date(), local.time());
}

// The wall-clock value of now.
inline QDateTime now() {
    return of(QDateTime::currentDateTime());
}

} // namespace appserver::wallclock
