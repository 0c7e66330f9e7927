// Batch mode's answers: the simulators run a file without a screen or keys, and every wait for a
// key is answered with Return in the operator's place. What each wait asked is kept here for the
// machine's record and for standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct BatchAnswer {
    uint64_t microseconds;  // the clock's time at the wait
    KeyWait why;
    std::string text;       // what the screen asked, in UTF-8
};

// Only the first answers are kept whole, so that a drawing with a pause at every segment keeps a
// bounded record; the count goes on.
constexpr std::size_t mostKeptBatchAnswers = 1000;

struct BatchRun {
    bool active = false;
    uint64_t pauses = 0;            // pauses and prompts answered
    uint64_t messages = 0;          // messages answered: each means the run met a fault
    std::vector<BatchAnswer> kept;  // the first answers, in order
};
BatchRun& batchRun();
void setPreviewName(const std::string& name);

// Notes one answer to a wait with what the screen shows and gives it back: the text inside the
// status box when one stands, else every row below the title box, each trimmed, joined by " / ".
BatchAnswer noteBatchAnswer(KeyWait why);

// The record's field "batch" with a comma before it, or nothing when the run was not in batch mode.
std::string batchRecordField();
