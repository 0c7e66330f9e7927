// What the plot and homing scenarios look at: fixture files, the tool path the simulated machine
// drew, step pulses on the port record, and runs that stop where the program waits for a key.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim_machine.h"
#include "platform/test_platform.h"

inline std::string plotFixture(const std::string& name)
{
    return std::string(FIXTURES_DIR) + "/plot/" + name;
}

struct DrawnSegment {
    int64_t x0, y0, x1, y1;
    bool operator==(const DrawnSegment&) const = default;
};

// The lines the machine made with the tool down (Z at toolDownZ), from its simplified path.
inline std::vector<DrawnSegment> drawnSegments(int64_t toolDownZ)
{
    const std::vector<std::array<int64_t, 3>> path = simFinishedPath();
    std::vector<DrawnSegment> drawn;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const auto& a = path[i - 1];
        const auto& b = path[i];
        if (a[2] == toolDownZ && b[2] == toolDownZ) drawn.push_back({a[0], a[1], b[0], b[1]});
    }
    return drawn;
}

inline std::array<int64_t, 3> motorXYZ()
{
    const auto& p = simMachine().position;
    return {p[simX], p[simY], p[simZ]};
}

// Data register writes that raise an X, Y or Z step line, in order.
inline std::vector<PortAccess> stepPulseWrites()
{
    std::vector<PortAccess> pulses;
    for (const PortAccess& a : portRecord().accesses)
        if (!a.isRead && a.address == simDataPort && (a.value & 0x07) != 0) pulses.push_back(a);
    return pulses;
}

// Runs the action; true when it stopped because the program waited for a key the script does
// not have (the screen then shows what the operator would see).
inline bool stopsAtKeyWait(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

// Keys an operator gives one by one, long after the program started waiting for them (a key
// pressed before a prompt is shown is discarded by it).
constexpr uint64_t operatorPause = 1'000'000'000;  // 1000 s of virtual time
inline void pressKeysLater(const std::string& keys)
{
    uint64_t at = virtualMicroseconds();
    for (const char key : keys) pressKey(static_cast<uint8_t>(key), at += operatorPause);
}

inline bool rowHas(int row, const std::string& text)
{
    return screenRow(row).find(text) != std::string::npos;
}

// Runs the test in another directory, so that file names stay short on the screen.
class InDirectory {
public:
    explicit InDirectory(const std::string& directory)
    {
        char buffer[4096];
        previous_ = getcwd(buffer, sizeof buffer) ? buffer : ".";
        if (chdir(directory.c_str()) != 0) previous_.clear();
    }
    ~InDirectory()
    {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) previous_.clear();
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::string previous_;
};
