#include <algorithm>
#include <cstdlib>

#include "platform/platform.h"
#include "screen/screen.h"

namespace {

// Where the entry field of the running prompt starts.
struct InputField {
    int column = 1;
    int row = 1;
};
InputField inputField;

// Position (from 1) of the first character that does not fit a decimal number after leading
// blanks: sign, digits, optional point and fraction, optional exponent. 0 when all of it fits.
int firstBadCharacter(const std::string& text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto isDigit = [&](std::size_t at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
    const auto badAt = [](std::size_t at) { return static_cast<int>(at) + 1; };
    const auto digits = [&]() {
        const std::size_t from = i;
        while (isDigit(i)) {
            ++i;
        }
        return i > from;
    };

    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    if (!digits()) {
        return badAt(i);
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (!digits()) {
            return badAt(i);
        }
    }
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return badAt(i);
        }
    }
    return i == n ? 0 : badAt(i);
}

void refuse(const char* word, int hertz)
{
    writeAtCursor(word);
    startTone(hertz);
    screenDelayMilliseconds(100);
    stopTone();
    screenDelayMilliseconds(250);
}

}  // namespace

void clearInputField()
{
    setCursor(inputField.column, inputField.row);
    clearToEndOfLine();
    setCursor(inputField.column, inputField.row);
}

void readNumberLine(double& value, int& errorCode)
{
    // A number is short: the entry stops at the end of the field's row, so that pasted text or a
    // held key never runs onto the lines below, and the cursor stays on the row. An answer that
    // did not fit is refused, as its first character beyond the field does not fit a number: the
    // part that fits may be another number.
    const std::size_t fieldWidth = static_cast<std::size_t>(std::max(screenColumns - cursorColumn(), 1));
    bool cutShort = false;
    const std::string line = readLine(fieldWidth, &cutShort);
    errorCode = cutShort ? static_cast<int>(fieldWidth) + 1 : firstBadCharacter(line);
    if (errorCode == 0) {
        value = std::strtod(line.c_str(), nullptr);
    }
    if (line < " ") {
        errorCode = 0;  // Return alone keeps the value
    }
}

double promptNumber(double current, double low, double high)
{
    inputField = {cursorColumn(), cursorRow()};
    flushKeyboard();
    writeAtCursor(formatNumber(current));
    setCursor(inputField.column, inputField.row);
    waitUntilKeyWaiting();  // the key stays: it begins the entry

    double value;
    int errorCode;
    for (;;) {
        value = current;
        clearInputField();
        readNumberLine(value, errorCode);
        clearInputField();
        if (value < low) {
            refuse("LOW", 220);
        }
        if (value > high) {
            refuse("HIGH", 880);
        }
        if (errorCode != 0) {
            refuse("ERROR", 440);
        }
        if (errorCode == 0 && low <= value && value <= high) {
            break;
        }
    }
    clearInputField();
    writeLine(formatNumber(value));
    return value;
}
