/*
 * Checks the configuration defaults, the values derived from them and the rounding to whole steps
 * that the derivation relies on. The tests work on shared globals: they write settings into
 * machineConfig, call setConfigDefaults or deriveConfigValues, then read the results back from
 * machineConfig, positionCounters, plotJob and portLatch. Some results depend on which program is
 * selected, so defaults are checked under both identities, and Z homing has a test for each
 * program. An edited setting reaches its derived values only through another derivation, so each
 * test derives after editing and before checking.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/machine_config.h"
#include "config/run_records.h"
#include "machine/port_signals.h"
#include "machine/step_generator.h"
#include "tests/support/system_fixture.h"

using MachineConfigDefaults = GravlinTest;

// A plain TEST rather than a fixture test, because one body covers two programs and so has to
// reset the platform itself on each pass.
TEST(MachineConfigRecord, DefaultsOfBothPrograms)
{
    for (const ProgramIdentity* identity : {&gravlinIdentity, &molvekIdentity}) {
        resetTestPlatform();
        // The program must be selected before the defaults are set, since they depend on it:
        // stepsPerInchZ becomes 1000 with threeAxis and -1000 without.
        program = identity;
        // Stale values go in first, so that the later checks for 0 and an empty name prove that
        // setConfigDefaults overwrote them. Index 200 shows that the clearing reaches far into the
        // feedDelayUs table, not just its first entry.
        machineConfig.cpuSpeedFactor = 123;
        machineConfig.lastFileName = "OLD.ASC";
        machineConfig.feedDelayUs[200] = 7;
        setConfigDefaults();
        const MachineConfig& c = machineConfig;
        // The same field names are checked in both passes, so the trace tells which program a
        // failure belongs to.
        SCOPED_TRACE(identity->name);

        struct Real {
            const char* name;
            double value, expected;
        };
        // The 64-bit value lets one table hold integer fields of different widths as well as the
        // character in testAxis.
        struct Whole {
            const char* name;
            int64_t value, expected;
        };
        // The rows copy the field values as the table is built, so it has to come after
        // setConfigDefaults. The workingStepsPerInchZ row shows that setting defaults also fills
        // the derived values, with no separate deriveConfigValues call.
        const Real reals[] = {
            {"stepsPerInchX", c.stepsPerInchX, 1000},
            {"stepsPerInchY", c.stepsPerInchY, 1000},
            {"stepsPerInchZ", c.stepsPerInchZ, identity->threeAxis ? 1000.0 : -1000.0},
            {"plotScale", c.plotScale, 1.0},
            {"backlash X + Y + Z", c.backlashX + c.backlashY + c.backlashZ, 0},
            {"homePosition X + Y + Z", c.homePositionX + c.homePositionY + c.homePositionZ, 0},
            {"workingStepsPerInchZ", c.workingStepsPerInchZ, c.stepsPerInchZ},
        };
        const Whole wholes[] = {
            {"pulseWidthFactorX", c.pulseWidthFactorX, 2000},
            {"pulseWidthFactorZ", c.pulseWidthFactorZ, 2000},
            {"pulsesPerStep", c.pulsesPerStep, 1},
            {"directionChangePauseUs", c.directionChangePauseUs, 10000},
            {"cpuSpeedFactor", c.cpuSpeedFactor, 0},
            {"parallelPort", c.parallelPort, 1},
            {"autoHomeUp", c.autoHomeUp, 2},
            {"homeRotationX", c.homeRotationX, 2},
            {"homeRotationZ", c.homeRotationZ, 2},
            {"zDirDefaultLevel", c.zDirDefaultLevel, 0},
            {"feedDelayUs[0]", c.feedDelayUs[0], 0},
            {"feedDelayUs[200]", c.feedDelayUs[200], 0},
            {"pauseColor", c.pauseColor, 15},
            {"auxCDEnabled", c.auxCDEnabled, 0},
            {"testAxis", c.testAxis, 'X'},
            {"startStopMultiplier", c.startStopMultiplier, 1},
            {"startStopCycles", c.startStopCycles, 5},
            {"stepsPerRevolution", c.stepsPerRevolution, 200},
            {"rampMode", c.rampMode, 0},
            {"rampPoints[8].steps", c.rampPoints[8].steps, 0},
            {"shortSegmentSteps", c.shortSegmentSteps, 100},
            {"shortSegmentStartDelayUs", c.shortSegmentStartDelayUs, 2000},
            {"shortSegmentStartIndex", c.shortSegmentStartIndex, 0},
            {"lastJogSteps", c.lastJogSteps, 1},
        };
        // GRAVLIN's own: the tool travel and the C axis.
        const Real gravlinReals[] = {
            {"zToolTravel", c.zToolTravel, 0.125},
            {"cAxisStepsPerRev", c.cAxisStepsPerRev, 200},
            {"cAxisToleranceDeg", c.cAxisToleranceDeg, 0},
            {"cDegreesPerStep", c.cDegreesPerStep, 1.8},
        };
        // zToolSteps is derived: 0.125 of travel times -1000 steps per inch gives -125. Likewise
        // cDegreesPerStep above is 360 / 200 = 1.8.
        const Whole gravlinWholes[] = {
            {"zToolDelay Cw + Ccw", c.zToolDelayCwUs + c.zToolDelayCcwUs, 0},
            {"manualZ", c.manualZ, 0},
            {"cAxisEnabled", c.cAxisEnabled, 0},
            {"cAxisHomeSwitch", c.cAxisHomeSwitch, 2},
            {"cAxisPulseWidthFactor", c.cAxisPulseWidthFactor, 2000},
            {"showCAngle", c.showCAngle, 0},
            {"zToolSteps", c.zToolSteps, -125},
        };
        for (const Real& field : reals) EXPECT_EQ(field.value, field.expected) << field.name;
        for (const Whole& field : wholes) EXPECT_EQ(field.value, field.expected) << field.name;
        // The line number serves both as array index and as colour offset, so renumbering auxA to
        // auxD would change the expected colours. The on and off colours of a line stay 4 apart.
        for (int line = auxA; line <= auxD; ++line) {
            EXPECT_EQ(c.auxLines[line].defaultLevel, 0);
            EXPECT_EQ(c.auxLines[line].onColor, 2 + line);
            EXPECT_EQ(c.auxLines[line].offColor, 6 + line);
            EXPECT_EQ(c.auxLines[line].delayAfterHighUs, 100000);
            EXPECT_EQ(c.auxLines[line].delayAfterLowUs, 100000);
        }
        EXPECT_EQ(c.lastFileName, "");
        if (!identity->threeAxis) {
            for (const Real& field : gravlinReals) EXPECT_EQ(field.value, field.expected) << field.name;
            for (const Whole& field : gravlinWholes) EXPECT_EQ(field.value, field.expected) << field.name;
        }
    }
}

TEST_F(MachineConfigDefaults, DefaultsResetTheRunState)
{
    // Each field starts at something other than its default, otherwise the checks below would pass
    // without any reset.
    plotJob.lineColor = 7;
    plotJob.feedColor = 255;
    plotJob.jogScreenActive = true;
    plotJob.toolIsDown = true;
    cAngle = 90;
    positionCounters.counting = false;
    portLatch.refreshPending = false;
    portLatch.auxWanted[auxB] = 1;
    setConfigDefaults();
    EXPECT_EQ(plotJob.lineColor, 0);
    EXPECT_EQ(plotJob.feedColor, 0);
    EXPECT_FALSE(plotJob.jogScreenActive);
    EXPECT_FALSE(plotJob.toolIsDown);
    EXPECT_EQ(cAngle, 0);
    EXPECT_TRUE(positionCounters.counting);
    EXPECT_TRUE(portLatch.refreshPending);
    EXPECT_EQ(portLatch.auxWanted[auxB], 0);
}

TEST_F(MachineConfigDefaults, ZToolStepsRoundsHalvesAwayFromZero)
{
    // 333 * 0.125 is 41.625, which goes to 42, and 4 * 0.125 is exactly 0.5, which goes to 1. The
    // negative twins must give the mirrored result, so reversing the Z direction keeps the same
    // travel.
    const struct {
        double stepsPerInchZ, travel;
        int32_t steps;
    } cases[] = {{-1000, 0.125, -125}, {333, 0.125, 42}, {-333, 0.125, -42}, {4, 0.125, 1}, {-4, 0.125, -1}};
    for (const auto& c : cases) {
        machineConfig.stepsPerInchZ = c.stepsPerInchZ;
        machineConfig.zToolTravel = c.travel;
        deriveConfigValues();
        EXPECT_EQ(machineConfig.zToolSteps, c.steps) << c.stepsPerInchZ;
    }
}

TEST_F(MachineConfigDefaults, DerivationPutsTheCountersAtTheHomePoint)
{
    MachineConfig& c = machineConfig;
    c.stepsPerInchX = -1000;
    c.homePositionX = 2;
    c.stepsPerInchY = 1000;
    c.homePositionY = 0.0125;
    c.homePositionZ = 3;
    c.auxLines[auxC].defaultLevel = 1;
    // This initialiser is positional, so reordering or inserting members in PositionCounters
    // changes what each number sets.
    positionCounters = {5, 6, 7, true, 8, 9, 10, 1, -1, 1, 0, 0, 0};
    plotJob.toolIsDown = true;
    deriveConfigValues();
    const PositionCounters& p = positionCounters;
    // Home position times steps per inch: 2 * -1000 = -2000. The last targets must match the
    // counters, and the last signs go back to 0.
    EXPECT_EQ(p.x, -2000);
    EXPECT_EQ(p.y, 13);  // 12.5 rounds away from zero
    EXPECT_EQ(p.z, 0);   // GRAVLIN's home is tool up, whatever homePositionZ says
    EXPECT_EQ(p.lastTargetX, -2000);
    EXPECT_EQ(p.lastTargetY, 13);
    EXPECT_EQ(p.lastTargetZ, 0);
    EXPECT_EQ(p.lastSignX, 0);
    EXPECT_EQ(p.lastSignY, 0);
    EXPECT_FALSE(plotJob.toolIsDown);
    // The default level lands in both the wanted and the applied state, so the two agree after a
    // derivation.
    EXPECT_EQ(portLatch.auxWanted[auxC], 1);
    EXPECT_EQ(portLatch.auxApplied[auxC], 1);

    c.stepsPerInchX = 500;  // a changed setting counts only from the next derivation
    EXPECT_EQ(c.workingStepsPerInchX, -1000);
}

TEST_F(MolvekTest, DerivationPutsZAtItsHomePointToo)
{
    machineConfig.homePositionZ = -1.5;
    machineConfig.homePositionX = 1;
    positionCounters.lastSignZ = 1;
    plotJob.toolIsDown = true;  // MOLVEK has no tool flag to clear
    deriveConfigValues();
    // 1 * 1000 steps for X and -1.5 * 1000 for Z; here homePositionZ does count, unlike in the
    // GRAVLIN test.
    EXPECT_EQ(positionCounters.x, 1000);
    EXPECT_EQ(positionCounters.z, -1500);
    EXPECT_EQ(positionCounters.lastTargetZ, -1500);
    EXPECT_EQ(positionCounters.lastSignZ, 0);
    EXPECT_TRUE(plotJob.toolIsDown);
}

TEST_F(MachineConfigDefaults, ZeroCStepsPerTurnKeepsTheCAxisStillWithoutSwitchingItOff)
{
    machineConfig.cAxisEnabled = 1;
    machineConfig.cAxisPulseWidthFactor = 0;
    machineConfig.cAxisStepsPerRev = 0;
    deriveConfigValues();
    EXPECT_EQ(machineConfig.cAxisEnabled, 1) << "the setting stays as entered, and is saved so";
    // Dividing 360 by zero steps would give infinity, so the derived angle is 0 instead, and
    // cAxisInUse reports false although cAxisEnabled is still 1.
    EXPECT_EQ(machineConfig.cDegreesPerStep, 0);
    EXPECT_FALSE(cAxisInUse());
    stepCAxis(0);
    EXPECT_EQ(simMachine().stepsMinus[simC], 0);

    // A real count entered later brings the axis back.
    machineConfig.cAxisStepsPerRev = 400;
    deriveConfigValues();
    EXPECT_TRUE(cAxisInUse());
    EXPECT_EQ(machineConfig.cDegreesPerStep, 0.9);
    // The same call that moved nothing before now counts one minus step, which shows that the
    // earlier zero came from the axis being held still. The angle is 360 / 400 = 0.9.
    stepCAxis(0);
    EXPECT_EQ(simMachine().stepsMinus[simC], 1);
}

TEST(RoundToSteps, HalvesAwayFromZeroAndClampedToThirtyTwoBits)
{
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    constexpr int32_t least = std::numeric_limits<int32_t>::min();
    // Rounding comes before the limits matter: 2147483646.5 rounds up to exactly the maximum,
    // while 2147483646.4999998 stays one below. 0.49999999999999994 is the largest double under
    // 0.5; adding 0.5 and truncating would turn it into 1. NaN has no nearest step and gives 0,
    // and infinities clamp like other values out of range, since converting either directly to an
    // integer is undefined in C++.
    const struct {
        double value;
        int32_t steps;
    } cases[] = {
        {0.5, 1}, {-0.5, -1}, {1.49, 1}, {-2.5, -3}, {41.625, 42},
        {2147483647.0, most}, {2147483647.4, most}, {3e9, most}, {1e300, most},
        {-2147483648.0, least}, {-3e9, least}, {-INFINITY, least}, {INFINITY, most}, {NAN, 0},
        {0.49999999999999994, 0}, {-0.49999999999999994, 0}, {2.5, 3}, {1e-300, 0}, {-0.0, 0},
        {2147483646.4999998, 2147483646}, {2147483646.5, most}, {-2147483647.4999998, -2147483647},
        {-2147483647.5, least}, {4503599627370495.5, most},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundToSteps(c.value), c.steps) << c.value;
    }
}
