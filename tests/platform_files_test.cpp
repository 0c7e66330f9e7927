// DOS text file rules: line ends, end of file, numbers, the pending error status, devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/backend.h"
#include "platform/platform.h"
#include "tests/support/test_platform.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temporary_directory.h"

namespace {

// Gives each test its own directory, one TextFile and a tiny read buffer. The error status is
// shared by all files and blocks further operations while it is pending, so a test has to take the
// errors it causes.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTestPlatform();
        ASSERT_FALSE(directory.empty()) << "no temporary directory to work in";
    }
    // An untaken error is reported at the test that caused it.
    void TearDown() override { EXPECT_EQ(takeFileError(), 0) << "a test left an error pending"; }

    // Writes the bytes below the test's directory and returns the path. A second call with the
    // same name replaces the contents.
    std::string fileWith(const std::string& bytes, const std::string& name = "data.txt")
    {
        const std::string path = (directory / name).string();
        writeFileBytes(path, bytes);
        return path;
    }

    // Opens the bytes as a file with a small buffer, so that refills happen inside the reads.
    void open(const std::string& bytes) { openForReading(file, fileWith(bytes), buffer, sizeof buffer); }

    // Must stay declared before directory, which is a reference into it and is initialized after
    // it.
    const TemporaryDirectory temporary{"platform_files"};
    const std::filesystem::path& directory = temporary.path();
    TextFile file;
    // Three bytes make numbers and line ends straddle a refill. The open file reads through this
    // array, so it has to live as long as the file is open.
    char buffer[3];
};

TEST_F(FilesTest, LinesEndAtCrLfAtCrAloneAndAtLfAlone)
{
    // With three-byte fills the last case splits a pair: the first fill ends with the second CR,
    // and its LF arrives with the next fill. That LF must still not count as another line.
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"one\r\n\ntwo\r\n", {"one", "", "two"}},  // one LF belongs to the CR, the next is a line
        {"one\ntwo\nthree\n", {"one", "two", "three"}},
        {"one\n\rtwo\r\n\n", {"one", "", "two", ""}},  // LF CR is two line ends
        {"mixed\ranother\nlast\r\n", {"mixed", "another", "last"}},
        {"one\r\ntwo\x1Aignored\r\n", {"one", "two"}},
        {"\r\n\r\nlast", {"", "", "last"}},
    };
    for (const Case& c : cases) {
        open(c.bytes);
        std::vector<std::string> lines;
        while (!atEndOfFile(file)) {
            lines.push_back(readRestOfLine(file));
            // readRestOfLine stops before the line end, so without this step the loop would stay
            // on the same line.
            skipToNextLine(file);
        }
        EXPECT_EQ(lines, c.lines) << testing::PrintToString(std::string(c.bytes));
        closeFile(file);
        EXPECT_EQ(takeFileError(), 0);
    }
}

TEST_F(FilesTest, CtrlZEndsTheFileForEveryRead)
{
    // The literal is split because \x1A8 would be read as one longer hex escape.
    open("7\x1A" "8 9\r\n");
    EXPECT_EQ(readInteger(file), 7);
    EXPECT_TRUE(atEndOfFile(file));
    EXPECT_EQ(readInteger(file), 0);
    EXPECT_EQ(readReal(file), 0.0);
    // At the end of the data a character read yields Ctrl-Z itself, while number reads yield 0 and
    // line reads an empty string.
    EXPECT_EQ(readCharacter(file), '\x1A');
    EXPECT_EQ(readRestOfLine(file), "");
    EXPECT_EQ(takeFileError(), 0) << "reading at the end of the file is no error";
    closeFile(file);
}

TEST_F(FilesTest, NumbersAreRunsAboveBlankSeparatedByAnyControlCharacter)
{
    open(" 12\t-7\n+3\r\n\r\n  0042 5.\r\n");
    EXPECT_EQ(readInteger(file), 12);
    EXPECT_EQ(readInteger(file), -7);
    EXPECT_EQ(readInteger(file), 3);
    // Leading zeros do not make the number octal, and the blank line before it is skipped like any
    // separator.
    EXPECT_EQ(readInteger(file), 42);
    EXPECT_EQ(readReal(file), 5.0);
    EXPECT_FALSE(atEndOfFile(file)) << "the line end is still there";
    // Looking for a number consumes the remaining line end, so the end of the file is reached only
    // after this read.
    EXPECT_EQ(readInteger(file), 0) << "no number before the end";
    EXPECT_TRUE(atEndOfFile(file));
    closeFile(file);
}

