// Text files and character devices with the DOS rules the programs rely on, read as a Linux user
// writes them: CR LF, CR alone or LF alone ends a line, Ctrl-Z or the end of the data ends the
// file, and a failed operation leaves an error code that blocks every file operation until it is
// read. Lines are written with CR LF.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

// DOS error codes the callers may show or test.
constexpr int errorFileNotFound = 2;
constexpr int errorPathNotFound = 3;
constexpr int errorTooManyOpenFiles = 4;
constexpr int errorAccessDenied = 5;
constexpr int errorNoBuffer = 8;
constexpr int errorDiskRead = 100;
constexpr int errorDiskWrite = 101;
constexpr int errorFileNotOpen = 103;
constexpr int errorNotOpenForInput = 104;
constexpr int errorNotOpenForOutput = 105;
constexpr int errorInvalidNumber = 106;

constexpr int notFileOrDevice = -2;     // what openFileOrDevice gives for anything else

constexpr int endOfFileCharacter = 26;  // Ctrl-Z
constexpr int noMoreData = -1;

int pendingError = 0;

// The lock file held for the whole run.
struct HeldFile {
    int descriptor = -1;
    std::string name;
};
HeldFile held;

// A file written to replace another is made under the other's name with this ending, the
// X's made unique; one left by a run that was killed while writing is removed at the next start.
constexpr char replacementEnding[] = ".tmp-XXXXXX";
constexpr char lockEnding[] = ".lock";

// When this program started, on the clock the file system stamps files with.
const timespec programStart = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}();

void fail(int code)
{
    if (pendingError == 0) pendingError = code;
}

int errorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return errorFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return errorPathNotFound;
    case EMFILE: case ENFILE: return errorTooManyOpenFiles;
    default: return errorAccessDenied;
    }
}

bool equalsIgnoringCase(const std::string& name, const char* device)
{
    if (name.size() != std::strlen(device)) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != device[i]) return false;
    }
    return true;
}

// The Linux device behind a DOS device name, or nullptr for an ordinary file.
const char* deviceFor(const std::string& name)
{
    struct Device {
        const char* dosName;
        const char* path;
    };
    static constexpr Device devices[] = {{"NUL", "/dev/null"},    {"AUX", "/dev/ttyS0"},  {"COM1", "/dev/ttyS0"},
                                         {"COM2", "/dev/ttyS1"},  {"COM3", "/dev/ttyS2"}, {"COM4", "/dev/ttyS3"}};
    for (const Device& device : devices)
        if (equalsIgnoringCase(name, device.dosName)) return device.path;
    return nullptr;
}

// Whether an open character device is one of those the DOS device names stand for: no other
// device is read or written by name (one that never ends, or another terminal's keys).
bool isDosDevice(const struct stat& status)
{
    if (!S_ISCHR(status.st_mode)) return false;
    for (const char* path : {"/dev/null", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"}) {
        struct stat device {};
        if (::stat(path, &device) == 0 && S_ISCHR(device.st_mode) && device.st_rdev == status.st_rdev) return true;
    }
    return false;
}

// Opens a file or device without waiting (for a modem line, or for the writer of a FIFO), and
// keeps only a regular file or a DOS device: -1 with errno set when it cannot be opened,
// notFileOrDevice for anything else (no error code fits a FIFO or another device). A serial line passes
// its bytes unchanged. Reads of a device stay non-blocking: peekByte waits for its data.
int openFileOrDevice(const char* path, int access, bool& isDevice)
{
    const int descriptor = ::open(path, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) return descriptor;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !(S_ISREG(status.st_mode) || isDosDevice(status))) {
        ::close(descriptor);
        return notFileOrDevice;
    }
    isDevice = !S_ISREG(status.st_mode);
    if (!isDevice || (access & O_ACCMODE) != O_RDONLY) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    }
    termios settings{};
    if (::isatty(descriptor) && ::tcgetattr(descriptor, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(descriptor, TCSANOW, &settings);
    }
    return descriptor;
}

void releaseDescriptor(TextFile& file)
{
    if (file.descriptor >= 0) ::close(file.descriptor);
    file = TextFile{};
}

// Common start of every read: false (and nothing done) while an error is pending or when the
// file is not open for reading.
bool readable(TextFile& file)
{
    if (pendingError != 0) return false;
    if (file.descriptor < 0) {
        fail(errorFileNotOpen);
        return false;
    }
    if (file.writing) {
        fail(errorNotOpenForInput);
        return false;
    }
    return true;
}

// Ends the data when the file's reader asks to stop (the operator aborted meanwhile).
bool readingStopped(TextFile& file)
{
    if (file.interrupted == nullptr || !file.interrupted()) return false;
    file.endOfData = true;
    return true;
}

