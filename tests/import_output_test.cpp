// The converter's way out: outputs it must not replace, numbers the programs cannot step, a
// conversion with nothing to draw, and an ending signal in the middle of a write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "import/drawing_writer.h"
#include "import/output_safety.h"
#include "tests/support/file_bytes.h"
#include "tests/support/import_run.h"
#include "tests/support/temporary_directory.h"

using namespace converter;

namespace {

namespace fs = std::filesystem;

const std::string fixtures = std::string(FIXTURES_DIR) + "/import/";

// One stroke of color 1 from the origin to the given point, both at Z 0. The origin is within
// reach in these tests, so a refusal comes from the second point.
Drawing oneLine(double x, double y)
{
    Drawing drawing;
    drawing.strokes.push_back({{{0, 0, 0}, {x, y, 0}}, 1});
    return drawing;
}

}  // namespace

TEST(ImportOutput, ADeviceAFifoADirectoryOrTheInputItselfIsNeverReplaced)
{
    const TemporaryDirectory directory("import-output");
    ASSERT_FALSE(directory.path().empty());
    const fs::path dir = directory.path();
    // A copy, because the runs below name it as their own output: a converter that fails this test
    // would otherwise overwrite the shared fixture.
    fs::copy_file(fixtures + "shapes.svg", dir / "in.svg");
    const std::string source = readFileBytes(dir / "in.svg");
    // Nothing reads this FIFO. On POSIX a blocking open for writing waits for a reader, so a
    // converter that opened the output before looking at its type would hang here.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink("in.svg", dir / "link.svg");
    // A hard link is a second name of the same file with no path to resolve, so comparing resolved
    // paths catches link.svg but not this one; the file's identity has to be compared.
    fs::create_hard_link(dir / "in.svg", dir / "hard.svg");
    fs::create_symlink("/dev/null", dir / "null.asc");

    const struct {
        std::string output, message;
    } cases[] = {
        {"/dev/null", "/dev/null: is a device, not a drawing file; it is left as it is"},
        {"null.asc", "null.asc: is a device, not a drawing file; it is left as it is"},
        {"pipe", "pipe: is a FIFO, not a drawing file; it is left as it is"},
        {"folder", "folder: is a directory, not a drawing file; it is left as it is"},
        {"in.svg", "in.svg: is the input file itself; name another output"},
        {"link.svg", "link.svg: is the input file itself; name another output"},
        {"hard.svg", "hard.svg: is the input file itself; name another output"},
    };
    for (const auto& c : cases) {
        const ImportRun run = runImport(dir, "in.svg " + c.output);
        EXPECT_EQ(run.exitCode, 1) << c.output;
        EXPECT_EQ(run.err, "gravlin-import: " + c.message + "\n") << c.output;
    }
    EXPECT_EQ(readFileBytes(dir / "in.svg"), source);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.svg") && fs::is_symlink(dir / "null.asc"));
    // Exactly the entries made above: a temporary file left by one of the refused runs would show
    // up here.
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"folder", "hard.svg", "in.svg", "link.svg", "null.asc", "pipe"}));
}

TEST(ImportOutput, ALinkToADrawingIsFollowedAndKept)
{
    const TemporaryDirectory directory("import-output");
    ASSERT_FALSE(directory.path().empty());
    const fs::path dir = directory.path();
    writeFileBytes(dir / "old.asc", "an older drawing");
    fs::create_symlink("old.asc", dir / "current.asc");
    const ImportRun run = runImport(dir, fixtures + "shapes.svg current.asc");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / "current.asc"));
    // The target is read, not the link: the new text must have gone through current.asc into
    // old.asc. The expected opening is 33 characters long, hence the length.
    EXPECT_EQ(readFileBytes(dir / "old.asc").substr(0, 33), "Converted by gravlin-import from ");
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"current.asc", "old.asc"}));
}

TEST(ImportOutput, NumbersThatAreNoNumbersOrBeyondTheStepCountersAreRefused)
{
    const StepReach reach = reachAtScale(1000, -2000, 0, "the test's scale");
    // The reach of an axis is the step limit over the size of its scale, without the sign: -2000
    // gives stepLimit / 2000. Scale 0 would divide by zero and takes largestInches instead.
    EXPECT_DOUBLE_EQ(reach.x, stepLimit / 1000);
    EXPECT_DOUBLE_EQ(reach.y, stepLimit / 2000);
    EXPECT_DOUBLE_EQ(reach.z, largestInches) << "an axis of scale 0 stays within the fixed bound";

    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, y;
        bool fits;
    } cases[] = {
        {1, 1, true},
        {stepLimit / 1000 - 1e-6, 1, true},
        {stepLimit / 1000, 1, false},  // rounds up past the limit in the file's six decimals
        {1, -stepLimit / 2000 - 0.001, false},
        {inf, 0, false},
        {0, -inf, false},
        {std::nan(""), 0, false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(checkSteppable(oneLine(c.x, c.y), reach, error), c.fits) << c.x << ", " << c.y;
        EXPECT_EQ(error.empty(), c.fits) << error;
        if (!c.fits) {
            EXPECT_NE(error.find("stroke 1 has the point"), std::string::npos) << error;
        }
    }
    std::string error;
    ASSERT_FALSE(checkSteppable(oneLine(inf, 0), reach, error));
    EXPECT_EQ(error, "stroke 1 has the point inf, 0, 0, which is not a number");
}

