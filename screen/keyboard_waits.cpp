/*
 * Empties the keyboard, waits for an acknowledging key under the paused machine task, and folds
 * letter keys to capitals.
 */
#include "platform/platform.h"
#include "screen/screen.h"

void flushKeyboard()
{
    discardWaitingKeys();
}

void waitAnyKey()
{
    const MachineTask before = noteMachineTask(MachineTask::paused);
    // Keys typed before the message must not answer it.
    flushKeyboard();
    waitUntilKeyWaiting(KeyWait::message);
    flushKeyboard();  // the key that ended the wait goes too
    noteMachineTask(before);
}

uint8_t upperCaseKey(uint8_t key)
{
    return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}
