// Timing of ours against a baseline by alternating repetitions, and the line that reports it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace bench {

// Milliseconds that `work` takes.
template <class Work> double elapsedMs(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> samples);

struct Timing {
    double oursMs = 0;
    double baselineMs = 0;
    double ratio() const { return oursMs / baselineMs; }
};

// Medians of `repetitions` runs of each side, alternating so that both see the same state of the
// machine, after one warm-up run of each unless the caller has just run both. Each side returns
// the milliseconds of its measured part.
enum class WarmUp { Run, AlreadyDone };
template <class Ours, class Baseline>
Timing compare(int repetitions, Ours&& ours, Baseline&& baseline, WarmUp warmUp = WarmUp::Run) {
    if (warmUp == WarmUp::Run) {
        ours();
        baseline();
    }
    std::vector<double> oursMs;
    std::vector<double> baselineMs;
    for (int i = 0; i < repetitions; ++i) {
        oursMs.push_back(ours());
        baselineMs.push_back(baseline());
    }
    return {median(std::move(oursMs)), median(std::move(baselineMs))};
}

// Prints "<what>: ours X ms, <baseline> Y ms, ratio R (goal <= G)", followed by GOAL MISSED when
// the ratio is above the goal; `unit` names the unit of the timing.
void report(const std::string& what, const std::string& baseline, const Timing& timing, double goal,
            const char* unit = "ms");

// The time-zone setting that local-time conversions run under: the value of TZ, or "unset".
std::string timeZoneSetting();

} // namespace bench