// The buffer refilled for peekByte; noMoreData at the end of the data or after a read error.
// A file may be long and a device may give data without end, or none for ever: between reads a
// signal is served and the screen drawn, and the reader is asked whether to go on before every
// refill of the buffer (not its first fill, straight after the open) and, while a device has
// nothing, once per millisecond of waiting.
[[gnu::noinline]] int refillAndPeek(TextFile& file)
{
    constexpr int deviceWaitMilliseconds = 1;
    while (file.start == file.end) {
        if (file.endOfData) return noMoreData;
        consoleRefresh();
        if (file.end != 0 && readingStopped(file)) return noMoreData;
        const ssize_t got = ::read(file.descriptor, file.buffer, file.capacity);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN && file.device) {
            pollfd waiting{file.descriptor, POLLIN, 0};
            while (::poll(&waiting, 1, deviceWaitMilliseconds) == 0) {
                consoleRefresh();
                if (readingStopped(file)) return noMoreData;
            }
            continue;
        }
        if (got <= 0) {
            file.endOfData = true;
            if (got < 0) fail(errorDiskRead);
            return noMoreData;
        }
        file.start = 0;
        file.end = static_cast<std::size_t>(got);
    }
    return static_cast<unsigned char>(file.buffer[file.start]);
}

// The next byte without taking it; noMoreData at the end of the data or after a read error.
inline int peekByte(TextFile& file)
{
    if (file.start != file.end) return static_cast<unsigned char>(file.buffer[file.start]);
    return refillAndPeek(file);
}

bool endsFile(int byte) { return byte == noMoreData || byte == endOfFileCharacter; }

bool endsLine(int byte) { return byte == '\r' || byte == '\n'; }

// Skips the characters up to 32 that separate values; returns the byte after them.
int skipSeparators(TextFile& file)
{
    int byte = peekByte(file);
    while (!endsFile(byte) && byte <= 32) {
        ++file.start;
        byte = peekByte(file);
    }
    return byte;
}

// Skips characters up to 32 and takes the following run of characters above 32; keeps the
// first `longest` of them in `run` (terminated) and returns how many it kept. 0 at the end.
std::size_t readRun(TextFile& file, char* run, std::size_t longest)
{
    int byte = skipSeparators(file);
    std::size_t kept = 0;
    while (!endsFile(byte) && byte > 32) {
        if (kept < longest) run[kept++] = static_cast<char>(byte);
        ++file.start;
        byte = peekByte(file);
    }
    run[kept] = '\0';
    return kept;
}

std::size_t digitsAt(const char* text, std::size_t at)
{
    std::size_t count = 0;
    while (text[at + count] >= '0' && text[at + count] <= '9') ++count;
    return count;
}

// Length of the optional sign; from_chars takes no "+".
std::size_t signAt(const char* text) { return (text[0] == '+' || text[0] == '-') ? 1 : 0; }

