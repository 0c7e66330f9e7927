// Fuzzes the converter's DXF reader: any bytes as a DXF file. A reading that succeeds gives a
// complete file of finite, steppable numbers; libFuzzer's limits bound its time and memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/file_reader_fuzz.h"
#include "fuzz/import_invariants.h"
#include "import/dxf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string name = writeFuzzInput(data, size, "fuzz.dxf");
    const converter::ReadOptions read = fuzzcheck::fuzzReadOptions();
    converter::Drawing drawing;
    std::vector<std::string> warnings;
    std::string error;
    const bool ok = converter::readDxfFile(name, read, "rowmans", drawing, warnings, error);
    fuzzcheck::checkConversion(ok, drawing, error, name);
    return 0;
}
