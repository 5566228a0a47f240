#include "network/CursorLimit.h"

#include <algorithm>

#include <sys/resource.h>

namespace appserver::daemon {
namespace {

// A SQLite connection holds the database, its journal and its shared memory open; a few more
// for whatever else the process opens.
constexpr rlim_t descriptorsPerCursor = 4;
constexpr rlim_t descriptorsSpared = 256;
constexpr int mostEver = 65536;

} // namespace

int CursorLimit::fromDescriptors(int connections) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return mostEver;
    const rlim_t used = rlim_t(connections) + descriptorsSpared;
    return limit.rlim_cur <= used
               ? 0
               : int(std::min<rlim_t>((limit.rlim_cur - used) / descriptorsPerCursor, mostEver));
}

std::shared_ptr<void> CursorLimit::take() {
    int open = open_.load();
    do {
        if (open >= most_)
            return nullptr;
    } while (!open_.compare_exchange_weak(open, open + 1));
    return std::shared_ptr<void>(this, [self = shared_from_this()](void*) { --self->open_; });
}

} // namespace appserver::daemon
