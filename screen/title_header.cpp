#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"

void showTitleHeader()
{
    takeFileError();  // an old file error must not reach the next file operation
    clearScreen();
    drawBox(1, 1, 80, 3);
    setCursor(2, 2);
    writeLine(std::string(program->name) + " " + programVersion +
              (program->threeAxis ? "  three-axis step motor controller for mills and routers"
                                  : "  step motor controller for plotters, engravers and drag knives"));
    setCursor(1, 4);
}
