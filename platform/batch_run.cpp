/*
 * Records what each wait in batch mode asked and renders the tally as a JSON field.
 * noteBatchAnswer counts the wait, reads the question off the colour screen buffer and adds it to
 * the one shared run state, which batchRecordField later prints. Screen text stays in code page
 * 437 while it is trimmed and joined, then becomes UTF-8 once, before it is stored.
 */
#include "platform/batch_run.h"

#include <cstdio>

#include "platform/cp437.h"

namespace {

BatchRun run;
std::string preview;

// The status box's frame (rows 12 to 16, columns 3 to 78) in code page 437.
constexpr uint8_t boxTopLeft = 218, boxBottomRight = 217;
constexpr int boxTop = 12, boxBottom = 16, boxLeft = 3, boxRight = 78;
constexpr int firstRowBelowTitle = 4;

uint8_t characterAt(int column, int row)
{
    // Columns and rows count from 1 and a cell takes two bytes, the character first. With 80
    // columns, column 3 of row 12 is cell 882, so its character is byte 1764.
    return colourScreenBuffer()[static_cast<std::size_t>((row - 1) * screenColumns + column - 1) * 2];
}

std::string trimmedRow(int row, int fromColumn, int toColumn)
{
    std::string text;
    for (int column = fromColumn; column <= toColumn; ++column) {
        const uint8_t character = characterAt(column, row);
        // A cell holding 0 shows as a blank, so it must become a space for the trimming below to
        // drop it.
        text += static_cast<char>(character == 0 ? ' ' : character);
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string screenQuestion()
{
    // Two opposite corners must both match, so that a stray frame character at one of them does
    // not pass for a box.
    const bool boxStands = characterAt(boxLeft, boxTop) == boxTopLeft && characterAt(boxRight, boxBottom) == boxBottomRight;
    const int fromRow = boxStands ? boxTop + 1 : firstRowBelowTitle;
    const int toRow = boxStands ? boxBottom - 1 : screenRows;
    std::string question;
    for (int row = fromRow; row <= toRow; ++row) {
        const std::string text = boxStands ? trimmedRow(row, boxLeft + 1, boxRight - 1) : trimmedRow(row, 1, screenColumns);
        if (text.empty()) continue;
        if (!question.empty()) question += " / ";
        question += text;
    }
    return utf8FromCp437(question);
}

std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    // Control characters are tested as unsigned values: where char is signed, the bytes of a UTF-8
    // character are negative and would otherwise count as below 32.
    for (const char character : text) {
        if (character == '"' || character == '\\') {
            quoted += '\\';
            quoted += character;
        } else if (static_cast<unsigned char>(character) < 32) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(character));
            quoted += escaped;
        } else {
            quoted += character;
        }
    }
    return quoted + "\"";
}

}  // namespace

BatchRun& batchRun() { return run; }

void setPreviewName(const std::string& name) { preview = name; }

const std::string& previewName() { return preview; }

void writePreviewLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    // Output to a pipe or file is buffered in blocks; the flush lets a reader see each line at
    // once.
    std::fflush(stdout);
}

bool batchMode() { return run.active; }

BatchAnswer noteBatchAnswer(KeyWait why)
{
    ++(why == KeyWait::message ? run.messages : run.pauses);
    BatchAnswer answer{clockMicroseconds(), why, screenQuestion()};
    if (run.kept.size() < mostKeptBatchAnswers) run.kept.push_back(answer);
    return answer;
}

std::string batchRecordField()
{
    if (!run.active) return std::string();
    std::string field = ",\n  \"batch\": {\"pauses_answered\": " + std::to_string(run.pauses) +
                        ", \"messages_answered\": " + std::to_string(run.messages) + ", \"answers\": [";
    for (std::size_t i = 0; i < run.kept.size(); ++i) {
        const BatchAnswer& answer = run.kept[i];
        field += std::string(i ? ",\n    " : "\n    ") + "{\"virtual_us\": " + std::to_string(answer.microseconds) +
                 ", \"wait\": \"" + (answer.why == KeyWait::message ? "message" : "pause") +
                 "\", \"answer\": \"Return\", \"screen\": " + jsonString(answer.text) + "}";
    }
    return field + (run.kept.empty() ? "]}" : "\n  ]}");
}
