// The console core that both consoles share: the two screen buffers, the cursor and the text
// attribute. Only the platform layer uses this.
#pragma once

// Blank buffers (blanks in attribute 7), cursor 1, 1, attribute 7.
void resetScreenConsole();
