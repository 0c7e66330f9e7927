// Every run of the unit tests works in an empty directory of its own, removed at the end: the
// programs read and write their settings file in the current directory, and ctest -j runs many
// test processes side by side, which must not share that file (nor leave it in the build tree).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class PrivateDirectory : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A death test's child process dies without tearing down, so it makes no directory that
        // would be left behind; it has the one statement to run and reads no settings file.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "unit-tests-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot make a working directory";
        previous_ = std::filesystem::current_path();
        directory_ = pattern;
        std::filesystem::current_path(directory_);
    }

    void TearDown() override
    {
        if (directory_.empty()) return;
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path directory_;
};

const ::testing::Environment* const privateDirectory = ::testing::AddGlobalTestEnvironment(new PrivateDirectory);

}  // namespace
