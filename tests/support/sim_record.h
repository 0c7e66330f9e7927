// Reading the record the simulated machine writes at the end of a run (gravlin-sim.json,
// molvek-sim.json): its fields found by name, whatever the layout. Standard library only, for the
// end-to-end tests.
#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// The record without its blanks.
inline std::string compactedRecord(const std::string& json)
{
    std::string compact;
    for (char character : json) {
        if (character != ' ' && character != '\n' && character != '\r' && character != '\t') compact += character;
    }
    return compact;
}

// The members of the object field key ("{...}" without the braces); empty when it is missing.
inline std::string objectField(const std::string& compact, const std::string& key)
{
    const std::string opening = "\"" + key + "\":{";
    const std::size_t start = compact.find(opening);
    if (start == std::string::npos) return "";
    const std::size_t first = start + opening.size();
    return compact.substr(first, compact.find('}', first) - first);
}

// The whole number (with its sign) in field key; none when the field is missing or holds no number.
inline std::optional<long long> numberField(const std::string& compact, const std::string& key)
{
    const std::string opening = "\"" + key + "\":";
    const std::size_t start = compact.find(opening);
    if (start == std::string::npos) return std::nullopt;
    const char* text = compact.c_str() + start + opening.size();
    if (*text != '-' && (*text < '0' || *text > '9')) return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) return std::nullopt;
    return value;
}

// Every whole number in the text, in order, with its sign.
inline std::vector<long long> wholeNumbersIn(const std::string& text)
{
    std::vector<long long> numbers;
    for (const char* at = text.c_str(); *at != '\0';) {
        char* end = nullptr;
        const long long value = std::strtoll(at, &end, 10);
        if (end == at) {
            ++at;
        } else {
            numbers.push_back(value);
            at = end;
        }
    }
    return numbers;
}

// The elements of the array field key ("[...]" without its own brackets, inner ones kept); empty
// when it is missing.
inline std::string arrayField(const std::string& compact, const std::string& key)
{
    const std::string opening = "\"" + key + "\":[";
    const std::size_t start = compact.find(opening);
    if (start == std::string::npos) return "";
    const std::size_t first = start + opening.size();
    int depth = 1;
    std::size_t at = first;
    for (; at < compact.size() && depth > 0; ++at) depth += compact[at] == '[' ? 1 : compact[at] == ']' ? -1 : 0;
    return depth == 0 ? compact.substr(first, at - 1 - first) : "";
}

// The vertices of the path field, [[x, y, z], ...]; empty when it is missing.
inline std::vector<std::array<long long, 3>> recordedPath(const std::string& compact)
{
    const std::vector<long long> numbers = wholeNumbersIn(arrayField(compact, "path"));
    std::vector<std::array<long long, 3>> vertices;
    for (std::size_t i = 0; i + 2 < numbers.size(); i += 3) vertices.push_back({numbers[i], numbers[i + 1], numbers[i + 2]});
    return vertices;
}

// One axis's step counts ("x", "y", "z", "c"): steps made in plus, then in minus; empty when the
// axis is missing.
inline std::vector<long long> axisSteps(const std::string& compact, const std::string& axis)
{
    return wholeNumbersIn(arrayField(objectField(compact, "steps"), axis));
}

// The changes of one aux output ("A" to "D"), in order: virtual microseconds and the new level.
inline std::vector<std::array<long long, 2>> auxChanges(const std::string& compact, const std::string& output)
{
    const std::vector<long long> numbers = wholeNumbersIn(arrayField(objectField(compact, "aux"), output));
    std::vector<std::array<long long, 2>> changes;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) changes.push_back({numbers[i], numbers[i + 1]});
    return changes;
}
