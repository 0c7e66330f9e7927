// Fuzzes the operator's number entry: the input chooses promptNumber or readNumberLine alone, the
// bounds (those the program's prompts use, or any), where the field stands, and the keys typed.
// After each entry: promptNumber returned a value within its bounds and shows it in the field,
// and nothing else on the screen changed; readNumberLine took exactly what the line shows, as
// the number grammar says.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>

#include "config/machine_config.h"
#include "fuzz/fuzz_run.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tests/support/fresh_system.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_platform.h"

namespace {

struct Bounds {
    double current, low, high;
};

// Defaults and bounds as the prompts of the program ask them.
constexpr Bounds promptBounds[] = {
    {10000, 0, 65000000}, {1, 1, 60000}, {200, 1, 2000000}, {5, 1, 127}, {0, 0, 0},
    {0.001, -1E18, 1E18}, {-3, -1E18, 1E18}, {255, 0, 255}, {0, 0, 60000},
};

// The keys of the rest of the input from virtual time 1 on, after the flush that opens a prompt:
// a 0 byte and the next one make an extended key (a 0 byte at the end is dropped).
void typeKeys(FuzzedDataProvider& input)
{
    const std::string keys = input.ConsumeRemainingBytesAsString();
    for (std::size_t at = 0; at < keys.size(); ++at) {
        const auto key = static_cast<uint8_t>(keys[at]);
        if (key != 0)
            pressKey(key, 1);
        else if (at + 1 < keys.size())
            pressExtendedKey(static_cast<uint8_t>(keys[++at]), 1);
    }
}

// The screen but for one row.
std::string screenWithout(int row)
{
    std::string text;
    for (int r = 1; r <= screenRows; ++r)
        if (r != row) text += screenRow(r);
    return text;
}

bool isWhole(double v) { return std::nearbyint(v) == v && std::fabs(v) < 2e9; }

void fuzzPrompt(FuzzedDataProvider& input, int column, int row)
{
    Bounds b{};
    const std::size_t choice = input.ConsumeIntegralInRange<std::size_t>(0, std::size(promptBounds));
    if (choice < std::size(promptBounds)) {
        b = promptBounds[choice];
    } else {
        b = {input.ConsumeFloatingPoint<double>(), input.ConsumeFloatingPoint<double>(),
             input.ConsumeFloatingPoint<double>()};
        if (b.low > b.high) std::swap(b.low, b.high);
    }
    typeKeys(input);
    // Escape and Return end any entry with the default: the prompt returns if that lies within
    // the bounds.
    pressKey(keyEscape, 2);
    pressKey(keyReturn, 2);
    const std::string around = screenWithout(row);
    const std::string before = screenRow(row).substr(0, static_cast<std::size_t>(column - 1));

    double value = 0;
    try {
        value = promptNumber(b.current, b.low, b.high);
    } catch (const KeyScriptExhausted&) {
        return;  // no entry was accepted
    }
    require(b.low <= value && value <= b.high, "the value lies within the bounds");
    if (isWhole(b.low) && isWhole(b.high))
        require(b.low <= roundToSteps(value) && roundToSteps(value) <= b.high,
                "a whole-number field gets a value within the bounds");
    const std::string field = formatNumber(value);
    require(screenRow(row) == before + field + std::string(screenColumns - before.size() - field.size(), ' '),
            "the field shows the accepted value and nothing after it");
    require(screenWithout(row) == around, "the prompt writes on its own row only");
    require(row == screenRows || (cursorColumn() == 1 && cursorRow() == row + 1),
            "the cursor stands at the start of the next row");
}

void fuzzLine(FuzzedDataProvider& input, int column, int row)
{
    typeKeys(input);
    pressKey(keyReturn, 2);
    const std::string around = screenWithout(row);
    constexpr double untouched = 8;
    double value = untouched;
    int errorCode = -1;
    try {
        readNumberLine(value, errorCode);
    } catch (const KeyScriptExhausted&) {
        require(false, "a Return ends the line");
    }
    require(cursorRow() == row && cursorColumn() >= column, "the entry stays on its row");
    const std::string line = screenRow(row).substr(static_cast<std::size_t>(column - 1),
                                                   static_cast<std::size_t>(cursorColumn() - column));
    require(screenWithout(row) == around, "the entry writes on its own row only");

    static const std::regex number(" *[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?");
    if (line.empty()) {
        require(errorCode == 0 && value == untouched, "an empty line keeps the value");
    } else if (std::regex_match(line, number)) {
        const std::size_t fieldWidth = static_cast<std::size_t>(std::max(screenColumns - column, 1));
        const bool cutShort = line.size() == fieldWidth && errorCode == static_cast<int>(fieldWidth) + 1;
        require((errorCode == 0 && value == std::strtod(line.c_str(), nullptr)) || (cutShort && value == untouched),
                "a number is taken as it reads, or refused when more was typed than its full field holds");
    } else {
        require(errorCode >= 1 && static_cast<std::size_t>(errorCode) <= line.size() + 1 && value == untouched,
                "anything else is refused at a character of the line, the value kept");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    enterProcessDirectory("fuzz");
    startSystem(gravlinIdentity);
    FuzzedDataProvider input(data, size);
    const bool wholePrompt = input.ConsumeBool();
    // Fields start where a ten-character value and the cursor after it fit on the row.
    const int column = input.ConsumeIntegralInRange(1, screenColumns - 10);
    const int row = input.ConsumeIntegralInRange(1, screenRows);
    setCursor(1, row);
    writeAtCursor(std::string(static_cast<std::size_t>(column - 1), '.'));
    if (wholePrompt)
        fuzzPrompt(input, column, row);
    else
        fuzzLine(input, column, row);
    return 0;
}