TEST_F(FilesTest, RealsInDecimalAndExponentForms)
{
    // Values too small for a double become 0 without an error; values too large are an error, as
    // the test of bad runs shows.
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"333", 333}, {" 3.3300000000E+02", 333}, {"-0.5", -0.5}, {"+2.5e-1", 0.25},
                 {".75", 0.75}, {"1E3", 1000}, {"1e-400", 0}, {"0.000001e-330", 0}};
    for (const Case& c : cases) {
        open(c.text);
        EXPECT_DOUBLE_EQ(readReal(file), c.value) << c.text;
        EXPECT_EQ(takeFileError(), 0) << c.text;
        closeFile(file);
    }
}

// Short decimals are read straight from the buffer when it holds them whole: wherever the buffer
// ends, each value is the nearest double, as strtod gives it, sign and zero's sign included.
TEST_F(FilesTest, RealsReadTheSameWhereverTheBufferEnds)
{
    // The last text is 2^53 + 1, which no double holds exactly, so it checks the rounding. The 15
    // and 16 digit numbers lie around the limit of what a double keeps of any decimal.
    const char* const texts[] = {"0.5120", "-12.25", "+3", ".75", "7.", "-0", "0042.5000", "123456789012345",
                                 "1234567890123456", "0.1", "-0.000000000000001", "2.5e-1", "9007199254740993"};
    std::string line;
    for (const char* text : texts) line += std::string(text) + (line.size() % 2 ? "\t" : " ");
    line += "\r\n";
    std::vector<char> large(line.size() + 1);
    // From one byte per fill up to a buffer with a byte to spare beyond the whole line, so each
    // number gets cut at each of its positions.
    for (std::size_t size = 1; size <= large.size(); ++size) {
        openForReading(file, fileWith(line), large.data(), size);
        for (const char* text : texts) {
            const double value = readReal(file);
            const double expected = std::strtod(text, nullptr);
            // Compares the bytes because == takes -0.0 and 0.0 for equal.
            EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << " with a buffer of " << size;
            EXPECT_EQ(takeFileError(), 0) << text << " with a buffer of " << size;
        }
        // Only the line end is left, and that is no value.
        EXPECT_FALSE(valueFollows(file)) << "with a buffer of " << size;
        closeFile(file);
    }
}

TEST_F(FilesTest, ARunThatIsNoNumberSetsError106AndYieldsZero)
{
    // The same text can be good for one kind and bad for the other: 1.5 and 1e3 are errors only as
    // integers. -123456e305 has an allowed exponent, but its value of about -1.2e310 is beyond the
    // range of a double. In 1,5 the comma does not separate, so the whole run is bad.
    struct Case {
        const char* text;
        bool asReal;
    } cases[] = {{"abc", false}, {"1.5", false}, {"12x", false}, {"-", false}, {"1e3", false},
                 {"99999999999999999999", false},  // beyond 64 bits: reported, never wrapped
                 {"abc", true}, {"1.2.3", true}, {"1e", true}, {"e5", true}, {".", true}, {"1,5", true},
                 {"1e999", true}, {"-123456e305", true}, {"5x", true}, {"+", true}, {"-.", true},
                 {"1\x80", true}};
    for (const Case& c : cases) {
        // The 5 after the blank shows where reading goes on after the error.
        open(std::string(c.text) + " 5");
        const double value = c.asReal ? readReal(file) : static_cast<double>(readInteger(file));
        EXPECT_EQ(value, 0.0) << c.text;
        EXPECT_EQ(takeFileError(), 106) << c.text;
        EXPECT_EQ(readInteger(file), 5) << "the bad run is consumed whole: " << c.text;
        closeFile(file);
    }
}

TEST_F(FilesTest, OnlyTheFirst32CharactersOfAnIntegerRunCount)
{
    // The 1 is character 33: it is dropped from the value but still consumed, so the next read
    // finds the 6.
    open(std::string(32, '0') + "1" + " 6");
    EXPECT_EQ(readInteger(file), 0);
    EXPECT_EQ(takeFileError(), 0);
    EXPECT_EQ(readInteger(file), 6);
    closeFile(file);
}

