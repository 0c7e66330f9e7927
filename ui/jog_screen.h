// The jog screen: moving the motors by hand from the menu, or adjusting the tool during a run.
#pragma once

enum class JogMode { menu, adjust };

void runJogScreen(JogMode mode);
