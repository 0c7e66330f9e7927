// What batch mode notes of each wait it answers, and the record's field that holds it: only in
// batch mode, so that every other record stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "platform/batch_run.h"
#include "platform/sim/sim_machine.h"
#include "screen/screen.h"
#include "tests/support/test_platform.h"

namespace {

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTestPlatform();
        batchRun() = BatchRun{};
        batchRun().active = true;
    }
    void TearDown() override { batchRun() = BatchRun{}; }
};

TEST_F(BatchRunTest, AnAnswerNotesWhatTheScreenAsked)
{
    const struct {
        const char* name;
        void (*draw)();
        KeyWait why;
        const char* noted;
    } cases[] = {
        // A status box: only what stands inside it, not the screen under it.
        {"box", [] {
             showTitleHeader();
             writeLine("a line under the box");
             showStatus("Record 7 of the file has an unreadable value, press [Any-Key].");
         },
         KeyWait::message, "Record 7 of the file has an unreadable value, press [Any-Key]."},
        // No box: every row below the title box, in the screen's characters.
        {"rows", [] {
             showTitleHeader();
             setCursor(1, 6);
             writeLine("\"Manually\" MOVE THE TOOL");
             setCursor(1, 9);
             writeLine("Delay in \xe6s");
         },
         KeyWait::pause, "\"Manually\" MOVE THE TOOL / Delay in µs"},
    };
    for (const auto& c : cases) {
        SetUp();
        c.draw();
        const BatchAnswer answer = noteBatchAnswer(c.why);
        EXPECT_EQ(answer.text, c.noted) << c.name;
        EXPECT_EQ(batchRun().kept.size(), 1u) << c.name;
        EXPECT_EQ(c.why == KeyWait::message ? batchRun().messages : batchRun().pauses, 1u) << c.name;
    }
}

TEST_F(BatchRunTest, TheRecordHoldsTheAnswersQuotedAndKeepsOnlyTheFirstOnes)
{
    showTitleHeader();
    writeLine("say \"yes\" \\ no");
    for (std::size_t i = 0; i < mostKeptBatchAnswers + 5; ++i) noteBatchAnswer(KeyWait::pause);
    noteBatchAnswer(KeyWait::message);

    const std::string record = simRecordJson("GRAVLIN", 0);
    EXPECT_NE(record.find("\"batch\": {\"pauses_answered\": 1005, \"messages_answered\": 1, \"answers\": ["),
              std::string::npos)
        << record.substr(0, 400);
    EXPECT_NE(record.find("\"wait\": \"pause\", \"answer\": \"Return\", \"screen\": \"say \\\"yes\\\" \\\\ no\"}"),
              std::string::npos);
    EXPECT_EQ(batchRun().kept.size(), mostKeptBatchAnswers);
    EXPECT_EQ(record.find("\"wait\": \"message\""), std::string::npos) << "an answer beyond the kept ones";
    EXPECT_EQ(record.substr(record.size() - 5), "]}\n}\n");
}

TEST_F(BatchRunTest, OutsideBatchModeTheRecordHasNoBatchField)
{
    batchRun().active = false;
    const std::string record = simRecordJson("GRAVLIN", 0);
    EXPECT_EQ(record.find("batch"), std::string::npos);
    EXPECT_EQ(record.substr(record.size() - 4), "}\n}\n") << "the port field ends the record";
}

}  // namespace
