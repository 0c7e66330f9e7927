// The equipment setup menu: where the operator installs the settings that describe the machine.
#pragma once

// Runs until Escape, then writes the settings file, whether or not anything changed.
void runSetupMenu();
