// The screens the real programs show when the parallel port cannot be claimed, as paragraphs, and
// the check that a screen shows them whole: each paragraph broken at blanks into rows of at most
// 79 characters, every row as full as the next word allows, the blank rows between them, and
// nothing else on the screen. Standard library only, for the unit and the end-to-end tests.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace claim_screens {

constexpr std::size_t widest = 79;

// The name the remedies tell the operator to add to the port's group.
inline std::string userName()
{
    const passwd* user = getpwuid(geteuid());
    return user != nullptr ? user->pw_name : "$USER";
}

// A screen as its paragraphs; an empty paragraph is one blank row.
using Paragraphs = std::vector<std::string>;

inline Paragraphs screen(const std::string& device, const std::string& reason, const std::string& remedy)
{
    return {"Parallel port LPT1 is " + device + ", which cannot be used:", reason + ".", "", remedy, "",
            "Nothing was written to the port or to the settings file.", "Press [Any-Key]."};
}

inline std::string firstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

// Empty when rows (the screen top down, trailing blanks trimmed) show the paragraphs whole, else
// what is wrong.
inline std::string mismatch(const std::vector<std::string>& rows, const Paragraphs& paragraphs)
{
    std::size_t row = 0;
    const auto at = [&](std::size_t i) { return i < rows.size() ? rows[i] : std::string(); };
    for (const std::string& paragraph : paragraphs) {
        if (paragraph.empty()) {
            if (!at(row).empty()) return "row " + std::to_string(row + 1) + " should be blank: " + at(row);
            ++row;
            continue;
        }
        std::string joined;
        const std::size_t first = row;
        while (joined.size() < paragraph.size() && !at(row).empty()) {
            const std::string line = at(row);
            if (line.size() > widest) return "row " + std::to_string(row + 1) + " is longer than 79: " + line;
            joined += (joined.empty() ? "" : " ") + line;
            ++row;
            if (joined.size() < paragraph.size() && line.size() + 1 + firstWord(at(row)).size() <= widest)
                return "row " + std::to_string(row) + " breaks before a word that fits: " + line;
        }
        if (joined != paragraph)
            return "rows " + std::to_string(first + 1) + " to " + std::to_string(row) + " read \"" + joined +
                   "\" instead of \"" + paragraph + "\"";
    }
    for (; row < rows.size(); ++row)
        if (!rows[row].empty()) return "row " + std::to_string(row + 1) + " should be blank: " + rows[row];
    return "";
}

// The rows of a screen text, one a line, with trailing blanks trimmed.
inline std::vector<std::string> trimmedRows(const std::string& text)
{
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    return rows;
}

}  // namespace claim_screens
