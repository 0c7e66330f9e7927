/*
 * Drives the parallel port outputs and the search for the port, and compares the recorded register
 * accesses with the expected ones. resetOutputs builds its two bytes from machineConfig and brings
 * portLatch into line with them; findParallelPort fills portAddresses, which the register
 * functions then use. When there is no port, the key script decides how far the run gets: with a
 * key the program ends by ProgramEnded, without one KeyScriptExhausted leaves the message on the
 * screen to be read.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/run_records.h"
#include "machine/port_signals.h"
#include "platform/platform.h"
#include "system_fixture.h"

using PortSignals = GravlinTest;

TEST_F(PortSignals, ResetOutputsPutsTheIdleLevelsOnDataAndControl)
{
    // In the data byte the Z direction level is 64, line A 8 and line B 128, so Z and A high give
    // 72. In the control byte 12 is the idle value: D high adds 1 and gives 13, while C high takes
    // 4 away and gives 8.
    const struct {
        uint8_t zDir, a, b, c, d, cdEnabled;
        uint8_t data, control;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 12},
        {1, 1, 0, 0, 0, 0, 72, 12},
        {0, 0, 1, 0, 0, 0, 128, 12},
        {0, 0, 0, 0, 1, 1, 0, 13},
        {0, 0, 0, 1, 0, 1, 0, 8},
        {0, 0, 0, 1, 1, 0, 0, 12},  // C and D not in use: their levels do not matter
    };
    for (const auto& c : cases) {
        startSystem(gravlinIdentity);
        MachineConfig& config = machineConfig;
        config.zDirDefaultLevel = c.zDir;
        config.auxLines[auxA].defaultLevel = c.a;
        config.auxLines[auxB].defaultLevel = c.b;
        config.auxLines[auxC].defaultLevel = c.c;
        config.auxLines[auxD].defaultLevel = c.d;
        config.auxCDEnabled = c.cdEnabled;
        // The latch starts with the opposite level and no refresh pending, so the checks below
        // pass only if resetOutputs sets both itself.
        portLatch.auxWanted[auxA] = portLatch.auxApplied[auxA] = 1 - c.a;
        portLatch.refreshPending = false;
        portRecord().recordCalls = true;
        timingRecord().recordCalls = true;

        resetOutputs();

        const auto& accesses = portRecord().accesses;
        // An assertion, because the lines below index both entries.
        ASSERT_EQ(accesses.size(), 2u);
        EXPECT_EQ(accesses[0].address, simDataPort);
        EXPECT_EQ(accesses[0].value, c.data);
        EXPECT_EQ(accesses[1].address, simControlPort);
        EXPECT_EQ(accesses[1].value, c.control);
        EXPECT_EQ(portLatch.directionLatch, c.data);
        // The mask keeps the bits of A and B and drops the direction bit: 72 leaves 8.
        EXPECT_EQ(portLatch.auxDataBits, c.data & 0x88);
        EXPECT_TRUE(portLatch.refreshPending);
        EXPECT_EQ(portLatch.auxWanted[auxA], c.a);
        EXPECT_EQ(portLatch.auxApplied[auxA], c.a);
        EXPECT_EQ(portLatch.auxWanted[auxD], c.d);
        // The settling wait comes after the writes.
        EXPECT_EQ(timingRecord().millisecondDelays, std::vector<uint32_t>{10});
        EXPECT_LE(accesses[1].microseconds + 10000, virtualMicroseconds());
    }
}

TEST_F(PortSignals, RegistersAreReachedAtTheFoundAddresses)
{
    setBiosParallelPortBase(2, 0x278);
    findParallelPort(2);
    // The status and control registers follow the data register at base + 1 and base + 2.
    EXPECT_EQ(portAddresses.dataPort, 0x278);
    EXPECT_EQ(portAddresses.statusPort, 0x279);
    EXPECT_EQ(portAddresses.controlPort, 0x27A);

    portRecord().recordCalls = true;
    writeDataRegister(0x55);
    writeControlRegister(12);
    readStatusRegister();
    const auto& accesses = portRecord().accesses;
    ASSERT_EQ(accesses.size(), 3u);
    EXPECT_EQ(accesses[0].address, 0x278);
    EXPECT_EQ(accesses[0].value, 0x55);
    EXPECT_EQ(accesses[1].address, 0x27A);
    EXPECT_EQ(accesses[2].address, 0x279);
    EXPECT_TRUE(accesses[2].isRead);
}

TEST_F(PortSignals, MissingPortEndsTheProgramAfterAKey)
{
    for (int n : {2, 3, 0, 7}) {
        startSystem(gravlinIdentity);
        // A copy, to show that a failed search leaves the old address in place.
        const PortAddresses before = portAddresses;
        // The key comes after one second of virtual time, so the program really has to wait for
        // it.
        pressKey('x', 1000000);
        // Stays -1 if the search returns normally, which then fails the check for 0.
        int exitCode = -1;
        try {
            findParallelPort(static_cast<uint8_t>(n));
        } catch (const ProgramEnded& ended) {
            exitCode = ended.exitCode;
        }
        EXPECT_EQ(exitCode, 0) << "LPT" << n;
        EXPECT_EQ(keysLeft(), 0u) << "LPT" << n;
        EXPECT_EQ(screenText().find_first_not_of(" \n"), std::string::npos) << "LPT" << n;
        EXPECT_EQ(portAddresses.dataPort, before.dataPort) << "LPT" << n;
    }
}

TEST_F(PortSignals, MissingPortMessageNamesThePortNumber)
{
    for (int n : {2, 0, 7}) {
        startSystem(gravlinIdentity);
        // Starts away from the corner, so finding the text in row 1 shows that the message does
        // not depend on the old cursor.
        setCursor(30, 20);
        // No key in the script: the wait for it stops the run with the message on the screen.
        EXPECT_THROW(findParallelPort(static_cast<uint8_t>(n)), KeyScriptExhausted) << "LPT" << n;
        const std::string lines[] = {"Parallel port LPT" + std::to_string(n) + " not found. ",
                                     "Reinstall program and enter valid port number. ", "Press [Any-Key]."};
        for (int row = 1; row <= 3; ++row) {
            const std::string& line = lines[row - 1];
            // Comparing all 80 columns also catches leftovers to the right of the text.
            EXPECT_EQ(screenRow(row), line + std::string(80 - line.size(), ' ')) << "LPT" << n;
        }
        EXPECT_EQ(screenRow(4), std::string(80, ' ')) << "LPT" << n;
        EXPECT_EQ(cursorColumn(), 1);
        EXPECT_EQ(cursorRow(), 4);
    }
}
