// Keys the tests script for the operator, and runs that stop where the program waits for a key
// the script does not have.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/test_platform.h"

// Keys an operator gives one by one, long after the program started waiting for them (a key
// pressed before a prompt is shown is discarded by it).
constexpr uint64_t operatorPause = 1'000'000'000;  // 1000 s of virtual time
inline void pressKeysLater(const std::string& keys)
{
    uint64_t at = virtualMicroseconds();
    for (const char key : keys) pressKey(static_cast<uint8_t>(key), at += operatorPause);
}

// Runs the action; true when it stopped because the program waited for a key the script does
// not have (the screen then shows what the operator would see). Any other exception is the
// test's failure and passes through.
inline bool stopsAtKeyWait(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KeyScriptExhausted&) {
        return true;
    }
    return false;
}
