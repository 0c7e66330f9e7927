// A row as the 80-column screen holds it: the text, then blanks to the last column.
#pragma once

#include <string>

inline std::string padded(const std::string& text)
{
    return text + std::string(80 - text.size(), ' ');
}
