// Many clients of one daemon at once: read throughput, and one client's latency while another
// keeps a worker busy.
#pragma once

#include <QString>

#include <chrono>

// The reads per second of `clients` clients that each repeat a small read of the assignments for
// `duration`, all from one instant; negative when a read went wrong or the clients did not run
// together. Each client is this program started again with
// readerOption, the port and the duration in milliseconds.
double readsPerSecond(quint16 port, int clients, std::chrono::milliseconds duration);

inline constexpr const char* readerOption = "--reader";

// One client of readsPerSecond: signs on, says "ready", waits for a line with the start instant
// (milliseconds since the epoch), reads from then for `duration` and prints how many reads it
// finished in that time, and how many milliseconds its first read and its last one lay from the
// step's start and end. Returns the exit code.
int runReader(quint16 port, std::chrono::milliseconds duration);

struct Latency {
    double medianMs = 0;
    double p99Ms = 0;
};

// The latency of `samples` SELECT 1 of one client; with `slow` set, while another client runs
// that statement to its one-second deadline over and over. Negative when a read went wrong.
Latency victimLatency(quint16 port, int samples, const QString& slow = {});