TEST_F(FilesTest, APendingErrorBlocksEveryOperationUntilItIsRead)
{
    open("abc 12\r\nline\r\n");
    EXPECT_EQ(readInteger(file), 0);
    // Now blocked: reads yield nothing and consume nothing, other files stay unopened.
    EXPECT_EQ(readInteger(file), 0);
    EXPECT_EQ(readRestOfLine(file), "");
    EXPECT_EQ(readCharacter(file), '\x1A');
    // A pending error also looks like the end of the file, so a loop that runs until the end stops
    // instead of spinning on blocked reads.
    EXPECT_TRUE(atEndOfFile(file));
    TextFile other;
    const std::string target = (directory / "written.txt").string();
    openForWriting(other, target);
    EXPECT_FALSE(std::filesystem::exists(target));
    // Still the code of the first failure; the blocked calls in between did not replace it.
    EXPECT_EQ(takeFileError(), 106);
    EXPECT_EQ(takeFileError(), 0) << "reading the code clears it";
    EXPECT_EQ(readInteger(file), 12) << "the blocked reads consumed nothing";
    closeFile(file);
}

TEST_F(FilesTest, AMissingFileFailsWithCode2AndTheErrorStaysUntilRead)
{
    openForReading(file, (directory / "missing.txt").string(), buffer, sizeof buffer);
    EXPECT_EQ(file.descriptor, -1);
    closeFile(file);  // a close of a file that never opened fails harmlessly
    // The failed close above does not overwrite the 2 of the failed open.
    EXPECT_EQ(takeFileError(), 2);
    // With no error pending, closing the unopened file now sets one of its own.
    closeFile(file);
    EXPECT_NE(takeFileError(), 0);
}

TEST_F(FilesTest, OpeningADirectoryOrAMissingFolderFails)
{
    openForReading(file, directory.string(), buffer, sizeof buffer);
    EXPECT_NE(takeFileError(), 0);
    openForWriting(file, (directory / "no folder" / "out.txt").string());
    EXPECT_NE(takeFileError(), 0);
    EXPECT_EQ(file.descriptor, -1);
}

TEST_F(FilesTest, OnlyRegularFilesAndTheDosDevicesAreReadAndNoOpenWaits)
{
    // A named pipe with no process at the other end, made to show that opening does not hang.
    const std::string pipe = (directory / "pipe.asc").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path pipeLink = directory / "pipe-link.asc";
    std::filesystem::create_symlink(pipe, pipeLink);
    const struct {
        std::string name;
        int error;
    } cases[] = {
        {fileWith("1\r\n"), 0},
        {"NUL", 0},
        {"/dev/null", 0},  // the device NUL stands for, by its own name
        {pipe, fileErrorNotAFile},  // no writer: a blocking open would wait for one for ever
        {pipeLink.string(), fileErrorNotAFile},
        {"/dev/zero", fileErrorNotAFile},
        {directory.string(), fileErrorNotAFile},
        {(directory / "missing.asc").string(), 2},
    };
    for (const auto& c : cases) {
        openForReading(file, c.name, buffer, sizeof buffer);
        EXPECT_EQ(takeFileError(), c.error) << c.name;
        // The descriptor is valid exactly in the cases without an error.
        EXPECT_EQ(file.descriptor >= 0, c.error == 0) << c.name;
        closeFile(file);
        // Closing a file that did not open sets an error, which would block the next case if it
        // were left.
        takeFileError();
    }
}

// Kept outside the test because the callback takes no arguments and has no other place for its
// count.
int readerAsked = 0;
int readerStopsAt = 0;
// Says stop from ask number readerStopsAt on.
bool countedReader() { return ++readerAsked >= readerStopsAt; }

