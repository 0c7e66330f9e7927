// Every run of the unit tests works in an empty directory of its own, removed at the end: the
// programs read and write their settings file in the current directory, and ctest -j runs many
// test processes side by side, which must not share that file (nor leave it in the build tree).
#include <gtest/gtest.h>

#include "tests/support/temporary_directory.h"

namespace {

class PrivateDirectory : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A death test's child process dies without tearing down, so it makes no directory that
        // would be left behind; it has the one statement to run and reads no settings file.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
        enterProcessDirectory("unit-tests");
    }
};

const ::testing::Environment* const privateDirectory = ::testing::AddGlobalTestEnvironment(new PrivateDirectory);

}  // namespace
