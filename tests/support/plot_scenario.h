// What the plot and homing scenarios look at: fixture files, the tool path the simulated machine
// drew, step pulses on the port record, and the screen's rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/program_identity.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/test_platform.h"
#include "tests/support/system_fixture.h"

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

// Z with the tool down at the default settings: 0.125 inch of tool travel at -1000 steps per inch.
constexpr int64_t toolDownZ = -125;

// A line the tool drew: from where it was lowered to where it was lifted.
struct Stroke {
    int64_t x0, y0, x1, y1;
    bool operator==(const Stroke&) const = default;
};

// The strokes made with Z at downZ, read back from the data register writes on the port
// record the way the drives see them: a rising step line moves its motor one step, down when
// its direction line is high.
inline std::vector<Stroke> strokes(int64_t downZ)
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
        if (!down && at[2] == downZ) drawn.push_back({at[0], at[1], at[0], at[1]});
        down = at[2] == downZ;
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

inline bool rowHas(int row, const std::string& text)
{
    return screenRow(row).find(text) != std::string::npos;
}

// The status box's sides on its message row (columns 3 and 78) still stand: the message fits.
inline bool statusMessageInsideItsBox()
{
    const std::string side = cp437FromUtf8("│");
    const std::string row = screenRow(14);
    return row.substr(2, 1) == side && row.substr(77, 1) == side;
}
