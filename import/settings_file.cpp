#include "import/settings_file.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace converter {

namespace {

// The items after the feed table, one letter a line: I integer, R real, T text, C character,
// X reserved; "|" is where the program checks for a read error and stops at one.
const std::string gravlinItems = "IIRRRRRRRRRXXI|IIIIIIII|" + std::string(20, 'I') + "IIITIRRIIIIIIC" +
                                 std::string(7 + 18 + 1, 'I') + "|";
const std::string molvekItems =
    "RRRRRRRRRRXXI|IIIIIIII|" + std::string(20, 'I') + "IITIIIIC" + std::string(6 + 18 + 1, 'I');

// Where the fields this reader keeps stand, counted among the items (checks not counted).
struct FieldPlaces {
    int stepsPerInchX, plotScale, auxLines, auxCDEnabled, pauseColor;
};
constexpr FieldPlaces gravlinPlaces{7, 10, 22, 42, 46};
constexpr FieldPlaces molvekPlaces{6, 9, 21, 41, 44};

constexpr char ctrlZ = 26;

// The file as the programs' text reader walks it: separators are the characters up to 32, a
// number the run of characters above 32 that follows, and a failed read leaves every later read
// at 0 until the error is taken.
struct Cursor {
    const std::string& text;
    std::size_t at = 0;
    bool failed = false;

    int peek() const { return at < text.size() && text[at] != ctrlZ ? static_cast<unsigned char>(text[at]) : -1; }
    bool atEnd() const { return failed || peek() < 0; }

    std::string run(std::size_t longest)
    {
        while (peek() >= 0 && peek() <= 32) ++at;
        std::string kept;
        for (; peek() > 32; ++at)
            if (kept.size() < longest) kept += static_cast<char>(peek());
        return kept;
    }

