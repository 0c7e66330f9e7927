// What the fuzz targets share: the input written as a file, the operator's keys and answers, and a
// stop when an invariant breaks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/test_platform.h"

// True when some number in the data, at stepsPerUnit steps a file unit, asks for a move longer than
// shortestReach units but still within the step counters' reach: such inputs would only make slow
// runs. Numbers beyond the counters' reach stay in, since the job must refuse them. Numbers are the
// runs of bytes above 32, as the readers take them, the first 64 bytes of each.
inline bool asksForLongMoves(const uint8_t* data, std::size_t size, double stepsPerUnit, double shortestReach)
{
    constexpr double countersReach = 1073741823.0;
    std::size_t at = 0;
    while (at < size && data[at] != 26) {
        if (data[at] <= 32) {
            ++at;
            continue;
        }
        std::string run;
        for (; at < size && data[at] > 32 && data[at] != 26; ++at)
            if (run.size() < 64) run += static_cast<char>(data[at]);
        char* end = nullptr;
        const double value = std::strtod(run.c_str(), &end);
        if (end == run.c_str() + run.size() && std::fabs(value) > shortestReach &&
            std::fabs(value * stepsPerUnit) <= countersReach)
            return true;
    }
    return false;
}

// What the operator does during a file job, chosen by one byte that the job does not read as
// its drawing (a header byte): above 127 it presses Ctrl-X, P, p or an arrow key at a time of its
// choosing, in the middle of a move. Then answers for the pauses, prompts and messages follow, far
// apart in virtual time, so that only the waits for them take them.
inline void scriptOperator(uint8_t choice)
{
    if (choice >= 128) {
        const uint64_t at = static_cast<uint64_t>(choice & 31) * 100;
        switch ((choice >> 5) & 3) {
        case 0: pressKey(keyCtrlX, at); break;
        case 1: pressKey('P', at); break;
        case 2: pressKey('p', at); break;
        default: pressExtendedKey(scanUp, at); break;
        }
    }
    pressKeysLater(std::string(64, static_cast<char>(keyReturn)));
}

// Stops the run with a reason when an invariant of the system does not hold.
inline void require(bool holds, const char* invariant)
{
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

// The input as the file a job reads.
inline void writeInputFile(const std::string& name, const uint8_t* data, std::size_t size)
{
    require(writeFileBytes(name, std::string(reinterpret_cast<const char*>(data), size)), "the input is written whole");
}
