#include "motion/drawing_record.h"

#include <cstddef>

#include "screen/screen.h"

namespace {
constexpr std::size_t readBufferBytes = 65000;
}

bool openDrawingFile(TextFile& file, const std::string& name, std::vector<char>& buffer)
{
    buffer.resize(readBufferBytes);
    openForReading(file, name, buffer.data(), buffer.size());
    if (takeFileError() == 0) return true;
    showTitleHeader();
    setCursor(1, 13);
    writeAtCursor("File: " + name + ", not found, press [Any-Key].");
    waitAnyKey();
    return false;
}

DrawingRecord readDrawingRecord(TextFile& file)
{
    DrawingRecord record{};
    for (double& value : record.field) value = readReal(file);
    record.readError = takeFileError();
    skipToNextLine(file);
    return record;
}
