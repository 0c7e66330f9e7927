// One record of a KARVELIN ASCII drawing file, as the file jobs of both programs read it.
#pragma once

#include "platform/platform.h"

struct DrawingRecord {
    double field[10];  // start X, Y, Z, end X, Y, Z, line color, three unused
    int readError;     // the file's error code after the ten (0: all read; from the first failure
                       // on, the rest read 0)
};

// Reads the ten numbers of the record and skips the rest of its line. A failure is taken off the
// file's pending error, so that the job can go on to report it and close the file.
DrawingRecord readDrawingRecord(TextFile& file);
