// The main menu, its file name prompt and the modes it starts.
#pragma once

#include <string>

extern std::string fileName;
extern std::string modeText;

// Command words and typed names count as given only when they sort above a single blank.
bool aboveBlank(const std::string& text);
bool belowBlank(const std::string& text);

void runMainMenu();
char showMainMenu();
void promptFileName();
void dispatchMode(char digit);
