// Directories a test works in: a fresh one of its own that goes with everything in it, and a
// change of the working directory that is undone. Standard library only, so that the end-to-end
// tests can use it too.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A fresh directory under the system's temporary folder, named prefix-XXXXXX; removed with
// everything in it when the object goes, unless kept.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix)
    {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
        if (!error && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory()
    {
        if (path_.empty() || kept_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    // Empty when no directory could be made.
    const std::filesystem::path& path() const { return path_; }
    // Leaves the directory and its files behind, for a look after a failure.
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

// Runs the test in another directory (so that file names stay short on the screen, or files land
// in a temporary directory) until the object goes.
class InDirectory {
public:
    explicit InDirectory(const std::filesystem::path& directory)
    {
        std::error_code error;
        previous_ = std::filesystem::current_path(error);
        if (!error && !directory.empty()) std::filesystem::current_path(directory, error);
        if (error || directory.empty()) previous_.clear();
    }
    ~InDirectory()
    {
        std::error_code ignored;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

    // False when the directory could not be entered: the test still runs where it was.
    bool entered() const { return !previous_.empty(); }

private:
    std::filesystem::path previous_;
};

// Runs the test in a fresh directory of its own until the object goes; the directory goes with it.
class InTemporaryDirectory {
public:
    explicit InTemporaryDirectory(const std::string& prefix) : directory_(prefix), here_(directory_.path()) {}

    // False when no directory could be made or entered: the test still runs where it was.
    bool entered() const { return here_.entered(); }

private:
    TemporaryDirectory directory_;
    InDirectory here_;
};

// Moves the whole process, at its first call, into a fresh directory of its own (prefix-XXXXXX
// under TMPDIR, else /tmp) that goes with everything in it when the process ends normally, so that
// the files its runs write never land beside the caller's own. Ends the process when no directory
// can be made or entered.
inline void enterProcessDirectory(const std::string& prefix)
{
    static const InTemporaryDirectory directory(prefix);
    if (directory.entered()) return;
    std::fprintf(stderr, "cannot make or enter a temporary directory %s-XXXXXX\n", prefix.c_str());
    std::abort();
}
