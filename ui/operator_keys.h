// The operator's keys during a run: pause, adjust, abort.
#pragma once

#include <cstdint>

// The last key the check read during a move, upper-cased; the motor tests act on it between moves.
extern uint8_t lastOperatorKey;

// Handles the waiting key; true when the operator asked to abort in this call.
bool checkOperatorKeys();