TEST(ImportOutput, FilesWhoseNumbersCannotBeSteppedOrThatDrawNothingWriteNoFile)
{
    const TemporaryDirectory directory("import-output");
    ASSERT_FALSE(directory.path().empty());
    const struct {
        std::string input, message;
    } cases[] = {
        {"scaled_to_infinity.svg", "element <path> on line 5: a point beyond any drawing (a number or transform too large)"},
        {"beyond_reach.svg", "stroke 1 has the point 2e+06, 9, 0 in, beyond what the programs can step"},
        {"nothing_drawn.svg", "nothing to draw: no line, curve or dot came of it; out.asc is not written"},
    };
    for (const auto& c : cases) {
        const ImportRun run = runImport(directory.path(), fixtures + c.input + " out.asc");
        EXPECT_EQ(run.exitCode, 1) << c.input;
        EXPECT_NE(run.err.find(fixtures + c.input + ": " + c.message), std::string::npos) << run.err;
        EXPECT_TRUE(filesIn(directory.path()).empty()) << c.input;
    }

    // Whatever a reader leaves: strokes without points write nothing either.
    Drawing hollow;
    // Three strokes, each with an empty point list: a check of strokes.empty() alone would let
    // this drawing through.
    hollow.strokes.resize(3);
    DrawingSummary summary;
    std::string error;
    EXPECT_FALSE(writeDrawingFile((directory.path() / "out.asc").string(), "h", hollow, summary, error));
    EXPECT_EQ(error, (directory.path() / "out.asc").string() + ": not written: the drawing has nothing to draw");
    EXPECT_TRUE(filesIn(directory.path()).empty());
}

TEST(ImportOutput, AnEndingSignalDuringTheWriteRemovesThePartialFile)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const TemporaryDirectory directory("import-signal");
        ASSERT_FALSE(directory.path().empty());
        const std::string output = (directory.path() / "out.asc").string();
        // The signal has to end a process of its own, or it would end the test program.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string temporary;
            const int fd = createPartialFile(output, temporary);
            // Unlike exit, _exit runs none of the exit handlers and flushes none of the stdio
            // buffers the child inherited from the test program. Status 3 or 4 is a normal exit,
            // which WIFSIGNALED below rejects.
            if (fd < 0 || write(fd, "half a drawing", 14) != 14) _exit(3);
            // The child's code here installs no handler, so the removal rests on what
            // createPartialFile has set up. The process must still die of the same signal, so that
            // its parent sees the true cause.
            raise(signal);
            _exit(4);  // the signal ends the program before this
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(filesIn(directory.path()).empty()) << signal;
    }
}

TEST(ImportOutput, TheSummaryCountsWhatTheFileHolds)
{
    Drawing drawing;
    drawing.strokes.push_back({{{1, 1, 0}, {3, 1, 0}, {3, 1.0000001, 0}, {3, 2, 0}}, 1});  // one chord too short to write
    drawing.strokes.push_back({{{3, 2, 0}, {1, 2, 0}}, 2});  // goes on without a lift
    drawing.strokes.push_back({{{4, 6, -0.5}}, 3});          // a dot, 5 in away
    drawing.strokes.push_back({{{7, 7, 0}, {7, 7.0000001, 0}}, 1});  // nothing left to write
    DrawingSummary summary;
    const std::string text = formatDrawingFile("h", drawing, summary);
    // Two chords are left of the first stroke, one of the second, the dot is one record and the
    // fourth stroke gives none: 2 + 1 + 1 = 4. The second stroke starts where the first ends, so
    // the two make one run and the dot the other.
    EXPECT_EQ(summary.records, 4u);
    EXPECT_EQ(summary.runs, 2u);
    // From 0,0 to 1,1 is the square root of 2; from 1,2 to 4,6 is 3 across and 4 up, so 5.
    EXPECT_DOUBLE_EQ(summary.travel, std::sqrt(2) + 5) << "from the origin to the first, then to the dot";
    EXPECT_EQ(summary.lowest.x, 1);
    EXPECT_EQ(summary.lowest.y, 1);
    EXPECT_EQ(summary.lowest.z, -0.5);
    // 4 and 6 are the dot's; the fourth stroke at 7,7 writes nothing and must not widen the
    // bounds.
    EXPECT_EQ(summary.highest.x, 4);
    EXPECT_EQ(summary.highest.y, 6);
    EXPECT_EQ(crLfLines(text).size(), 6u);
}
