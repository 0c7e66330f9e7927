// The real port's claim and register access, driven with calls that record what would reach the
// kernel: a port that cannot be claimed stops the program on its screen, and ppdev and direct I/O
// put the same bytes on the port in the same order.
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_file.h"
#include "config/machine_config.h"
#include "config/run_records.h"
#include "motion/line_engine.h"
#include "platform/linux/parallel_port.h"
#include "platform/platform.h"
#include "tests/fakeport/claim_screens.h"
#include "tests/support/test_platform.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fresh_system.h"
#include "tests/support/padded_row.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr int fakeDescriptor = 7;

// One access as it would reach the port: its register (0 data, 1 status, 2 control), the byte.
struct RegisterAccessRecord {
    int offset;
    int value;
    bool isRead;
    bool operator==(const RegisterAccessRecord&) const = default;
};

struct Recorder {
    uint16_t base = 0;
    bool directAllowed = false;
    int openError = 0;                  // errno of a refused open, 0 = it opens
    unsigned long refusedRequest = 0;   // the ioctl that fails, with refusedError
    int refusedError = 0;
    std::vector<unsigned long> requests;  // every ioctl, in order
    std::vector<RegisterAccessRecord> accesses;
    uint8_t status = 0x38;
};
Recorder recorder;

ParallelPortCalls recordingCalls(const std::filesystem::path& folder)
{
    static std::string list;
    list = (folder / "list").string();
    ParallelPortCalls calls;
    calls.portList = list.c_str();  // the device itself is never opened: openDevice records
    calls.openDevice = [](const char*) {
        errno = recorder.openError;
        return recorder.openError == 0 ? fakeDescriptor : -1;
    };
    calls.closeDevice = [](int) {};
    calls.deviceControl = [](int descriptor, unsigned long request, void* argument) {
        EXPECT_EQ(descriptor, fakeDescriptor);
        recorder.requests.push_back(request);
        if (request == recorder.refusedRequest) {
            errno = recorder.refusedError;
            return -1;
        }
        auto* byte = static_cast<unsigned char*>(argument);
        if (request == PPWDATA || request == PPWCONTROL) {
            recorder.accesses.push_back({request == PPWDATA ? 0 : 2, int{*byte}, false});
        } else if (request == PPRSTATUS) {
            *byte = recorder.status;
            recorder.accesses.push_back({1, int{*byte}, true});
        }
        return 0;
    };
    calls.allowPortIo = [](uint16_t base) {
        EXPECT_EQ(base, recorder.base);
        return recorder.directAllowed;
    };
    calls.outputByte = [](uint16_t address, uint8_t value) {
        recorder.accesses.push_back({address - recorder.base, value, false});
    };
    calls.inputByte = [](uint16_t address) {
        recorder.accesses.push_back({address - recorder.base, recorder.status, true});
        return recorder.status;
    };
    return calls;
}

class ParallelPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        startSystem(gravlinIdentity);
        recorder = Recorder{};
        listPort(1, 0x378);
        useParallelPortCalls(recordingCalls(folder.path()));
    }
    void TearDown() override { useParallelPortCalls(realParallelPortCalls()); }

    // Linux's list holds the base address and the upper register block's, tab-separated.
    void listPort(int lptNumber, uint16_t base)
    {
        const auto entry = folder.path() / "list" / ("parport" + std::to_string(lptNumber - 1));
        std::filesystem::create_directories(entry);
        std::ofstream(entry / "base-addr") << base << '\t' << base + 0x400 << '\n';
        recorder.base = base;
    }

    TemporaryDirectory folder{"parallel-port"};
};

struct ClaimFailureCase {
    const char* what;
    int openError;
    unsigned long refusedRequest;
    int refusedError;
    std::string reason;
    std::string remedy;
};

