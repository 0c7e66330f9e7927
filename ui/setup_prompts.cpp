/*
 * Writes the prompts and texts of the setup screens, converted from UTF-8, and reads real answers
 * into their fields.
 */
#include "ui/setup_prompts.h"

#include "platform/cp437.h"
#include "platform/platform.h"

void writeSetupPrompt(const std::string& prompt)
{
    writeAtCursor(cp437FromUtf8(prompt));
}

void promptReal(const std::string& prompt, double& field, double low, double high)
{
    writeSetupPrompt(prompt);
    field = promptNumber(field, low, high);
}

void blankLines(int count)
{
    for (int i = 0; i < count; ++i) {
        newLine();
    }
}

void keepRoomFor(int rows)
{
    // The cursor's own row counts as the first: from row 20, 6 rows end on row 25.
    if (cursorRow() + rows - 1 > screenRows) {
        showTitleHeader();
    }
}

void writeLines(std::initializer_list<const char*> lines)
{
    for (const char* line : lines) {
        writeLine(cp437FromUtf8(line));
    }
}
