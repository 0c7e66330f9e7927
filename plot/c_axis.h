// The tangential C axis: a knife, saw or spray nozzle turned to point along each segment.
#pragma once

// Direction of travel of the current raw segment, in degrees from +X, 0 to less than 360.
double segmentAngle();

// Turns the holder the shorter way to the segment's direction, lifting the tool for a turn
// beyond the tolerance so that a knife is not twisted in the material.
void turnCAxis();
