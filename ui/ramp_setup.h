// The speed ramping set-up of the motor test menu: the mode, the operator's slope points and the
// short segment values, then the ramp slope rebuilt.
#pragma once

void setupRamping();
