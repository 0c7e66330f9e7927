#include <cstring>

#include "platform/platform.h"
#include "screen/screen.h"

namespace {

// The one saved screen: a second showStatus overwrites it, it is not a stack.
struct ScreenSave {
    uint8_t mono[screenBufferBytes];
    uint8_t colour[screenBufferBytes];
};
ScreenSave screenSave;

}  // namespace

void showStatus(const std::string& message)
{
    std::memcpy(screenSave.mono, monoScreenBuffer(), screenBufferBytes);
    std::memcpy(screenSave.colour, colourScreenBuffer(), screenBufferBytes);
    drawBox(3, 12, 78, 16);
    setCursor(1, 14);
    writeCentred(message);
}

void restoreScreen()
{
    std::memcpy(monoScreenBuffer(), screenSave.mono, screenBufferBytes);
    std::memcpy(colourScreenBuffer(), screenSave.colour, screenBufferBytes);
    setCursor(80, 25);
}

void clearSavedScreen()
{
    screenSave = ScreenSave{};
}
