// Reading the rest of a dataset's opening while the user does nothing with it.
#include "host/core/data/ReadAhead.h"

#include "host/core/ErrorReport.h"
#include "host/core/data/DataSet.h"

#include <QScopeGuard>

#include <chrono>

namespace host {

namespace {
// Well within the ten seconds a transaction may be held for a window left open.
constexpr std::chrono::milliseconds kPause(2000);
// A few milliseconds of work on the embedded server, one round trip through the daemon.
constexpr int kBatch = 4096;
} // namespace

ReadAhead::ReadAhead(TDataSet& data) : data_(data) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { guarded([this] { readBatch(); }); });
}

void ReadAhead::fetched() {
    if (reading_ || data_.AllRecordsFetched())
        return;
    timer_.start(kPause);
}

void ReadAhead::stop() {
    timer_.stop();
}

void ReadAhead::readBatch() {
    if (data_.AllRecordsFetched())
        return;
    // A record being edited is left alone; the pause starts again.
    if (data_.State() != dsBrowse) {
        timer_.start(kPause);
        return;
    }
    reading_ = true;
    const auto done = qScopeGuard([this] { reading_ = false; });
    data_.FetchRecords(kBatch);
    if (!data_.AllRecordsFetched())
        timer_.start(0);
}

} // namespace host
