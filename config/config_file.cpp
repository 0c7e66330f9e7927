#include "config/config_file.h"

#include <type_traits>

#include "config/config_layout.h"
#include "config/machine_config.h"
#include "config/ramp_slope.h"
#include "platform/platform.h"
#include "platform/program_identity.h"
#include "screen/screen.h"

namespace {

constexpr char ctrlZ = 26;

std::string configFileName() { return program->configFileName; }

// Shows the bad-file request until a key is pressed.
void reportConfigError()
{
    showStatus(configErrorMessage());
    waitAnyKey();
    restoreScreen();
}

// A settings file that is no file of the user's own is neither read nor replaced: the settings
// start from the defaults and live in memory only (every write then reports its error).
void reportRefusedFile(KeptFileRefusal refusal)
{
    const char* why = refusal == KeptFileRefusal::notARegularFile       ? "it is not a regular file."
                      : refusal == KeptFileRefusal::linkToNoRegularFile ? "it is a link to no regular file."
                                                                        : "it is a link of or to another user.";
    showStatus("Refused " + configFileName() + ": " + why);
    setCursor(1, 15);
    writeCentred("The settings are kept in memory only, press [Any-Key].");
    waitAnyKey();
    restoreScreen();
}

// Lines 1 to 256, placed by the index each line gives. A file that ends or breaks off before
// index 255, or names an index outside the table, stops here; false then.
bool readFeedTable(TextFile& file)
{
    for (;;) {
        if (atEndOfFile(file)) return false;
        const int64_t index = readInteger(file);
        if (takeFileError() != 0 || atEndOfFile(file) || index < 0 || index >= feedTableLines) return false;
        machineConfig.feedDelayUs[index] = static_cast<int32_t>(readInteger(file));
        skipToNextLine(file);
        if (takeFileError() != 0) return false;
        if (index == feedTableLines - 1) return true;
    }
}

// One line into its field; numbers keep the low bits that fit the field.
void readItem(TextFile& file, const ConfigItem& item)
{
    std::visit(
        [&file](auto field) {
            using Field = decltype(field);
            if constexpr (std::is_same_v<Field, double*>) {
                *field = readReal(file);
            } else if constexpr (std::is_same_v<Field, std::string*>) {
                *field = readRestOfLine(file);
            } else if constexpr (std::is_same_v<Field, char*>) {
                *field = readCharacter(file);
                // An empty line: its end is read already, so skipping would lose the next line.
                if (*field == '\r' || *field == '\n') return;
            } else if constexpr (std::is_same_v<Field, ReservedItem>) {
                readInteger(file);
            } else if constexpr (std::is_pointer_v<Field>) {
                *field = static_cast<std::remove_pointer_t<Field>>(readInteger(file));
            }
            skipToNextLine(file);
        },
        item);
}

// The lines after the feed table, section by section; stops at the first section that fails.
// A file that ends before its last item is reported once, and the items it no longer holds keep
// their defaults (read as 0, a missing port number would stop every start).
void readConfigItems(TextFile& file)
{
    for (const ConfigItem& item : configLayout(machineConfig, *program)) {
        if (std::holds_alternative<SectionCheck>(item)) {
            if (checkConfigError()) return;
        } else if (!fileErrorPending() && atEndOfFile(file)) {
            reportConfigError();
            return;
        } else {
            readItem(file, item);
        }
    }
}

std::string formatItem(const ConfigItem& item)
{
    return std::visit(
        [](auto field) -> std::string {
            using Field = decltype(field);
            if constexpr (std::is_same_v<Field, double*>) {
                return formatConfigReal(*field);
            } else if constexpr (std::is_same_v<Field, std::string*>) {
                return *field;
            } else if constexpr (std::is_same_v<Field, char*>) {
                // A line end or Ctrl-Z here would cut the file short when it is read back; the
                // motor tests take any letter but X, Y and Z as X anyway.
                return std::string(1, *field == '\r' || *field == '\n' || *field == ctrlZ ? 'X' : *field);
            } else if constexpr (std::is_same_v<Field, ReservedItem>) {
                return "0";
            } else if constexpr (std::is_same_v<Field, uint8_t*>) {
                return std::to_string(static_cast<unsigned>(*field));
            } else if constexpr (std::is_pointer_v<Field>) {
                return std::to_string(*field);
            } else {
                return "";
            }
        },
        item);
}

void writeConfigLines(TextFile& file)
{
    for (int index = 0; index < feedTableLines; ++index)
        writeTextLine(file, std::to_string(index) + " " + std::to_string(machineConfig.feedDelayUs[index]));
    for (const ConfigItem& item : configLayout(machineConfig, *program)) {
        if (!std::holds_alternative<SectionCheck>(item)) writeTextLine(file, formatItem(item));
    }
}

}  // namespace

std::string configErrorMessage()
{
    return std::string("Error in *.CFG file, pick 4. from ") + program->name + " main menu & do all, press [Key] now.";
}

bool checkConfigError()
{
    if (takeFileError() == 0) return false;
    reportConfigError();
    return true;
}

void readConfigFile()
{
    // One program of a kind per directory: a second would mix its settings file with the first's.
    if (!holdFileForRun(configFileName())) {
        showTitleHeader();
        showStatus(std::string(program->name) + " already runs in this directory, press [Any-Key].");
        waitAnyKey();
        endProgram(0);
    }
    removeStaleReplacements(configFileName());
    setConfigDefaults();
    showTitleHeader();
    showStatus("Working: Reading " + configFileName() + " config data file.");
    const KeptFileRefusal refusal = keptFileRefusal(configFileName());
    if (refusal != KeptFileRefusal::none) {
        reportRefusedFile(refusal);
        return;
    }

    char buffer[4096];
    TextFile file;
    openForReading(file, configFileName(), buffer, sizeof buffer);
    // An empty file holds no settings (it is what a run that never wrote one leaves): as none.
    if (takeFileError() == 0 && !atEndOfFile(file)) {
        if (readFeedTable(file)) {
            readConfigItems(file);
        } else {
            reportConfigError();
        }
    }
    closeFile(file);
    // The close (also of a file that never opened) and any error of the last section end here.
    takeFileError();
}

void writeConfig()
{
    const std::string name = configFileName();
    showTitleHeader();
    showStatus("Working: Writing " + name + " config data file.");

    TextFile file;
    // A settings file that refuses to be written in place (read-only, a directory) counts as one
    // that cannot be opened: moving a new file over it would get past that. The new file replaces
    // the old only when written whole, so a failed write leaves the old settings in place.
    bool opened = !fileRefusesWriting(name);
    if (opened) {
        openForReplacing(file, name);
        opened = takeFileError() == 0;
    }
    if (!opened) {
        clearScreen();
        writeAtCursor("Error writing " + name + ", press [Any-Key].");
        waitAnyKey();
        closeFile(file);
        takeFileError();
        return;
    }
    deriveConfigValues();
    writeConfigLines(file);
    closeFile(file);
    if (takeFileError() != 0) {
        restoreScreen();
        showStatus("Error: Writing " + name + " config data file, press [Any-Key].");
        waitAnyKey();
    }
    restoreScreen();
}
