// The console of the tests: the screen buffers only, keys from a script that a test fills (a key
// may be held back until a virtual time), tones recorded, and a program end that returns to the
// test as an exception.
#include <cstring>
#include <deque>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/memory/memory_console.h"
#include "platform/screen_console.h"

namespace {

struct ScriptedKey {
    uint8_t code;
    uint64_t releasedAt;
    char32_t unshowable = 0;  // with a scanUnshowable key: the character typed
};

std::deque<ScriptedKey> script;
std::vector<int> tones;
char32_t lastUnshowable = 0;

// A program that polls for a key this often without any time passing would never see one.
constexpr uint64_t mostIdlePolls = 50'000'000;
uint64_t idlePolls = 0;
uint64_t lastPollTime = 0;

[[noreturn]] void failWaiting(const char* reason)
{
    throw KeyScriptExhausted(std::string(reason) + "; the screen:\n" + utf8FromCp437(screenText()));
}

// The head key, pressed by the operator when its time comes.
const ScriptedKey& awaitHeadKey()
{
    if (script.empty()) failWaiting("the program waits for a key and the key script is empty");
    if (script.front().releasedAt > clockMicroseconds()) clockRunTo(script.front().releasedAt);
    idlePolls = 0;
    return script.front();
}

}  // namespace

void consoleStart(bool) {}
void consoleShutdown() {}
void consoleRefresh() {}

void resetMemoryConsole()
{
    resetScreenConsole();
    script.clear();
    tones.clear();
    lastUnshowable = 0;
    idlePolls = 0;
    lastPollTime = 0;
}

[[noreturn]] void endProgram(int exitCode)
{
    portStopIdle();
    releaseHeldFile();
    throw ProgramEnded{exitCode};
}

void pressKey(uint8_t code, uint64_t atMicroseconds) { script.push_back(ScriptedKey{code, atMicroseconds}); }

void pressKeys(const std::string& keys, uint64_t atMicroseconds)
{
    for (char key : keys) pressKey(static_cast<uint8_t>(key), atMicroseconds);
}

void pressExtendedKey(uint8_t scanCode, uint64_t atMicroseconds)
{
    pressKey(0, atMicroseconds);
    pressKey(scanCode, atMicroseconds);
}

void pressUnshowable(char32_t character, uint64_t atMicroseconds)
{
    pressKey(0, atMicroseconds);
    script.push_back(ScriptedKey{scanUnshowable, atMicroseconds, character});
}

char32_t typedUnshowable() { return lastUnshowable; }

std::size_t keysLeft() { return script.size(); }

bool keyWaiting()
{
    const uint64_t now = clockMicroseconds();
    if (!script.empty() && script.front().releasedAt <= now) {
        idlePolls = 0;
        return true;
    }
    if (now != lastPollTime) {
        lastPollTime = now;
        idlePolls = 0;
    } else if (++idlePolls >= mostIdlePolls) {
        failWaiting("the program polls for a key without time passing, and no key will come");
    }
    return false;
}

uint8_t readKey()
{
    const ScriptedKey key = awaitHeadKey();
    script.pop_front();
    if (key.unshowable != 0) lastUnshowable = key.unshowable;
    return key.code;
}

void waitUntilKeyWaiting(KeyWait) { awaitHeadKey(); }

// The tests run on the virtual clock alone.
void screenDelayMilliseconds(uint32_t milliseconds) { delayMilliseconds(milliseconds); }

// The screen buffers are all there is, and no signal reaches a test.
void serveConsoleWhileWaiting() {}

void discardWaitingKeys()
{
    while (keyWaiting()) readKey();
}

void startTone(int hertz) { tones.push_back(hertz); }
void stopTone() { tones.push_back(0); }
const std::vector<int>& tonesPlayed() { return tones; }

std::string screenRow(int row)
{
    std::string text;
    if (row < 1 || row > screenRows) return text;
    const uint8_t* cells = colourScreenBuffer() + static_cast<std::size_t>(row - 1) * screenColumns * 2;
    for (int column = 0; column < screenColumns; ++column) text += static_cast<char>(cells[column * 2]);
    return text;
}

std::string screenText()
{
    std::string text;
    for (int row = 1; row <= screenRows; ++row) {
        if (row > 1) text += '\n';
        text += screenRow(row);
    }
    return text;
}

bool screenBuffersAgree() { return std::memcmp(monoScreenBuffer(), colourScreenBuffer(), screenBufferBytes) == 0; }
