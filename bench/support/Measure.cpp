/*
 * Reduces timing samples to a median and prints the comparison with its goal.
 */
#include "Measure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace bench {

// Takes the samples by value because sorting reorders them. An even count averages the two middle
// ones: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
double median(std::vector<double> samples) {
    if (samples.empty())
        throw std::invalid_argument("no samples");
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

void report(const std::string& what, const std::string& baseline, const Timing& timing, double goal,
            const char* unit) {
    const bool met = timing.ratio() <= goal;
    std::printf("%s: ours %.3f %s, %s %.3f %s, ratio %.2f (goal <= %.1f)%s\n", what.c_str(),
                timing.oursMs, unit, baseline.c_str(), timing.baselineMs, unit, timing.ratio(),
                goal, met ? "" : " GOAL MISSED");
    // Shows the line at once even when output goes to a pipe, where it would otherwise wait in the
    // buffer.
    std::fflush(stdout);
}

std::string timeZoneSetting() {
    const char* tz = std::getenv("TZ");
    return tz ? "TZ=" + std::string(tz) : std::string("TZ unset");
}

} // namespace bench
