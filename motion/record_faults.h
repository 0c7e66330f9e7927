// What the file jobs of both programs share about a record they cannot carry out.
#pragma once

#include <cstdint>
#include <string>

// Step positions are kept within half the signed 32-bit range, so that the distance between any
// two of them still fits the motion arithmetic.
bool fitsInSteps(double steps);

// What every file job says of the faults they share.
extern const char* const unreadableValue;  // a value that is no number, or a read that failed
extern const char* const beyondStepRange;  // a coordinate the step counters cannot reach

// Tells the operator why the job stops at this record (its number in the file, from 1) and waits
// for a key, so that the return home that follows does not come as a surprise. A reason of at most
// 26 characters keeps the message inside the status box up to record 99999999.
void reportRecordFault(const std::string& reason, int64_t recordNumber);
