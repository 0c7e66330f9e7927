// Puts the strokes of a drawing in the order the tool should follow them.
#pragma once

#include "import/drawing.h"

namespace converter {

// Joins each stroke to the one before it when it starts where that one ended, in the same color.
void joinContinuingStrokes(Drawing& drawing, double tolerance);

// Reorders the strokes so that each next one starts nearest to where the last ended, beginning with
// the first; strokes keep their direction.
void orderNearestNext(Drawing& drawing);

}  // namespace converter
