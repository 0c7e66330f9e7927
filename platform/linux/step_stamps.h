// The port of the step timing benchmark: LPT1 at 0x378 with every switch open but the switch
// chain closed, which keeps nothing but the moment each X step line rises, on the monotonic clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Forgets the stamps and makes room for this many, so that recording never allocates.
void startStepStamps(std::size_t expectedSteps);
// Nanoseconds on the monotonic clock of each rising X step edge since the start.
const std::vector<int64_t>& xStepStamps();
