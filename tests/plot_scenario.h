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

#include "platform/program_identity.h"
#include "platform/sim_machine.h"
#include "platform/test_platform.h"
#include "tests/system_fixture.h"

// A fresh system with the port accesses recorded.
inline void startPlotScenario(const ProgramIdentity& identity = gravlinIdentity)
{
    startSystem(identity);
    portRecord().recordCalls = true;
}

inline std::string plotFixture(const std::string& name)
{
    return std::string(FIXTURES_DIR) + "/plot/" + name;
}

// A line the tool drew: from where it was lowered to where it was lifted.
struct Stroke {
    int64_t x0, y0, x1, y1;
    bool operator==(const Stroke&) const = default;
};

// The strokes made with Z at toolDownZ, read back from the data register writes on the port
// record the way the drives see them: a rising step line moves its motor one step, down when
// its direction line is high.
inline std::vector<Stroke> strokes(int64_t toolDownZ)
{
    std::array<int64_t, 3> at{};
    uint8_t previous = 0;
    bool down = false;
    std::vector<Stroke> drawn;
    for (const PortAccess& a : portRecord().accesses) {
        if (a.isRead || a.address != simDataPort) continue;
        for (int axis = 0; axis < 3; ++axis) {
            const uint8_t stepBit = static_cast<uint8_t>(1 << axis);
            if ((a.value & stepBit) && !(previous & stepBit)) at[axis] += (a.value & (stepBit << 4)) ? -1 : 1;
        }
        previous = a.value;
        if (!down && at[2] == toolDownZ) drawn.push_back({at[0], at[1], at[0], at[1]});
        down = at[2] == toolDownZ;
        if (down) {
            drawn.back().x1 = at[0];
            drawn.back().y1 = at[1];
        }
    }
    return drawn;
}

class PlotScenario : public ::testing::Test {
protected:
    void SetUp() override { startPlotScenario(); }
};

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
