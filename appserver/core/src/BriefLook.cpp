#include <appserver/BriefLook.h>

#include <QThread>

#include <algorithm>
#include <atomic>

namespace appserver {
namespace {

// One thread in eight cores: a client alone gets its answers without a wake-up, and a machine
// full of requests loses at most an eighth of its processors to looking.
int mostLooking() {
    static const int most = std::max(1, QThread::idealThreadCount() / 8);
    return most;
}

std::atomic<int> looking = 0;

} // namespace

BriefLook::BriefLook() : taken_(++looking <= mostLooking()) {
    if (!taken_)
        --looking;
}

BriefLook::~BriefLook() {
    if (taken_)
        --looking;
}

} // namespace appserver
