// The fixed notice block the main menu shows above its items, for the running program.
#pragma once

#include <string>
#include <vector>

// Introduction, note line and notices (rows 4 to 17 of the menu).
const std::vector<std::string>& mainMenuNotice();
