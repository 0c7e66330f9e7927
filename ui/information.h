// Mode 5: four pages of fixed text about the running program, paged one key at a time.
#pragma once

#include <string>
#include <vector>

void showInformation();

// What the program is, the wiring, the command line and the set-up advice, as shown from row 4.
const std::vector<std::vector<std::string>>& informationPages();
