// The screens of the equipment setup menu that install the machine's settings. Each runs to its
// last prompt; every answer changes the settings in memory at once.
#pragma once

void setUpBoardAndPort();
void setUpScaling();
void setUpHomeSwitches();
void setUpAuxRelays();
void setUpManualZ();   // GRAVLIN
void setUpCAxis();     // GRAVLIN
