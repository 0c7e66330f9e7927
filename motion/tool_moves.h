// GRAVLIN's tool: lowering and lifting it on the Z axis (or its relay), and the operator's prompt
// in manual z axis mode.
#pragma once

void toolUp();
// Lowers the tool and remembers how far, so that a lift takes back exactly that; no prompt.
void lowerTool();
void toolDown();
void promptManualZ();