TEST_F(ParallelPort, AClaimFailureShowsItsScreenAndEndsWithoutTouchingPortOrSettings)
{
    // /dev/parport0 is missing here, so the group that owns it is not known.
    const std::string adduser = "ls -l /dev/parport0 shows the group that owns it: sudo adduser " +
                                claim_screens::userName() + " GROUP,";
    const ClaimFailureCase cases[] = {
        {"no access right", EACCES, 0, 0, "no permission to open it (Permission denied)",
         adduser + " then log out and in again (or run newgrp) and start the program anew."},
        {"no ppdev module", ENOENT, 0, 0, "there is no ppdev device for it (No such file or directory)",
         "Load the ppdev module: sudo modprobe ppdev (add the line ppdev to /etc/modules to load it at every "
         "start)."},
        {"held by another", 0, PPCLAIM, ENXIO, "another program or driver holds the port (No such device or address)",
         "End the program that uses it. The printer driver lp holds every port while it is loaded: sudo rmmod lp "
         "(and remove lp from /etc/modules)."},
        {"not a ppdev device", 0, PPEXCL, ENOTTY,
         "it is not a ppdev parallel port device (Inappropriate ioctl for device)",
         "The device must be a character device of major number 99 (ls -l shows 99, N)."},
    };
    for (const ClaimFailureCase& c : cases) {
        for (const bool settingsExist : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (settingsExist ? ", settings file there" : ", no settings file"));
            TemporaryDirectory workshop("claim-failure");
            InDirectory inWorkshop(workshop.path());
            std::string settings;
            if (settingsExist) {
                startSystem(gravlinIdentity);
                machineConfig.stepsPerInchX = 1234;
                writeConfig();
                settings = readFileBytes("GRAVLIN.CFG");
                ASSERT_FALSE(settings.empty());
            }
            startSystem(gravlinIdentity);
            recorder = Recorder{};
            recorder.base = 0x378;
            recorder.openError = c.openError;
            recorder.refusedRequest = c.refusedRequest;
            recorder.refusedError = c.refusedError;
            useParallelPortCalls(recordingCalls(folder.path()));
            readConfigFile();  // the start-up holds the settings file before it looks for the port

            // Without a key the run stops at the key wait, with the screen as it stands.
            EXPECT_THROW(claimListedPort(1), KeyScriptExhausted);
            EXPECT_EQ(claim_screens::mismatch(claim_screens::trimmedRows(screenText()),
                                              claim_screens::screen("/dev/parport0", c.reason, c.remedy)),
                      "")
                << screenText();

            useParallelPortCalls(recordingCalls(folder.path()));
            pressKey('x', virtualMicroseconds() + 1000000);  // typed after the screen came up
            int exitCode = -1;
            try {
                claimListedPort(1);
            } catch (const ProgramEnded& ended) {
                exitCode = ended.exitCode;
            }
            EXPECT_EQ(exitCode, 0);
            EXPECT_EQ(keysLeft(), 0u);
            EXPECT_TRUE(recorder.accesses.empty());
            EXPECT_EQ(claimedPortAccess(), RegisterAccess::none);
            EXPECT_EQ(std::filesystem::exists("GRAVLIN.CFG"), settingsExist);
            if (settingsExist) {
                EXPECT_EQ(readFileBytes("GRAVLIN.CFG"), settings);
            }
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++files;
            EXPECT_EQ(files, settingsExist ? 1u : 0u);
        }
    }
}

// The remedy of a busy port is longer than a row: it breaks at a word, not inside one.
TEST_F(ParallelPort, TheBusyPortRemedyBreaksAtAWord)
{
    recorder.refusedRequest = PPCLAIM;
    recorder.refusedError = EBUSY;
    EXPECT_THROW(claimListedPort(1), KeyScriptExhausted);
    EXPECT_EQ(screenRow(4), padded("End the program that uses it. The printer driver lp holds every port while it"));
    EXPECT_EQ(screenRow(5), padded("is loaded: sudo rmmod lp (and remove lp from /etc/modules)."));
}

