#include "network/RequestMemory.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>

namespace appserver::daemon::requestMemory {
namespace {

struct Account {
    std::atomic<qint64> used{0};
    std::atomic<qint64> limit{0}; // 0: none
};

// In front of every block: whose it is and the size asked for. Sixteen bytes keep the blocks
// aligned as SQLite needs them; the header itself is only as aligned as SQLite's own allocator
// makes a block, eight bytes.
struct Header {
    Account* account;
    qint64 size;
};
static_assert(sizeof(Header) == 16);

sqlite3_mem_methods base;
// Never freed: a block may outlive its thread.
thread_local Account* own = nullptr;

Account& account() {
    if (!own)
        own = new Account;
    return *own;
}

bool fits(const Account& account, qint64 more) {
    const qint64 limit = account.limit.load(std::memory_order_relaxed);
    return limit == 0 || account.used.load(std::memory_order_relaxed) + more <= limit;
}

Header* headerOf(void* block) {
    return static_cast<Header*>(block) - 1;
}

void* allocate(int size) {
    Account& mine = account();
    if (!fits(mine, size))
        return nullptr;
    auto* header = static_cast<Header*>(base.xMalloc(size + int(sizeof(Header))));
    if (!header)
        return nullptr;
    *header = {&mine, size};
    mine.used.fetch_add(size, std::memory_order_relaxed);
    return header + 1;
}

void release(void* block) {
    Header* header = headerOf(block);
    header->account->used.fetch_sub(header->size, std::memory_order_relaxed);
    base.xFree(header);
}

void* reallocate(void* block, int size) {
    Header* header = headerOf(block);
    Account* owner = header->account;
    const qint64 growth = size - header->size;
    if (growth > 0 && !fits(*owner, growth))
        return nullptr;
    auto* moved = static_cast<Header*>(base.xRealloc(header, size + int(sizeof(Header))));
    if (!moved)
        return nullptr;
    moved->size = size;
    owner->used.fetch_add(growth, std::memory_order_relaxed);
    return moved + 1;
}

int sizeOf(void* block) {
    return int(headerOf(block)->size);
}

int roundUp(int size) {
    return (size + 7) & ~7;
}

int start(void*) {
    return base.xInit(base.pAppData);
}

void stop(void*) {
    base.xShutdown(base.pAppData);
}

} // namespace

void install() {
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &base) != SQLITE_OK)
        throw std::runtime_error("SQLite's allocator cannot be read");
    sqlite3_mem_methods counting{allocate, release, reallocate, sizeOf,
                                 roundUp,  start,   stop,       nullptr};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &counting) != SQLITE_OK)
        throw std::runtime_error("SQLite is already in use; its allocations cannot be counted");
    // The engine's own statistics of its memory take one lock of the whole process on every
    // allocation, which the workers' connections would contend for; the counting above is per
    // thread and needs none of it.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

qint64 counted() {
    return account().used.load(std::memory_order_relaxed);
}

Bound::Bound(qint64 bytes) : before_(account().limit.load(std::memory_order_relaxed)) {
    if (before_ == 0)
        account().limit.store(counted() + bytes, std::memory_order_relaxed);
}

Bound::~Bound() {
    account().limit.store(before_, std::memory_order_relaxed);
}

} // namespace appserver::daemon::requestMemory
