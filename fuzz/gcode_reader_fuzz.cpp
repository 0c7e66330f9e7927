// Fuzzes the converter's G-code reader: any bytes as a program, read in both readings (the first
// byte chooses the reading and --strict). A reading that succeeds gives a complete file of finite,
// steppable numbers; libFuzzer's limits bound its time and memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/import_invariants.h"
#include "import/gcode_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    converter::ReadOptions read = fuzzcheck::fuzzReadOptions();
    read.strict = (data[0] & 2) != 0;
    converter::GcodeOptions options;
    options.flat = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    converter::Drawing drawing;
    std::vector<std::string> warnings;
    std::string error;
    const bool ok = converter::readGcode(text, "fuzz.nc", read, options, drawing, warnings, error);
    fuzzcheck::checkConversion(ok, drawing, error, "fuzz.nc");
    return 0;
}
