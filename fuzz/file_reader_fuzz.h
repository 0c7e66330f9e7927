// The SVG and DXF targets: the input written as a file of the process's own directory, which the
// reader opens by name as the converter does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/temporary_directory.h"

inline std::string writeFuzzInput(const uint8_t* data, std::size_t size, const std::string& name)
{
    enterProcessDirectory("fuzz-import");
    writeFileBytes(name, std::string(reinterpret_cast<const char*>(data), size));
    return name;
}
