// GRAVLIN's tool: lowering and lifting it on the Z axis (or its relay), and the operator's prompt
// in manual z axis mode.
#pragma once

void toolUp();
// Lowers the tool and remembers how far, so that a lift takes back exactly that; no prompt.
void lowerTool();
// Lifts back what the last lowering made; no prompt.
void liftTool();
void toolDown();
void promptManualZ();
