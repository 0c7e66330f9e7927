// The main menu's items as the operator reads them on rows 18 to 24, for the unit and the
// end-to-end tests alike (standard library only).
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> gravlinMenuItems = {
    "0. Exit to DOS.",
    "1. Read a KARVELIN v2.5+ ASCII drawing file (FILENAME.ASC) and drive motors.",
    "2. Read a KARVELIN file plotted with the GRAVLIN.PLT driver and drive motors.",
    "3. Move the motors manually with the arrow keys.",
    "4. Change the GRAVLIN.CFG config file to adjust how motors will move.",
    "5. Information on KARVELIN, and how to hook up GRAVLIN to run stepper motors.",
    "9. Home up using home switches.",
};

inline const std::vector<std::string> molvekMenuItems = {
    "0. Exit to DOS.",
    "1. Read a KARVELIN v2.x+ ASCII drawing file and drive motors in 3 axis mode.",
    "   (Use GRAVLIN menu mode 2 to read plotter output files for engraving.)",
    "3. Move the motors manually with the arrow keys.",
    "4. Change the MOLVEK.CFG config file to adjust how motors will move.",
    "5. Information on KARVELIN, and how to connect MOLVEK to your parallel port.",
    "9. Home up to the home switches.",
};