TEST_F(ParallelPort, AListedPortIsClaimedOnceAndExclusively)
{
    EXPECT_EQ(claimListedPort(2), 0);  // not in the list
    EXPECT_TRUE(recorder.requests.empty());
    EXPECT_EQ(claimListedPort(1), 0x378);
    EXPECT_EQ(claimListedPort(1), 0x378);
    ASSERT_EQ(recorder.requests.size(), 3u);
    EXPECT_EQ(recorder.requests[0], PPEXCL);  // before the claim, or it is not exclusive
    EXPECT_EQ(recorder.requests[1], PPCLAIM);
    EXPECT_EQ(recorder.requests[2], static_cast<unsigned long>(PPDATADIR));
    EXPECT_EQ(claimedPortAccess(), RegisterAccess::ppdev);

    // Another port chosen at the setup screen: the old one goes idle and is let go first.
    setClaimedPortIdleLevels(0x48, 12);
    listPort(2, 0x278);
    recorder.requests.clear();
    EXPECT_EQ(claimListedPort(2), 0x278);
    const std::vector<RegisterAccessRecord> idle = {{0, 0x48, false}, {2, 12, false}};
    EXPECT_EQ(recorder.accesses, idle);
    ASSERT_GE(recorder.requests.size(), 4u);
    EXPECT_EQ(recorder.requests[2], PPRELEASE);
    EXPECT_EQ(recorder.requests[3], PPEXCL);
}

// What the system puts on the port in a move with its resets, replayed on the claimed port.
std::vector<PortAccess> accessesOfAMove()
{
    startWithoutWaits(gravlinIdentity);
    machineConfig.pulseWidthFactorX = 3;
    portRecord().recordCalls = true;
    moveLine(0, 0, 0, 40, -25, 0);
    resetOutputs();
    return portRecord().accesses;
}

std::vector<RegisterAccessRecord> replayOnClaimedPort(const std::vector<PortAccess>& accesses)
{
    recorder.accesses.clear();
    for (const PortAccess& access : accesses) {
        const auto address = static_cast<uint16_t>(access.address - 0x378 + recorder.base);
        if (access.isRead) {
            EXPECT_EQ(claimedPortRead(address), recorder.status);
        } else {
            claimedPortWrite(address, access.value);
        }
    }
    claimedPortWrite(static_cast<uint16_t>(recorder.base + 3), 0xAA);  // no register of the port
    EXPECT_EQ(claimedPortRead(static_cast<uint16_t>(recorder.base - 1)), 0xFF);
    setClaimedPortIdleLevels(0, 12);
    putClaimedPortIdle();          // a stop
    putBackClaimedPortOutputs();   // its continue
    releaseClaimedPort();          // the end
    return recorder.accesses;
}

TEST_F(ParallelPort, PpdevAndDirectIoPutTheSameBytesInTheSameOrder)
{
    const std::vector<PortAccess> move = accessesOfAMove();
    ASSERT_GT(move.size(), 100u);
    std::vector<RegisterAccessRecord> expected;
    for (const PortAccess& access : move) {
        expected.push_back({access.address - 0x378, access.isRead ? recorder.status : access.value, access.isRead});
    }
    expected.push_back({0, 0, false});
    expected.push_back({2, 12, false});
    const RegisterAccessRecord lastData = [&] {
        for (auto it = move.rbegin(); it != move.rend(); ++it)
            if (!it->isRead && it->address == 0x378) return RegisterAccessRecord{0, it->value, false};
        return RegisterAccessRecord{};
    }();
    expected.push_back(lastData);
    expected.push_back({2, 12, false});
    expected.push_back({0, 0, false});
    expected.push_back({2, 12, false});

    std::vector<RegisterAccessRecord> seen[2];
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct I/O" : "ppdev");
        useParallelPortCalls(recordingCalls(folder.path()));
        listPort(1, 0xE010);  // a card above the first 1024 addresses
        recorder.directAllowed = direct;
        ASSERT_EQ(claimListedPort(1), 0xE010);
        EXPECT_EQ(claimedPortAccess(), direct ? RegisterAccess::directIo : RegisterAccess::ppdev);
        seen[direct] = replayOnClaimedPort(move);
        EXPECT_EQ(seen[direct], expected);
    }
    EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
