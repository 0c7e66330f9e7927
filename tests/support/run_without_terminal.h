// Runs an executable as a script or a packager meets it: no terminal, TERM unset, standard input
// from /dev/null, standard output to a pipe, in an empty directory of its own that may first get
// some files. What it wrote and left behind comes back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_session.h"

namespace e2e {

struct Answer {
    std::string out;
    std::string err;
    int exitCode = -1;
    std::vector<std::string> filesLeft;         // names, the given files among them
    std::map<std::string, std::string> files;   // their bytes
};

inline Answer runWithoutTerminal(const std::string& executable, const std::vector<std::string>& parameters,
                                 const std::string& outputTo = "",
                                 const std::vector<std::pair<std::string, std::string>>& given = {})
{
    // The program runs in one directory; its errors go to a file beside it.
    const TemporaryDirectory scratch("e2e-run");
    const std::filesystem::path directory = scratch.path() / "run";
    const std::filesystem::path errors = scratch.path() / "errors";
    std::error_code error;
    if (scratch.path().empty() || !std::filesystem::create_directory(directory, error)) {
        ADD_FAILURE() << "cannot make a temporary directory";
        return {};
    }
    for (const auto& [name, contents] : given) writeFileBytes(directory / name, contents);
    std::string command = "cd " + shellQuoted(directory.string()) + " && env -u TERM " + shellQuoted(executable);
    for (const std::string& parameter : parameters) {
        command += " " + shellQuoted(parameter);
    }
    command += " </dev/null 2>" + shellQuoted(errors.string());
    if (!outputTo.empty()) {
        command += " >" + outputTo;
    }
    command += "; echo \"exit $?\"";

    Answer answer;
    answer.out = commandOutput(command);
    const std::size_t tail = answer.out.rfind("exit ");
    if (tail != std::string::npos) {
        answer.exitCode = std::stoi(answer.out.substr(tail + 5));
        answer.out.erase(tail);
    }
    answer.err = readFileBytes(errors);
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        answer.filesLeft.push_back(name);
        answer.files[name] = readFileBytes(entry.path());
    }
    return answer;
}

}  // namespace e2e
