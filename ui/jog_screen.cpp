#include "ui/jog_screen.h"

// Not built yet: until the jog screen exists, opening it returns at once.
void runJogScreen(JogMode)
{
}
