// Start-up, the command line, the main menu and the title header every screen begins with.
#pragma once

#include <string>

extern std::string fileName;
extern std::string modeText;

// The whole program from start-up to its exit code.
[[noreturn]] void runProgram();

void showTitleHeader();
void runMainMenu();
char showMainMenu();
void promptFileName();
void dispatchMode(char digit);
