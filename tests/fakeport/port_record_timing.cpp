// The step timing of a real program from the fake port's record: the intervals between its X
// steps toward more steps (a line drawn at one feed), and the direction set-up times (from the
// write that changed a direction line to the write that raised the next step line).
//
//     port_record_timing RECORD
#include <cstdio>
#include <vector>

#include "tests/fakeport/port_record.h"

namespace {

double microseconds(int64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1000; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: port_record_timing RECORD\n");
        return 2;
    }
    const fake_port::DecodedRecord record = fake_port::decodeRecord(argv[1]);
    if (!record.problem.empty()) {
        std::fprintf(stderr, "port_record_timing: %s\n", record.problem.c_str());
        return 1;
    }
    const std::vector<int64_t>& steps = record.xPlusStepTimes;
    if (steps.size() > 2) {
        std::vector<int64_t> intervals;
        for (std::size_t i = 1; i < steps.size(); ++i) intervals.push_back(steps[i] - steps[i - 1]);
        const int64_t median = fake_port::quantile(intervals, 0.5);
        std::vector<int64_t> deviations;
        for (int64_t interval : intervals) deviations.push_back(interval > median ? interval - median : median - interval);
        std::printf("X steps %zu: median interval %.1f us, deviation p50 %.1f us, p99 %.1f us, p99.9 %.1f us, worst %.1f us\n",
                    steps.size(), microseconds(median), microseconds(fake_port::quantile(deviations, 0.5)),
                    microseconds(fake_port::quantile(deviations, 0.99)),
                    microseconds(fake_port::quantile(deviations, 0.999)), microseconds(fake_port::quantile(deviations, 1)));
    }
    const std::vector<int64_t>& setups = record.directionSetups;
    if (!setups.empty()) {
        std::printf("direction changes %zu: set-up before the next step min %.1f us, median %.1f us, p99 %.1f us, max %.1f us\n",
                    setups.size(), microseconds(fake_port::quantile(setups, 0)), microseconds(fake_port::quantile(setups, 0.5)),
                    microseconds(fake_port::quantile(setups, 0.99)), microseconds(fake_port::quantile(setups, 1)));
    }
    return 0;
}
