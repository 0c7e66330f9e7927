// Runs the converter as a user does, in a directory of the test's, and keeps what it printed.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

struct ImportRun {
    int exitCode = -1;
    std::string out, err;
};

// gravlin-import in the directory with the arguments (a shell word list).
inline ImportRun runImport(const std::filesystem::path& directory, const std::string& arguments)
{
    const std::filesystem::path out = directory / "stdout.txt", err = directory / "stderr.txt";
    const std::string command = "cd '" + directory.string() + "' && " + GRAVLIN_IMPORT + " " + arguments + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ImportRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFileBytes(out);
    run.err = readFileBytes(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

// The names in the directory, sorted.
inline std::vector<std::string> filesIn(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
