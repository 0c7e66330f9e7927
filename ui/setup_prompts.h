// The prompt lines of the setup screens: each answer goes straight into its settings field, with
// the field's current value as the default and the field's bounds. Texts are UTF-8 and shown in
// code page 437.
#pragma once

#include <initializer_list>
#include <string>

#include "config/machine_config.h"
#include "screen/screen.h"

// The bounds of a real setting that takes any number.
constexpr double anyNumberLow = -1E18;
constexpr double anyNumberHigh = 1E18;
// The longest delay in microseconds any setting takes.
constexpr double longestDelayUs = 65000000;

void writeSetupPrompt(const std::string& prompt);

// The prompt at the cursor; the answer, as typed, is the field's new value.
void promptReal(const std::string& prompt, double& field, double low, double high);

// The same for a whole-number field: the answer is rounded, halves away from zero. The bounds lie
// within the field's range.
template <typename Field>
void promptWhole(const std::string& prompt, Field& field, double low, double high)
{
    writeSetupPrompt(prompt);
    field = static_cast<Field>(roundToSteps(promptNumber(static_cast<double>(field), low, high)));
}

void writeLines(std::initializer_list<const char*> lines);
void blankLines(int count);
// Starts a continuation page (a fresh title header) when the next rows would run past the last
// row, where the screen cannot take them.
void keepRoomFor(int rows);
