/*
 * Reads ten numbers and takes their error code before skipping the line's rest.
 */
#include "motion/drawing_record.h"

DrawingRecord readDrawingRecord(TextFile& file)
{
    DrawingRecord record{};
    for (double& value : record.field) value = readReal(file);
    record.readError = takeFileError();
    skipToNextLine(file);
    return record;
}
