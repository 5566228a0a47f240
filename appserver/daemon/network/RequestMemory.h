// Bounds the memory that SQLite takes for one request. SQLite's allocations are counted for the
// thread that made them, wherever they are freed, and while a request runs on a thread that
// thread's count may grow by a fixed amount at most: beyond it SQLite is refused the memory and
// fails the statement, which the client hears of.
#pragma once

#include <QtGlobal>

namespace appserver::daemon::requestMemory {

// Counts SQLite's allocations from now on; before SQLite is first used, once per process.
// Throws std::runtime_error when SQLite is already in use.
void install();

// SQLite's memory counted for this thread, in bytes.
qint64 counted();

// While it lives, SQLite's memory counted for this thread may grow by `bytes` at most.
class Bound {
public:
    explicit Bound(qint64 bytes);
    ~Bound();
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

private:
    qint64 before_;
};

} // namespace appserver::daemon::requestMemory
