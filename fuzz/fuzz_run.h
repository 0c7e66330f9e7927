// What both fuzz targets share: a private working directory, the input written there as a file,
// the operator's answers, and a stop when an invariant breaks.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/test_platform.h"

// Moves the process once into a fresh temporary directory (under TMPDIR, else /tmp), so that the
// files a run writes (the settings, the drawing) never land beside the developer's own.
inline void enterFuzzDirectory()
{
    static const bool entered = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
            std::perror("fuzz directory");
            std::abort();
        }
        return true;
    }();
    (void)entered;
}

inline void writeWholeFile(const std::string& name, const uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(name.c_str());
        std::abort();
    }
}

// Keys an operator gives one at a time, each long after the last (a wait for a key first drops
// the keys already waiting), so that each one answers one wait.
inline void scriptAnswers(uint8_t key, int count)
{
    constexpr uint64_t operatorPause = 1'000'000'000;  // 1000 s of virtual time
    for (int n = 1; n <= count; ++n) pressKey(key, static_cast<uint64_t>(n) * operatorPause);
}

// Stops the run with a reason when an invariant of the system does not hold.
inline void require(bool holds, const char* invariant)
{
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}
