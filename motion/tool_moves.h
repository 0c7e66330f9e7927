// GRAVLIN's tool: lowering and lifting it on the Z axis (or its relay), and the operator's prompt
// in manual z axis mode.
#pragma once

void toolUp();
// Lowers the tool and remembers how far, so that a lift takes back exactly that; no prompt.
void lowerTool();
// Lifts back what the last lowering made; no prompt. A Ctrl-X is held until the tool is up.
void liftTool();
// The same lift for the operator's tool key: a Ctrl-X stops it, and the tool stays down by what is
// left, for the next lift to take back.
void liftToolUntilStopped();
void toolDown();
void promptManualZ();
