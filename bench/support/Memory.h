// The process's memory as the heap and the kernel see it.
#pragma once

#include <QtGlobal>

namespace bench {

struct MemoryUse {
    qint64 heapBytes = 0;     // allocated by malloc and still in use
    qint64 residentBytes = 0; // pages in RAM
};

// Returns freed heap memory to the system first, so that the figures show what is held.
MemoryUse memoryNow();

// Starts a new peak of resident memory; false when the kernel does not allow it.
bool resetResidentPeak();
qint64 residentPeakBytes();

} // namespace bench