TEST_F(FilesTest, AReaderIsAskedOncePerRefillAndItsStopEndsTheDataThere)
{
    // 30 blanks before the number: ten fills of the three-byte buffer, then one with the 5.
    const std::string path = fileWith(std::string(30, ' ') + "5");
    readerAsked = 0;
    // Far more than the asks this file needs, so the reader does not stop the first pass.
    readerStopsAt = 1000;
    openForReading(file, path, buffer, sizeof buffer);
    file.interrupted = countedReader;
    EXPECT_EQ(readInteger(file), 5);
    EXPECT_TRUE(atEndOfFile(file));
    // Not at the first fill; before each of the ten refills and the read that finds the end.
    EXPECT_EQ(readerAsked, 11);
    closeFile(file);

    readerAsked = 0;
    // The asks come before fills two, three and four. The third ask stops the reading after nine
    // blanks, well before the 5.
    readerStopsAt = 3;
    openForReading(file, path, buffer, sizeof buffer);
    file.interrupted = countedReader;
    EXPECT_EQ(readInteger(file), 0) << "stopped among the blanks";
    EXPECT_EQ(takeFileError(), 0) << "a stop is the end of the data, not an error";
    EXPECT_TRUE(atEndOfFile(file));
    EXPECT_EQ(readerAsked, 3) << "nothing more is read once the reader said stop";
    closeFile(file);
}

TEST_F(FilesTest, WritingReplacesTheFileWithCrLfLines)
{
    // The old contents are 28 bytes and the new ones 24, so a file that was not cut to length
    // would show its old tail.
    const std::string path = fileWith("old content that is longer\r\n", "out.txt");
    openForWriting(file, path);
    writeTextLine(file, "first");
    writeTextLine(file, "");
    writeTextLine(file, "with blanks  ");
    closeFile(file);
    EXPECT_EQ(takeFileError(), 0);
    EXPECT_EQ(readFileBytes(path), "first\r\n\r\nwith blanks  \r\n");
}

TEST_F(FilesTest, AnUnwritableTargetAndAFullDiskAreReported)
{
    // Root may write in spite of the mode bits, so the check makes sense only for other users.
    if (::geteuid() != 0) {
        const std::string path = fileWith("keep\r\n", "readonly.txt");
        ::chmod(path.c_str(), 0444);
        openForWriting(file, path);
        EXPECT_EQ(takeFileError(), 5);
        EXPECT_EQ(readFileBytes(path), "keep\r\n");
    }
    openForWriting(file, directory.string());
    EXPECT_EQ(takeFileError(), 5);
    // This Linux device opens normally but refuses each write as if the disk were full.
    if (std::filesystem::exists("/dev/full")) {
        openForWriting(file, "/dev/full");
        EXPECT_EQ(takeFileError(), 0);
        writeTextLine(file, "no room");
        // The error is there before the close, so the writer learns of it at the line that failed.
        EXPECT_EQ(takeFileError(), 101);
        closeFile(file);
        // The failure was already taken, and the close does not report it a second time.
        EXPECT_EQ(takeFileError(), 0);
    }
}

TEST_F(FilesTest, WrongDirectionAndClosedFilesAreErrors)
{
    const std::string path = fileWith("5\r\n");
    // First a read from a file opened for writing, then a write to one opened for reading, and
    // last a read after the close.
    openForWriting(file, (directory / "w.txt").string());
    EXPECT_EQ(readInteger(file), 0);
    EXPECT_NE(takeFileError(), 0);
    closeFile(file);
    openForReading(file, path, buffer, sizeof buffer);
    writeTextLine(file, "x");
    EXPECT_NE(takeFileError(), 0);
    closeFile(file);
    // The refused write left the file as it was.
    EXPECT_EQ(readFileBytes(path), "5\r\n");
    EXPECT_EQ(readInteger(file), 0);
    EXPECT_NE(takeFileError(), 0);
}

TEST_F(FilesTest, NulDeviceInAnyCaseIsEmptyAndSwallowsWrites)
{
    for (const char* name : {"NUL", "nul", "Nul"}) {
        openForReading(file, name, buffer, sizeof buffer);
        EXPECT_EQ(takeFileError(), 0) << name;
        EXPECT_TRUE(atEndOfFile(file)) << name;
        EXPECT_EQ(readInteger(file), 0);
        closeFile(file);
        openForWriting(file, name);
        writeTextLine(file, "gone");
        closeFile(file);
        EXPECT_EQ(takeFileError(), 0) << name;
    }
    // The device name must not create an ordinary file in the working directory.
    EXPECT_FALSE(std::filesystem::exists("NUL"));
    EXPECT_FALSE(std::filesystem::exists("nul"));
    // Only the exact device name is the device.
    openForReading(file, (directory / "NUL.TXT").string(), buffer, sizeof buffer);
    EXPECT_EQ(takeFileError(), 2);
}

