// The batch preview's figures on drawings whose extents, travel and time are worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/machine_config.h"
#include "platform/batch_run.h"
#include "platform/sim/sim_machine.h"
#include "plot/drawing_file.h"
#include "tests/support/plot_scenario.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/temporary_directory.h"

namespace {

class PreviewTest : public PlotScenario {
protected:
    void SetUp() override
    {
        startPlotScenario(gravlinIdentity);
        portRecord().recordCalls = false;
        setPreviewName("preview");
        // Every wait but the feed delays at zero; the delays in whole milliseconds, which last
        // exactly as long on every clock.
        MachineConfig& m = machineConfig;
        m.pulseWidthFactorX = m.pulseWidthFactorY = m.pulseWidthFactorZ = 0;
        m.directionChangePauseUs = 0;
        m.zToolDelayCwUs = m.zToolDelayCcwUs = 0;
        m.feedDelayUs[0] = 2000;
        m.feedDelayUs[1] = 1000;
        m.homePositionX = 4.0;
        m.homePositionY = -3.0;
        deriveConfigValues();
    }
    void TearDown() override { setPreviewName(""); }

    std::string drawing(const std::string& text)
    {
        const std::string file = (directory.path() / "drawing.asc").string();
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fputs(text.c_str(), out);
        std::fclose(out);
        return file;
    }

    TemporaryDirectory directory{"preview"};
};

// From the home point at 4000, -3000: travel to 1000, -1000 (3605.55 steps, 3606 walk
// iterations at 2 ms), 2000 steps drawn at 1 ms, 1000 steps of travel, 2000 drawn, and the way
// home from 1000, -2000 (3162.28 steps, 3163 iterations): 4 s drawing, 15.538 s travel. Each
// axis that turns takes up its backlash (none here) in a walk of one iteration: X and Y on the
// first travel, X on each stroke, Y on the second travel, X on the way home: 2 ms more drawing,
// 8 ms more travel.
TEST_F(PreviewTest, FiguresOfADrawingWorkedOutByHand)
{
    const std::string file = drawing("Two strokes\r\n1 1 0 3 1 0 1 0 0 0\r\n3 2 0 1 2 0 1 0 0 0\r\n");
    testing::internal::CaptureStdout();
    plotDrawingFile(file);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "Preview of " + file + ":\n"
              "  (in the machine's coordinates from the drawing's origin)\n"
              "  drawing X 1.0000 to 3.0000 in (1000 to 3000 steps)\n"
              "  drawing Y -2.0000 to -1.0000 in (-2000 to -1000 steps)\n"
              "  2 records; travel 7.7678 in (7768 steps) with the tool up, the way home included\n"
              "  foreseen machine time 0:00:19 (19.5 s), the way home included\n"
              "  every point within the step range\n"
              "  X: within the machine's travel of 0.0000 to 4.0000 in\n"
              "  Y: within the machine's travel of -3.0000 to 0.0000 in\n");
    ASSERT_EQ(simMachine().jobs.size(), 1u);
    const SimJobRun& job = simMachine().jobs.back();
    EXPECT_EQ(job.spentUs[static_cast<std::size_t>(MachineTask::drawing)], 4'002'000u);
    EXPECT_EQ(job.spentUs[static_cast<std::size_t>(MachineTask::travel)], 15'546'000u);
    EXPECT_EQ(job.spentUs[static_cast<std::size_t>(MachineTask::homing)], 0u);
    EXPECT_DOUBLE_EQ(job.estimateUs, 19'548'000.0);
    const std::string summary = simSummaryLine("GRAVLIN", "preview");
    EXPECT_NE(summary.find("; job time 0:00:19.5:"), std::string::npos) << summary;
    EXPECT_NE(summary.find("drawing 0:00:04.0, travel 0:00:15.5,"), std::string::npos) << summary;
    EXPECT_NE(summary.find("(preview.json and preview.svg)"), std::string::npos) << summary;
    const std::string svg = simPictureSvg("GRAVLIN");
    EXPECT_NE(svg.find("<title>home point</title>"), std::string::npos);
    EXPECT_NE(svg.find(" in</text>"), std::string::npos) << svg;
}

// A point beyond the machine's travel, and a record beyond the step counters' reach.
TEST_F(PreviewTest, PointsBeyondTheTravelAndTheStepRangeAreNamed)
{
    machineConfig.homePositionX = 2.0;
    deriveConfigValues();
    const std::string file = drawing("Out of reach\r\n1 1 0 3 1 0 1 0 0 0\r\n1 1 0 3E7 1 0 1 0 0 0\r\n");
    pressKeysLater(" ");  // the job's own message of the record it cannot reach
    testing::internal::CaptureStdout();
    plotDrawingFile(file);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("  record 2 lies beyond the step range: the job stops there\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("  X: BEYOND the machine's travel of 0.0000 to 2.0000 in\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("  Y: within the machine's travel of -3.0000 to 0.0000 in\n"), std::string::npos)
        << printed;
}

}  // namespace
