// The step generator hands a waiting key to the check the program installed, and stops loudly when
// none is installed, instead of stepping on with the key ignored.

#include <gtest/gtest.h>

#include "config/run_records.h"
#include "machine/step_generator.h"
#include "platform/platform.h"
#include "tests/support/test_platform.h"
#include "tests/support/motion_records.h"
#include "tests/support/system_fixture.h"

namespace {

int checksCalled = 0;
bool abortingCheck()
{
    ++checksCalled;
    readKey();
    return true;
}

class OperatorKeyHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        startWithoutWaits(gravlinIdentity);
        checksCalled = 0;
    }
};

TEST_F(OperatorKeyHook, AWaitingKeyGoesToTheInstalledCheckAndAnAbortWithholdsThePulse)
{
    operatorKeyCheck = abortingCheck;
    stepAxes(0, 0, 0, 1, 0, 0);
    EXPECT_EQ(checksCalled, 0) << "no key waiting, no check";
    EXPECT_EQ(positionCounters.x, 1);

    pressKey('q');
    stepAxes(0, 0, 0, 1, 0, 0);
    EXPECT_EQ(checksCalled, 1);
    EXPECT_EQ(positionCounters.x, 1) << "the aborted step is not counted";
    EXPECT_EQ(simMachine().position[simX], 1) << "nor pulsed";
}

TEST_F(OperatorKeyHook, AKeyWithNoCheckInstalledStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    operatorKeyCheck = nullptr;
    pressKey('q');
    EXPECT_DEATH(stepAxes(0, 0, 0, 1, 0, 0), "No operator key check installed");
}

}  // namespace