    int64_t integer()
    {
        if (failed) return 0;
        const std::string r = run(32);
        if (r.empty()) return 0;
        const std::size_t sign = r[0] == '+' || r[0] == '-' ? 1 : 0;
        int64_t value = 0;
        const char* first = r.data() + (r[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, r.data() + r.size(), value);
        bool digits = r.size() > sign;
        for (std::size_t i = sign; i < r.size(); ++i) digits = digits && std::isdigit(static_cast<unsigned char>(r[i]));
        if (digits && error == std::errc{} && end == r.data() + r.size()) return value;
        failed = true;
        return 0;
    }

    double real()
    {
        if (failed) return 0;
        const std::string r = run(64);
        if (r.empty()) return 0;
        // Ordinary decimal notation only: sign, digits, point, fraction, exponent.
        std::size_t i = r[0] == '+' || r[0] == '-' ? 1 : 0, digits = 0;
        for (; i < r.size() && std::isdigit(static_cast<unsigned char>(r[i])); ++i) ++digits;
        if (i < r.size() && r[i] == '.')
            for (++i; i < r.size() && std::isdigit(static_cast<unsigned char>(r[i])); ++i) ++digits;
        bool wellFormed = digits > 0;
        bool negativeExponent = false;
        if (wellFormed && i < r.size() && (r[i] == 'E' || r[i] == 'e')) {
            ++i;
            negativeExponent = i < r.size() && r[i] == '-';
            if (i < r.size() && (r[i] == '+' || r[i] == '-')) ++i;
            std::size_t exponent = 0;
            for (; i < r.size() && std::isdigit(static_cast<unsigned char>(r[i])); ++i) ++exponent;
            wellFormed = exponent > 0;
        }
        double value = 0;
        const char* first = r.data() + (r[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, r.data() + r.size(), value);
        if (wellFormed && i == r.size() && end == r.data() + r.size()) {
            if (error == std::errc{}) return value;
            if (error == std::errc::result_out_of_range && negativeExponent) return 0;  // too small: 0
        }
        failed = true;
        return 0;
    }

    void restOfLine()
    {
        while (!failed && peek() >= 0 && peek() != '\r' && peek() != '\n') ++at;
    }

    void character()
    {
        if (!failed && peek() >= 0) ++at;
    }

    void nextLine()
    {
        if (failed) return;
        while (peek() >= 0) {
            const int byte = peek();
            ++at;
            if (byte == '\n') return;
            if (byte == '\r') {
                if (peek() == '\n') ++at;
                return;
            }
        }
    }

    // The line the cursor is on, from 1, for messages.
    std::size_t line() const
    {
        std::size_t n = 1;
        for (std::size_t i = 0; i < at && i < text.size(); ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++n;
        return n;
    }
};

// Lines 1 to 256, placed by the index each gives, up to the one of index 255. False where the
// program would give up on the file.
bool skipFeedTable(Cursor& cursor)
{
    for (;;) {
        if (cursor.atEnd()) return false;
        const int64_t index = cursor.integer();
        if (cursor.failed || cursor.atEnd() || index < 0 || index > 255) return false;
        cursor.integer();
        cursor.nextLine();
        if (cursor.failed) return false;
        if (index == 255) return true;
    }
}

}  // namespace

JobSettings defaultJobSettings(bool threeAxis)
{
    JobSettings settings;
    settings.source = "the default settings";
    settings.threeAxis = threeAxis;
    if (threeAxis) settings.stepsPerInch[2] = 1000;
    return settings;
}

JobSettings readJobSettings(const std::string& text, const std::string& source, bool threeAxis)
{
    JobSettings settings = defaultJobSettings(threeAxis);
    settings.source = source;
    Cursor cursor{text};
    if (cursor.atEnd()) return settings;  // an empty file holds no settings: the defaults
    if (!skipFeedTable(cursor)) {
        settings.problem = "line " + std::to_string(cursor.line()) + ": the feed table breaks off";
        return settings;
    }
    const std::string& items = threeAxis ? molvekItems : gravlinItems;
    const FieldPlaces& places = threeAxis ? molvekPlaces : gravlinPlaces;
    // The program stores every item as it reads it (0 after a failed read) and stops at the check
    // that finds the failure, or where the file ends; what it never reaches keeps its default.
    int item = 0;
    for (const char kind : items) {
        if (kind == '|') {
            if (cursor.failed) break;
            continue;
        }
        if (!cursor.failed && cursor.atEnd()) {
            settings.problem = "the file ends at line " + std::to_string(cursor.line());
            break;
        }
        const std::size_t line = cursor.line();
        double value = 0;
        int64_t whole = 0;
        if (kind == 'R') value = cursor.real();
        else if (kind == 'I' || kind == 'X') whole = cursor.integer();
        else if (kind == 'T') cursor.restOfLine();
        else cursor.character();
        if (cursor.failed && settings.problem.empty()) settings.problem = "line " + std::to_string(line) + " does not read";
        const int aux = item - places.auxLines;
        if (item >= places.stepsPerInchX && item < places.stepsPerInchX + 3)
            settings.stepsPerInch[item - places.stepsPerInchX] = value;
        else if (item == places.plotScale) settings.plotScale = value;
        else if (aux >= 0 && aux < 20 && aux % 5 == 1) settings.onColor[aux / 5] = static_cast<uint8_t>(whole);
        else if (aux >= 0 && aux < 20 && aux % 5 == 2) settings.offColor[aux / 5] = static_cast<uint8_t>(whole);
        else if (item == places.auxCDEnabled) settings.auxCDEnabled = static_cast<uint8_t>(whole);
        else if (item == places.pauseColor) settings.pauseColor = static_cast<uint8_t>(whole);
        cursor.nextLine();
        ++item;
    }
    return settings;
}

bool holdsThreeAxisLayout(const std::string& name, const std::string& text)
{
    std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "MOLVEK.CFG") return true;
    if (base == "GRAVLIN.CFG") return false;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size() && text[i] != ctrlZ; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++lines;
    return lines == 330;
}

bool loadJobSettings(const std::string& named, std::vector<JobSettings>& settings, std::string& error,
                     bool threeAxisDefaults)
{
    settings.clear();
    const std::vector<std::string> names =
        named.empty() ? std::vector<std::string>{"GRAVLIN.CFG", "MOLVEK.CFG"} : std::vector<std::string>{named};
    for (const std::string& name : names) {
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            if (named.empty()) continue;
            error = name + ": the settings cannot be read: " + std::strerror(errno);
            return false;
        }
        std::ostringstream content;
        content << file.rdbuf();
        if (file.bad() || std::filesystem::is_directory(name)) {
            error = name + ": the settings cannot be read: not a file";
            return false;
        }
        const std::string text = content.str();
        const bool threeAxis = holdsThreeAxisLayout(name, text);
        settings.push_back(readJobSettings(text, name, threeAxis));
        if (!settings.back().problem.empty()) settings.push_back(defaultJobSettings(threeAxis));
    }
    if (settings.empty()) settings.push_back(defaultJobSettings(threeAxisDefaults));
    return true;
}

}  // namespace converter
