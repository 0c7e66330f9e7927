// The operator's keys during a run: pause, adjust, abort.
#pragma once

// Handles the waiting key; true when the operator asked to abort in this call.
bool checkOperatorKeys();
