/*
 * Checks coordinates and an output name, and keeps an unfinished output file from outliving an
 * ending signal. reachAtScale turns scales into the reach that checkSteppable holds points to, and
 * checkOutputName works out the path to write. createPartialFile makes a temporary file next to a
 * path, and renamePartialFile or removePartialFile ends its life. These three share one name
 * buffer and one flag with the signal handler, so only one partial file is guarded at a time.
 */
#include "import/output_safety.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace converter {

namespace {

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The partial file a signal removes; its name is set and cleared only while the signals wait.
char partialName[PATH_MAX + 32];
volatile sig_atomic_t partialExists = 0;

// Calls only functions that are allowed inside a signal handler. The raised signal waits until the
// handler returns and then takes its default action, so the parent process still sees a death by
// that signal.
void removePartialAndEnd(int signal)
{
    if (partialExists) unlink(partialName);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Holds the ending signals back while the partial file's name and existence change together.
sigset_t holdEndingSignals()
{
    sigset_t set, previous;
    sigemptyset(&set);
    for (int s : endingSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &previous);
    return previous;
}

void releaseEndingSignals(const sigset_t& previous)
{
    // Puts back the earlier mask instead of unblocking the list, so a signal the caller had
    // blocked stays blocked. One that arrived meanwhile is delivered here, when name and flag
    // agree.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void installHandlers()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int s : endingSignals) {
        struct sigaction old {};
        sigaction(s, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // started to ignore it (nohup): keeps doing so
        struct sigaction action {};
        action.sa_handler = removePartialAndEnd;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

std::string inches(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

StepReach reachAtScale(double scaleX, double scaleY, double scaleZ, const std::string& why)
{
    const auto reach = [](double scale) {
        // At 1000 steps an inch the reach is 1073741.823 in; at 0.5 the quotient, 2147483646, is
        // cut to largestInches.
        const double r = scale == 0 || !std::isfinite(scale) ? largestInches : stepLimit / std::fabs(scale);
        return std::fmin(r, largestInches);
    };
    return {reach(scaleX), reach(scaleY), reach(scaleZ), why};
}

bool checkSteppable(const Drawing& drawing, const StepReach& reach, std::string& error)
{
    // The file rounds to a millionth of an inch; a value that rounds up past the reach is beyond it.
    const auto within = [](double value, double limit) { return std::fabs(value) + 5e-7 <= limit; };
    for (std::size_t s = 0; s < drawing.strokes.size(); ++s) {
        for (const Point3& p : drawing.strokes[s].points) {
            // A NaN fails the comparison, so it ends up in the error too; finite only picks the
            // wording.
            if (within(p.x, reach.x) && within(p.y, reach.y) && within(p.z, reach.z)) continue;
            const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            error = "stroke " + std::to_string(s + 1) + " has the point " + inches(p.x) + ", " + inches(p.y) + ", " +
                    inches(p.z) +
                    (finite ? " in, beyond what the programs can step (" + inches(reach.x) + " in on X, " +
                                  inches(reach.y) + " in on Y, " + inches(reach.z) + " in on Z, " + reach.why + ")"
                            : ", which is not a number");
            return false;
        }
    }
    return true;
}

bool checkOutputName(const std::string& input, const std::string& output, std::string& target, std::string& error)
{
    target = output;
    struct stat link {};
    if (lstat(output.c_str(), &link) != 0) {
        // lstat looks at the name itself, so ENOENT here means nothing bears it, while a dangling
        // link goes on to fail in stat below.
        if (errno == ENOENT) return true;  // a new file
        error = output + ": " + std::strerror(errno);
        return false;
    }
    struct stat file {};
    if (stat(output.c_str(), &file) != 0) {
        error = output + ": a link to nothing (" + std::strerror(errno) + "); name the file to write instead";
        return false;
    }
    if (!S_ISREG(file.st_mode)) {
        const char* kind = S_ISDIR(file.st_mode)                             ? "a directory"
                           : S_ISFIFO(file.st_mode)                          ? "a FIFO"
                           : S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode) ? "a device"
                                                                              : "not a regular file";
        error = output + ": is " + std::string(kind) + ", not a drawing file; it is left as it is";
        return false;
    }
    struct stat source {};
    // Device and inode together identify a file, which also catches hard links and other spellings
    // of the path. An input that stat cannot find skips the comparison.
    if (!input.empty() && stat(input.c_str(), &source) == 0 && source.st_dev == file.st_dev &&
        source.st_ino == file.st_ino) {
        error = output + ": is the input file itself; name another output";
        return false;
    }
    // Renaming onto a link would replace the link itself, so the target becomes the file it leads
    // to.
    if (S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(output.c_str(), resolved) == nullptr) {
            error = output + ": " + std::strerror(errno);
            return false;
        }
        target = resolved;
    }
    return true;
}

int createPartialFile(const std::string& path, std::string& temporary)
{
    temporary = path + ".partial-XXXXXX";
    // An equal size is refused too, because the handler's copy needs room for the closing zero.
    if (temporary.size() >= sizeof partialName) {
        errno = ENAMETOOLONG;
        return -1;
    }
    installHandlers();
    // Held from before mkstemp, so that no signal can fall between the file's creation and the
    // handler knowing its name.
    const sigset_t previous = holdEndingSignals();
    const int fd = mkstemp(temporary.data());
    const int createErrno = errno;
    if (fd >= 0) {
        std::memcpy(partialName, temporary.c_str(), temporary.size() + 1);
        partialExists = 1;
    }
    releaseEndingSignals(previous);
    errno = createErrno;
    return fd;
}

bool renamePartialFile(const std::string& temporary, const std::string& path)
{
    const sigset_t previous = holdEndingSignals();
    const bool renamed = std::rename(temporary.c_str(), path.c_str()) == 0;
    // Saved because unlink and the mask change may overwrite errno, and the caller should see why
    // the rename failed.
    const int renameErrno = errno;
    if (!renamed) unlink(temporary.c_str());
    partialExists = 0;
    releaseEndingSignals(previous);
    errno = renameErrno;
    return renamed;
}

void removePartialFile(const std::string& temporary)
{
    const sigset_t previous = holdEndingSignals();
    unlink(temporary.c_str());
    partialExists = 0;
    releaseEndingSignals(previous);
}

}  // namespace converter