// For a well-formed real that does not fit a double: whether it is too large (rather than too
// small), from the decimal magnitude of its first significant digit.
bool beyondLargestReal(const char* text)
{
    std::size_t at = signAt(text);
    int64_t magnitude = 0;
    bool significant = false;
    for (; text[at] >= '0' && text[at] <= '9'; ++at)
        if (significant || text[at] != '0') {
            significant = true;
            ++magnitude;
        }
    if (text[at] == '.')
        for (++at; text[at] >= '0' && text[at] <= '9'; ++at) {
            if (!significant && text[at] != '0') significant = true;
            if (!significant) --magnitude;
        }
    if (text[at] == 'E' || text[at] == 'e') {
        ++at;
        const bool negative = text[at] == '-';
        if (text[at] == '+' || text[at] == '-') ++at;
        int64_t exponent = 0;
        for (; text[at] >= '0' && text[at] <= '9'; ++at) exponent = std::min<int64_t>(exponent * 10 + (text[at] - '0'), 100000);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

// True when the descriptor and the name are the same file.
bool sameFile(int descriptor, const std::string& name)
{
    struct stat open {}, named {};
    return ::fstat(descriptor, &open) == 0 && ::stat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Whether a symbolic link or the file it leads to may be trusted: it belongs to the user who runs
// the program, or to root.
bool trustedOwner(const struct stat& status) { return status.st_uid == ::geteuid() || status.st_uid == 0; }

// The file a name leads to, with symbolic links followed (also to a file that is not there yet),
// and whether a link on the way belongs to an untrusted user.
std::string followLinks(const std::string& name, bool& untrustedLink)
{
    untrustedLink = false;
    std::string path = name;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        if (!trustedOwner(status)) untrustedLink = true;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) break;
        target[length] = '\0';
        const std::size_t slash = path.rfind('/');
        path = target[0] == '/' || slash == std::string::npos ? std::string(target) : path.substr(0, slash + 1) + target;
    }
    return path;
}

// The file that replacing the named one writes, and why it may not be replaced (none: it may).
KeptFileRefusal replacementTarget(const std::string& name, std::string& target)
{
    bool untrustedLink = false;
    target = followLinks(name, untrustedLink);
    struct stat named {};
    if (::lstat(name.c_str(), &named) != 0) return KeptFileRefusal::none;  // made at the write
    if (!S_ISLNK(named.st_mode)) return S_ISREG(named.st_mode) ? KeptFileRefusal::none : KeptFileRefusal::notARegularFile;
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return KeptFileRefusal::linkToNoRegularFile;
    if (untrustedLink || !trustedOwner(status)) return KeptFileRefusal::linkOfAnotherUser;
    return KeptFileRefusal::none;
}

// What a file made with mode 0666 gets under the process's umask.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int descriptor, const char* bytes, std::size_t size)
{
    std::size_t written = 0;
    while (written < size) {
        const ssize_t put = ::write(descriptor, bytes + written, size - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

// A file with more than one name keeps its identity: the whole new contents, read back from
// the temporary file, are written over it in place. Only a file of the user who runs the program
// is written so (the kernel lets nobody else link to a file they may not write).
bool sharesItsContents(const std::string& target)
{
    struct stat status {};
    return ::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink > 1 &&
           status.st_uid == ::geteuid();
}

bool copyInPlace(int temporary, const std::string& target)
{
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    bool copied = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(descriptor, 0) == 0 &&
                  ::lseek(temporary, 0, SEEK_SET) == 0;
    char chunk[8192];
    while (copied) {
        const ssize_t got = ::read(temporary, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        copied = writeAll(descriptor, chunk, static_cast<std::size_t>(got));
    }
    copied = copied && ::fsync(descriptor) == 0;
    return ::close(descriptor) == 0 && copied;
}

// Closes a file written under a temporary name and puts it in the place of the one it replaces.
bool finishReplacing(TextFile& file, bool written)
{
    bool finished = written && pendingError == 0;
    bool renamed = false;
    if (finished && sharesItsContents(file.replacing)) {
        finished = copyInPlace(file.descriptor, file.replacing);
    } else if (finished) {
        finished = renamed = std::rename(file.temporary.c_str(), file.replacing.c_str()) == 0;
    }
    if (!renamed) ::unlink(file.temporary.c_str());
    return (::close(file.descriptor) == 0 || errno == EINTR) && finished;
}

}  // namespace

int takeFileError()
{
    const int code = pendingError;
    pendingError = 0;
    return code;
}

bool fileErrorPending() { return pendingError != 0; }

void openForReading(TextFile& file, const std::string& name, char* buffer, std::size_t capacity)
{
    if (pendingError != 0) return;
    releaseDescriptor(file);
    if (buffer == nullptr || capacity == 0) {
        fail(errorNoBuffer);
        return;
    }
    const char* device = deviceFor(name);
    bool isDevice = false;
    const int descriptor = openFileOrDevice(device ? device : name.c_str(), O_RDONLY, isDevice);
    if (descriptor < 0) {
        fail(descriptor == notFileOrDevice ? fileErrorNotAFile : errorFromErrno(errno));
        return;
    }
    file.descriptor = descriptor;
    file.device = isDevice;
    file.buffer = buffer;
    file.capacity = capacity;
}

void openForWriting(TextFile& file, const std::string& name)
{
    if (pendingError != 0) return;
    releaseDescriptor(file);
    const char* device = deviceFor(name);
    bool isDevice = false;
    const int descriptor = device ? openFileOrDevice(device, O_WRONLY, isDevice)
                                  : ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        fail(descriptor == notFileOrDevice ? fileErrorNotAFile : errorFromErrno(errno));
        return;
    }
    file.descriptor = descriptor;
    file.writing = true;
}

void openForReplacing(TextFile& file, const std::string& name)
{
    if (pendingError != 0) return;
    releaseDescriptor(file);
    std::string target;
    if (replacementTarget(name, target) != KeptFileRefusal::none) {
        fail(errorAccessDenied);
        return;
    }
    std::string temporary = target + replacementEnding;
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        const int inPlace = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (inPlace < 0) {
            fail(errorFromErrno(errno));
            return;
        }
        file.descriptor = inPlace;
        file.writing = true;
        return;
    }
    struct stat old {};
    ::fchmod(descriptor, ::stat(target.c_str(), &old) == 0 ? old.st_mode & 07777 : newFileMode());
    file.descriptor = descriptor;
    file.writing = true;
    file.replacing = target;
    file.temporary = temporary;
}

KeptFileRefusal keptFileRefusal(const std::string& name)
{
    std::string target;
    return replacementTarget(name, target);
}

void closeFile(TextFile& file)
{
    if (file.descriptor < 0) {
        fail(errorFileNotOpen);
        file = TextFile{};
        return;
    }
    // A written file must have reached the disk before it is called written (and before it may
    // replace another); devices cannot be synced and need not be.
    struct stat status {};
    bool failed = false;
    if (file.writing && ::fstat(file.descriptor, &status) == 0 && S_ISREG(status.st_mode) && ::fsync(file.descriptor) != 0)
        failed = true;
    if (!file.temporary.empty()) {
        if (!finishReplacing(file, !failed)) failed = true;
    } else if (::close(file.descriptor) != 0 && errno != EINTR) {
        failed = true;
    }
    const bool wasWriting = file.writing;
    file = TextFile{};
    if (failed) fail(wasWriting ? errorDiskWrite : errorDiskRead);
}

int64_t readInteger(TextFile& file)
{
    if (!readable(file)) return 0;
    char run[33];
    const std::size_t length = readRun(file, run, 32);
    if (length == 0 || pendingError != 0) return 0;
    const std::size_t sign = signAt(run);
    int64_t value = 0;
    if (digitsAt(run, sign) == length - sign && length > sign) {
        // from_chars reads the "-" itself; out of range is reported, never wrapped.
        const auto [end, error] = std::from_chars(run + (run[0] == '+' ? 1 : 0), run + length, value);
        if (error == std::errc{} && end == run + length) return value;
    }
    fail(errorInvalidNumber);
    return 0;
}

namespace {

// A short decimal (an optional sign, 1 to 15 digits with an optional point) that the buffer holds
// whole, with the byte that ends its run, is read where it lies: the digits as a whole number
// and a power of ten are both exact, so one division gives the nearest double, the same as the
// full reader. Separators before it are skipped. False, with the number not taken, for any other
// run or one that the buffer ends in.
bool readShortDecimal(TextFile& file, double& value)
{
    const char* at = file.buffer + file.start;
    const char* const end = file.buffer + file.end;
    while (at < end && static_cast<unsigned char>(*at) <= 32 && *at != endOfFileCharacter) ++at;
    file.start = static_cast<std::size_t>(at - file.buffer);
    const bool negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+')) ++at;
    // Unsigned, so that a long run of digits wraps harmlessly before it is refused.
    uint64_t digits = 0;
    const auto takeDigits = [&] {
        const char* const first = at;
        for (unsigned digit; at < end && (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) < 10; ++at)
            digits = digits * 10 + digit;
        return at - first;
    };
    const std::ptrdiff_t whole = takeDigits();
    std::ptrdiff_t fraction = 0;
    if (at < end && *at == '.') {
        ++at;
        fraction = takeDigits();
    }
    if (at == end || whole + fraction == 0 || whole + fraction > 15 || static_cast<unsigned char>(*at) > 32) return false;
    static constexpr double powersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    value = static_cast<double>(static_cast<int64_t>(digits)) / powersOfTen[fraction];
    if (negative) value = -value;
    file.start = static_cast<std::size_t>(at - file.buffer);
    return true;
}

}  // namespace

double readReal(TextFile& file)
{
    if (!readable(file)) return 0;
    if (double value; readShortDecimal(file, value)) return value;
    char run[65];
    const std::size_t length = readRun(file, run, 64);
    if (length == 0 || pendingError != 0) return 0;
    // Optional sign, digits with an optional point and fraction, optional exponent.
    std::size_t at = signAt(run);
    const std::size_t whole = digitsAt(run, at);
    at += whole;
    std::size_t fraction = 0;
    if (run[at] == '.') {
        fraction = digitsAt(run, at + 1);
        at += 1 + fraction;
    }
    bool wellFormed = whole + fraction > 0;
    if (wellFormed && (run[at] == 'E' || run[at] == 'e')) {
        ++at;
        if (run[at] == '+' || run[at] == '-') ++at;
        const std::size_t exponent = digitsAt(run, at);
        wellFormed = exponent > 0;
        at += exponent;
    }
    if (wellFormed && at == length) {
        double value = 0;
        const auto [end, error] = std::from_chars(run + (run[0] == '+' ? 1 : 0), run + length, value);
        if (end == run + length && error == std::errc{}) return value;
        // A value too small for a double is 0; one too large is no number.
        if (end == run + length && error == std::errc::result_out_of_range && !beyondLargestReal(run)) return 0.0;
    }
    fail(errorInvalidNumber);
    return 0;
}

bool valueFollows(TextFile& file)
{
    return readable(file) && !endsFile(skipSeparators(file));
}

std::string readRestOfLine(TextFile& file)
{
    if (!readable(file)) return {};
    // 255 characters: the bytes that continue a UTF-8 character do not count, so that a file name
    // saved in UTF-8 comes back whole.
    constexpr std::size_t longestText = 255;
    constexpr std::size_t longestBytes = 4 * longestText;
    std::string text;
    std::size_t characters = 0;
    for (int byte = peekByte(file); !endsFile(byte) && !endsLine(byte); byte = peekByte(file)) {
        if ((byte & 0xC0) != 0x80) ++characters;
        if (characters <= longestText && text.size() < longestBytes) text += static_cast<char>(byte);
        ++file.start;
    }
    return text;
}

char readCharacter(TextFile& file)
{
    if (!readable(file)) return endOfFileCharacter;
    const int byte = peekByte(file);
    if (endsFile(byte)) return endOfFileCharacter;
    ++file.start;
    return static_cast<char>(byte);
}

void skipToNextLine(TextFile& file)
{
    if (!readable(file)) return;
    for (int byte = peekByte(file); !endsFile(byte); byte = peekByte(file)) {
        ++file.start;
        if (byte == '\n') return;
        if (byte == '\r') {
            if (peekByte(file) == '\n') ++file.start;
            return;
        }
    }
}

bool atEndOfFile(TextFile& file)
{
    // With an error pending nothing more can be read, so a reading loop must end.
    if (!readable(file)) return true;
    return endsFile(peekByte(file));
}

void writeTextLine(TextFile& file, const std::string& text)
{
    if (pendingError != 0) return;
    if (file.descriptor < 0) {
        fail(errorFileNotOpen);
        return;
    }
    if (!file.writing) {
        fail(errorNotOpenForOutput);
        return;
    }
    const std::string line = text + "\r\n";
    if (!writeAll(file.descriptor, line.data(), line.size())) fail(errorDiskWrite);
}

bool fileRefusesWriting(const std::string& name)
{
    if (keptFileRefusal(name) != KeptFileRefusal::none) return true;
    // No O_TRUNC: nothing changes.
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return errno != ENOENT;
    ::close(descriptor);
    return false;
}

bool holdFileForRun(const std::string& name)
{
    const std::string lockName = name + lockEnding;
    if (held.descriptor >= 0 && sameFile(held.descriptor, lockName)) return true;
    // The lock file may be removed by the run that held it between the open and the lock: then
    // the lock is on a file nobody else finds, and the name is tried again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        constexpr int access = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
        int descriptor = ::open(lockName.c_str(), access | O_CREAT | O_EXCL, 0666);
        if (descriptor < 0 && errno == EEXIST) descriptor = ::open(lockName.c_str(), access);
        struct stat status {};
        if (descriptor >= 0 && (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(descriptor);
            return true;
        }
        if (descriptor < 0) return true;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const bool heldElsewhere = errno == EWOULDBLOCK;
            ::close(descriptor);
            return !heldElsewhere;
        }
        if (sameFile(descriptor, lockName)) {
            releaseHeldFile();
            held = HeldFile{descriptor, lockName};
            return true;
        }
        ::close(descriptor);
    }
    return true;
}

void releaseHeldFile()
{
    if (held.descriptor < 0) return;
    // Removed while still locked, so that no other run can lock it as it goes.
    if (sameFile(held.descriptor, held.name)) ::unlink(held.name.c_str());
    ::close(held.descriptor);
    held = HeldFile{};
}

void removeStaleReplacements(const std::string& name)
{
    std::string target;
    if (replacementTarget(name, target) != KeptFileRefusal::none) return;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) +
                               std::string(replacementEnding, std::strlen(replacementEnding) - 6);
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string entryName = entry->d_name;
        if (entryName.size() != prefix.size() + 6 || entryName.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(entryName.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entryName.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        struct stat status {};
        if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const bool older = status.st_mtim.tv_sec < programStart.tv_sec ||
                           (status.st_mtim.tv_sec == programStart.tv_sec && status.st_mtim.tv_nsec < programStart.tv_nsec);
        // Only this program's own leftovers: a plain file of the user who runs it, from before
        // it started (a run elsewhere that writes the same file now is newer).
        if (S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid() && older)
            ::unlinkat(::dirfd(directory), entry->d_name, 0);
    }
    ::closedir(directory);
}