TEST_F(FilesTest, ReadCharacterGivesEveryByteIncludingLineEnds)
{
    open("a\r\nb");
    std::string got;
    // Four bytes and six reads: the last two give Ctrl-Z.
    for (int i = 0; i < 6; ++i) got += readCharacter(file);
    EXPECT_EQ(got, std::string("a\r\nb\x1A\x1A"));
    closeFile(file);
}

TEST_F(FilesTest, RestOfLineKeepsAtMost255CharactersAndStopsBeforeTheLineEnd)
{
    open("12 rest of it\r\n" + std::string(300, 'x') + "\r\nnext\r\n");
    EXPECT_EQ(readInteger(file), 12);
    EXPECT_EQ(readRestOfLine(file), " rest of it");
    EXPECT_EQ(readRestOfLine(file), "") << "no skip to the next line";
    skipToNextLine(file);
    // The other 45 characters are not handed out later; skipping to the next line drops them.
    EXPECT_EQ(readRestOfLine(file), std::string(255, 'x'));
    skipToNextLine(file);
    EXPECT_EQ(readRestOfLine(file), "next");
    closeFile(file);

    std::string many;  // two bytes each in UTF-8
    for (int i = 0; i < 300; ++i) many += "é";
    open(many + "\r\n");
    // The limit counts characters, so 255 of them are 510 bytes. A limit in bytes would cut the
    // last one in half.
    EXPECT_EQ(readRestOfLine(file), many.substr(0, 2 * 255)) << "255 characters, each whole";
    closeFile(file);
}

// Writes the text through openForReplacing and closes; the error code after the close.
int replaceWith(const std::string& name, const std::string& text)
{
    TextFile file;
    openForReplacing(file, name);
    writeTextLine(file, text);
    closeFile(file);
    return takeFileError();
}

// Counts the names in the directory, links included, which reveals a leftover temporary file.
std::size_t entriesIn(const std::filesystem::path& directory)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory), {}));
}

mode_t modeOf(const std::string& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    // Keeps the permission bits and drops the file type, so the result compares directly with an
    // octal mode.
    return status.st_mode & 07777;
}

