// Many clients of one daemon at once: read throughput, and one client's latency while another
// keeps a worker busy.
#pragma once

#include <QString>

#include <chrono>

// One step of reads: how many, and where the processors' time went meanwhile, which tells
// whether the daemon, its clients or the rest of the machine set the pace.
struct Throughput {
    double readsPerSecond =
        -1;                 // negative when a read went wrong or the clients did not run together
    double daemonCpuUs = 0; // the daemon's processor time per read, in microseconds
    double clientCpuUs = 0; // the clients'
    double idleCores = 0;   // the machine's cores that stayed idle, on average
};

// `clients` clients that each repeat a small read of the assignments for `duration`, all from one
// instant, against the daemon `daemonPid` listening on `port`; each signs on as the user of a
// clerk of its own while there are clerks enough. Each client is this program started again with
// readerOption, the port, the duration in milliseconds and its clerk.
Throughput readsPerSecond(quint16 port, qint64 daemonPid, int clients,
                          std::chrono::milliseconds duration);

inline constexpr const char* readerOption = "--reader";

// One client of readsPerSecond: signs on as `clerk`, says "ready", waits for a line with the start
// instant (milliseconds since the epoch), reads from then for `duration` and prints how many reads
// it finished in that time, how many milliseconds its first read and its last one lay from the
// step's start and end, and the microseconds of processor time it took meanwhile. Returns the
// exit code.
int runReader(quint16 port, std::chrono::milliseconds duration, int clerk);

struct Latency {
    double medianMs = 0;
    double p99Ms = 0;
};

// The latency of `samples` SELECT 1 of one client; with `slow` set, while another client runs
// that statement to its one-second deadline over and over. Negative when a read went wrong.
Latency victimLatency(quint16 port, int samples, const QString& slow = {});
