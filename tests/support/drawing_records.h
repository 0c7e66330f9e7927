// The records of a drawing file as the tests read them back to know where the tool had to go.
// Standard library only, so that the end-to-end tests can use it too.
#pragma once

#include <array>
#include <fstream>
#include <string>
#include <vector>

// The ten numbers of each record after the header line: start X Y Z, end X Y Z, color and the
// rest; empty when the file cannot be read.
inline std::vector<std::array<double, 10>> drawingRecords(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string header;
    std::getline(file, header);
    std::vector<std::array<double, 10>> records;
    std::array<double, 10> f{};
    while (file >> f[0] >> f[1] >> f[2] >> f[3] >> f[4] >> f[5] >> f[6] >> f[7] >> f[8] >> f[9]) records.push_back(f);
    return records;
}

// Each record's start and end in motor steps at the default settings: 1000 steps per inch on
// every axis, file Y up and machine Y down, home at the drawing's origin.
inline std::vector<std::array<double, 3>> drawingCorners(const std::string& path)
{
    std::vector<std::array<double, 3>> corners;
    for (const std::array<double, 10>& f : drawingRecords(path)) {
        corners.push_back({f[0] * 1000, -f[1] * 1000, f[2] * 1000});
        corners.push_back({f[3] * 1000, -f[4] * 1000, f[5] * 1000});
    }
    return corners;
}
