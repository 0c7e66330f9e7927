// The fake parallel port's record in the simulated machine's terms: steps per motor and direction,
// the final positions, the levels the aux outputs went through, the register accesses counted
// like the simulator counts them, the ppdev requests in order, the bytes left on the port when it
// was released, and the times the timing figures come from. Standard library only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/fakeport/port_record_format.h"

namespace fake_port {

struct DecodedRecord {
    std::string problem;  // empty when the record is whole
    std::array<long long, 4> stepsPlus{};   // X, Y, Z, C
    std::array<long long, 4> stepsMinus{};
    std::array<long long, 4> position{};
    // Each aux output's levels in order, as the simulator records them: the changes from the
    // power-on levels (A and B, data lines 3 and 7, low; C and D, control lines, high), A and B
    // only while those lines are no C motor.
    std::array<std::vector<int>, 4> auxLevels;
    long long dataWrites = 0, controlWrites = 0, statusReads = 0;
    std::string requests;                   // the ppdev requests and the open and close, in order
    int lastData = -1, lastControl = -1;    // the last bytes written before the release
    bool accessAfterRelease = false;
    long long chainOpenReads = 0;           // status reads that found the switch chain open
    int64_t firstChainOpenRead = 0;         // nanoseconds of the first of them
    int64_t chainClosedSeen = 0;            // and of the first access after the last of them
    std::vector<int64_t> xPlusStepTimes;    // nanoseconds of every X step toward more steps
    // Nanoseconds from a data write that changed X, Y or Z direction lines to the write that
    // raised the next step line.
    std::vector<int64_t> directionSetups;
};

inline void noteAuxLevel(std::vector<int>& levels, int level, int powerOnLevel)
{
    if ((levels.empty() ? powerOnLevel : levels.back()) == level) return;
    levels.push_back(level);
}

// cAxisOnPort: the run's settings put the C motor on data lines 3 and 7, so that what they do is
// steps of C and no aux output changes.
inline DecodedRecord decodeRecord(const std::filesystem::path& file, bool cAxisOnPort = false)
{
    DecodedRecord decoded;
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    PortRecordHeader header{};
    if (bytes.size() < portRecordHeaderBytes) {
        decoded.problem = "no record in " + file.string();
        return decoded;
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    const std::size_t room = (bytes.size() - portRecordHeaderBytes) / sizeof(PortRecordEntry);
    if (std::memcmp(header.magic, portRecordMagic, sizeof header.magic) != 0 || header.entries > room) {
        decoded.problem = "the record in " + file.string() + " is damaged";
        return decoded;
    }
    if (header.overflow != 0) decoded.problem = "the record overflowed";

    uint8_t data = 0;
    bool released = false;
    int64_t directionChangedAt = -1;
    bool afterOpenChain = false;
    for (uint64_t i = 0; i < header.entries; ++i) {
        PortRecordEntry entry{};
        std::memcpy(&entry, bytes.data() + portRecordHeaderBytes + i * sizeof entry, sizeof entry);
        const auto at = static_cast<int64_t>(entry.nanoseconds);
        const bool access = entry.kind == portRecordDataWrite || entry.kind == portRecordControlWrite ||
                            entry.kind == portRecordStatusRead || entry.kind == portRecordDataRead ||
                            entry.kind == portRecordControlRead;
        if (access && released) decoded.accessAfterRelease = true;
        if (std::exchange(afterOpenChain, false)) decoded.chainClosedSeen = at;
        switch (entry.kind) {
        case portRecordDataWrite: {
            ++decoded.dataWrites;
            decoded.lastData = entry.value;
            const uint8_t rising = static_cast<uint8_t>(entry.value & ~data);
            for (int motor = 0; motor < 4; ++motor) {
                if ((rising & (1u << motor)) == 0) continue;
                const bool high = (entry.value & (0x10u << motor)) != 0;
                const bool plus = motor == 3 ? high : !high;
                ++(plus ? decoded.stepsPlus : decoded.stepsMinus)[static_cast<std::size_t>(motor)];
                decoded.position[static_cast<std::size_t>(motor)] += plus ? 1 : -1;
            }
            if ((rising & 0x01u) != 0 && (entry.value & 0x10u) == 0) decoded.xPlusStepTimes.push_back(at);
            if ((rising & 0x07u) != 0 && directionChangedAt >= 0) {
                decoded.directionSetups.push_back(at - directionChangedAt);
                directionChangedAt = -1;
            }
            if (((entry.value ^ data) & 0x70u) != 0) directionChangedAt = at;
            const uint8_t changed = static_cast<uint8_t>(entry.value ^ data);
            if (!cAxisOnPort && (changed & 0x08u)) noteAuxLevel(decoded.auxLevels[0], (entry.value >> 3) & 1, 0);
            if (!cAxisOnPort && (changed & 0x80u)) noteAuxLevel(decoded.auxLevels[1], (entry.value >> 7) & 1, 0);
            data = entry.value;
            break;
        }
        case portRecordControlWrite:
            ++decoded.controlWrites;
            decoded.lastControl = entry.value;
            noteAuxLevel(decoded.auxLevels[2], 1 - (entry.value & 1), 1);
            noteAuxLevel(decoded.auxLevels[3], (entry.value >> 2) & 1, 1);
            break;
        case portRecordStatusRead:
            decoded.statusReads += entry.repeats;
            if ((entry.value & 0x40u) != 0) {
                if (decoded.chainOpenReads == 0) decoded.firstChainOpenRead = at;
                decoded.chainOpenReads += entry.repeats;
                afterOpenChain = true;
            }
            break;
        case portRecordDataRead:
        case portRecordControlRead:
            break;
        default:
            decoded.requests += static_cast<char>(entry.kind);
            if (entry.kind == portRecordRelease) released = true;
        }
    }
    return decoded;
}

// The value at the given share (0 to 1) of the sorted values.
inline int64_t quantile(std::vector<int64_t> values, double share)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace fake_port