TEST_F(FilesTest, AReplacingFileTakesTheOldPlaceWithItsModeThroughALink)
{
    const std::string target = fileWith("old\r\n", "target.cfg");
    ::chmod(target.c_str(), 0604);
    EXPECT_EQ(replaceWith(target, "new"), 0);
    EXPECT_EQ(readFileBytes(target), "new\r\n");
    // An unusual mode, so it is hardly met by chance if the new file just took the default.
    EXPECT_EQ(modeOf(target), 0604u);
    EXPECT_EQ(entriesIn(directory), 1u) << "no temporary file is left";

    // A link stays a link; the file it leads to gets the new contents.
    const std::filesystem::path link = directory / "link.cfg";
    // The link holds a relative name, which counts from the link's own directory and not from the
    // working directory.
    std::filesystem::create_symlink("target.cfg", link);
    EXPECT_EQ(replaceWith(link.string(), "through the link"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFileBytes(target), "through the link\r\n");
    EXPECT_EQ(modeOf(target), 0604u);

    // A new file gets the mode a program's new files get.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(replaceWith((directory / "fresh.cfg").string(), "fresh"), 0);
    ::umask(mask);
    EXPECT_EQ(modeOf((directory / "fresh.cfg").string()), 0640u);
    // The target, the link and the fresh file.
    EXPECT_EQ(entriesIn(directory), 3u);
}

TEST_F(FilesTest, AReplacingFileThatFailsPartwayLeavesTheOldWhole)
{
    const std::string target = fileWith("old settings\r\n", "target.cfg");
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Room for 16 bytes where the text needs 102. Only the soft limit drops; the hard one stays,
    // so the old value can be set again.
    const rlimit small{16, limit.rlim_max};
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error code.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The code is stored and checked only after the limit is back, since the limit would also hold
    // for test output going to a file.
    const int error = replaceWith(target, std::string(100, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, 101);
    EXPECT_EQ(readFileBytes(target), "old settings\r\n");
    EXPECT_EQ(entriesIn(directory), 1u) << "the temporary file is removed";
}

TEST_F(FilesTest, WhereNoNewFileFitsTheFileIsWrittenInPlace)
{
    // A name that leaves no room for a temporary name beside it.
    const std::string longest = fileWith("old\r\n", std::string(NAME_MAX, 'n'));
    EXPECT_EQ(replaceWith(longest, "in place"), 0);
    EXPECT_EQ(readFileBytes(longest), "in place\r\n");
    // One character shorter still leaves no room for a temporary name, but here there is no old
    // file to fall back on, so the code for a missing file comes out.
    EXPECT_EQ(replaceWith((directory / (std::string(NAME_MAX - 1, 'm'))).string(), "x"), 2)
        << "nothing to write in place";
    if (::geteuid() != 0) {
        // A directory that takes no new file.
        const std::string inside = fileWith("old\r\n", "settings.cfg");
        ::chmod(directory.c_str(), 0555);
        // The result waits in a variable so that the directory is writable again before a check
        // can fail.
        const int error = replaceWith(inside, "in place");
        ::chmod(directory.c_str(), 0755);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(readFileBytes(inside), "in place\r\n");
    }
}

// Whether another open file description of the named file could take the lock now.
bool lockable(const std::string& name)
{
    const int descriptor = ::open(name.c_str(), O_RDONLY);
    // A file that does not exist counts as not lockable, so a false result alone does not prove
    // that someone holds it.
    if (descriptor < 0) return false;
    const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close(descriptor);
    // Closing the descriptor has already given the trial lock back, so asking leaves nothing held.
    return free;
}

TEST_F(FilesTest, TheRunsLockIsAFileOfItsOwnThatNoReplacementOrRemovalOfTheSettingsTakesAway)
{
    const std::string name = (directory / "held.cfg").string();
    // The lock sits on a neighbouring file because flock follows the opened file and not its name:
    // a lock on the settings file would go with the old file when a new one is moved over it.
    const std::string lock = name + ".lock";
    EXPECT_TRUE(holdFileForRun(name));
    EXPECT_FALSE(std::filesystem::exists(name)) << "the settings file is not made to be held";
    EXPECT_FALSE(lockable(lock));
    EXPECT_TRUE(holdFileForRun(name)) << "holding it again is no conflict";

    // Written by the program, moved over by an editor, removed: the lock stays.
    EXPECT_EQ(replaceWith(name, "settings"), 0);
    EXPECT_FALSE(lockable(lock));
    writeFileBytes(name + ".new", "edited\r\n");
    // Replaces the settings file in one step, the way an editor that saves to a second file does.
    std::filesystem::rename(name + ".new", name);
    EXPECT_FALSE(lockable(lock));
    std::filesystem::remove(name);
    EXPECT_FALSE(lockable(lock));

    releaseHeldFile();
    EXPECT_FALSE(std::filesystem::exists(lock)) << "the lock file goes at the end";
}

TEST_F(FilesTest, ALockHeldElsewhereIsRefusedAndTheSettingsAreLeftAlone)
{
    const std::string name = fileWith("settings\r\n", "taken.cfg");
    // A separate open has a lock of its own, so this descriptor conflicts like another process
    // would.
    const int other = ::open((name + ".lock").c_str(), O_RDONLY | O_CREAT, 0644);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(holdFileForRun(name));
    ::close(other);
    // The lock file may still lie there from the other holder; what counts is whether it is
    // locked.
    EXPECT_TRUE(holdFileForRun(name));
    releaseHeldFile();
    EXPECT_EQ(readFileBytes(name), "settings\r\n");
}

TEST_F(FilesTest, EveryWayOutClosesTheDescriptor)
{
    // Listing the directory opens a descriptor itself. It is in both counts, so the comparison
    // still holds.
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const std::string path = fileWith("1 2 abc\r\n");
    const auto before = openDescriptors();
    // Repeated, so that a leak in a single path adds up to a clear difference.
    for (int round = 0; round < 20; ++round) {
        openForReading(file, path, buffer, sizeof buffer);
        readInteger(file);
        // The first descriptor has to be closed by this call, since the file object is about to
        // forget it.
        openForReading(file, path, buffer, sizeof buffer);  // reopening an open file
        readInteger(file);
        readInteger(file);
        readInteger(file);  // error pending now
        // The close must release the descriptor although the error from abc is still pending.
        closeFile(file);
        // Without taking the error here, the open for writing below would be blocked and its path
        // would go untested.
        takeFileError();
        openForWriting(file, (directory / "w.txt").string());
        closeFile(file);
    }
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
