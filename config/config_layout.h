// The lines of GRAVLIN.CFG and MOLVEK.CFG in file order, each naming the field it holds. The reader
// and the writer both walk this one description, so they cannot drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "config/machine_config.h"
#include "platform/program_identity.h"

// Lines 1 to 256: "index value" for the feed delay of line colors 0 to 255.
constexpr int feedTableLines = 256;

struct ReservedItem {};  // a line holding "0", read and ignored
struct SectionCheck {};  // not a line: the reader checks the file error status here

// One line after the feed table: an integer field of its own width and signedness, a real, the
// text (std::string), the character (char), a reserved line, or a section check.
using ConfigItem = std::variant<uint8_t*, int16_t*, uint16_t*, int32_t*, double*, std::string*, char*,
                                ReservedItem, SectionCheck>;

// The items after the feed table for the program's layout (338 or 330 lines in all).
std::vector<ConfigItem> configLayout(MachineConfig& config, const ProgramIdentity& identity);

// A real as the file holds it: sign or blank, one digit, ".", ten digits, "E", sign, two digits.
std::string formatConfigReal(double value);
