// A prepared workshop machine as the kernel describes it: the isolated processor lists and the
// real-time throttling setting, garbled texts included.
#include <gtest/gtest.h>

#include "platform/linux/prepared_machine.h"

namespace {

// Parses the text as a whole: one malformed part makes the result -1, even where a usable number
// comes first, as in "3," or "5-2". Blanks around the list are accepted, but not between numbers,
// so " 2-5 " gives 2 and "1 3" gives -1. A number too large for an int also counts as no
// processor.
TEST(PreparedMachineTest, TheFirstProcessorOfAWholeListOrNone)
{
    const struct {
        const char* list;
        int first;
    } cases[] = {
        {"", -1}, {"\n", -1}, {"3", 3}, {"3\n", 3}, {" 2-5 ", 2}, {"1,3-4", 1}, {"0", 0}, {"12-15,40", 12},
        {"garbage", -1}, {"x3", -1}, {"3x", -1}, {"3,", -1}, {",3", -1}, {"3-", -1}, {"5-2", -1},
        {"1 3", -1}, {"-1", -1}, {"99999999999999999999", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(firstProcessorOf(c.list), c.first) << '"' << c.list << '"';
}

// The isolated list wins when it names a processor: "2-3" gives 2 despite isolcpus=5. An empty or
// garbled list falls through to the command line.
TEST(PreparedMachineTest, TheIsolatedListFirstThenTheKernelCommandLine)
{
    const struct {
        const char* isolated;
        const char* commandLine;
        int processor;
    } cases[] = {
        {"2-3", "BOOT_IMAGE=/vmlinuz isolcpus=5", 2},
        {"", "BOOT_IMAGE=/vmlinuz root=/dev/sda1 ro quiet", -1},
        {"", "ro isolcpus=3", 3},
        {"", "ro isolcpus=managed_irq,domain,2-3 quiet", 2},
        {"", "ro nohz_full=6-7", 6},
        {"", "isolcpus=1 nohz_full=4", 4},  // the last one counts, as the kernel takes it
        {"", "isolcpus=domain", -1},
        {"", "isolcpus=nohz3", -1},
        {"", "noisolcpus=3 xnohz_full=4", -1},
        {"garbage", "isolcpus=2", 2},
    };
    // Flag words before the numbers are skipped, so "managed_irq,domain,2-3" gives 2. Parameter
    // names must match whole, which is why noisolcpus=3 gives -1.
    for (const auto& c : cases)
        EXPECT_EQ(isolatedProcessorIn(c.isolated, c.commandLine), c.processor) << '"' << c.isolated << "\" / " << c.commandLine;
}

// A prefix match would wrongly accept "-10" and "-1 0"; just a trailing newline may follow the -1.
TEST(PreparedMachineTest, OnlyMinusOneTurnsTheThrottlingOff)
{
    EXPECT_TRUE(throttlingOffIn("-1"));
    EXPECT_TRUE(throttlingOffIn("-1\n"));
    for (const char* setting : {"950000", "", "0", "-10", "-1 0", "off"}) EXPECT_FALSE(throttlingOffIn(setting)) << setting;
}

}  // namespace
