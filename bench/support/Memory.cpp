/*
 * Reads memory figures from glibc and from Linux's /proc, so it works only there.
 */
#include "Memory.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace bench {

MemoryUse memoryNow() {
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    long size = 0;
    long resident = 0;
    // The first two numbers are total and resident size, both in pages.
    std::ifstream("/proc/self/statm") >> size >> resident;
    return {qint64(heap.uordblks + heap.hblkhd), qint64(resident) * sysconf(_SC_PAGESIZE)};
}

bool resetResidentPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 resets the VmHWM peak that residentPeakBytes reads.
    clear << "5";
    // A refused write shows in the stream state only after flushing.
    clear.flush();
    return bool(clear);
}

qint64 residentPeakBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024; // in kB
    }
    return 0;
}

} // namespace bench
