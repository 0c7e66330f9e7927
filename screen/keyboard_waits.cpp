#include "platform/platform.h"
#include "screen/screen.h"

void flushKeyboard()
{
    discardWaitingKeys();
}

void waitAnyKey()
{
    flushKeyboard();
    waitUntilKeyWaiting();
    flushKeyboard();  // the key that ended the wait goes too
}
