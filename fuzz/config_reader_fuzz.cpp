// Fuzzes the settings file reader of both programs: any bytes as GRAVLIN.CFG or MOLVEK.CFG.
// After each read: no file error is left pending, and the settings survive a write and a read
// (the second read shows no message and gives the same record, the second write the same bytes).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>

#include "config/config_file.h"
#include "config/config_layout.h"
#include "config/machine_config.h"
#include "fuzz/fuzz_run.h"
#include "platform/platform.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fresh_system.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_platform.h"
#include "ui/startup.h"

namespace {

// The character the file can hold: a line end (CR or LF) or Ctrl-Z is written as X.
char storableCharacter(char c) { return c == '\r' || c == '\n' || c == 26 ? 'X' : c; }

// Two records hold the same settings as far as the file can tell: reals to the digits it keeps.
bool sameSettings(MachineConfig& a, MachineConfig& b, const ProgramIdentity& identity)
{
    for (int i = 0; i < 256; ++i)
        if (a.feedDelayUs[i] != b.feedDelayUs[i]) {
            std::fprintf(stderr, "%s: feed delay %d differs\n", identity.configFileName, i);
            return false;
        }
    const std::vector<ConfigItem> itemsA = configLayout(a, identity);
    const std::vector<ConfigItem> itemsB = configLayout(b, identity);
    for (std::size_t i = 0; i < itemsA.size(); ++i) {
        const bool same = std::visit(
            [&itemsB, i](auto fieldA) {
                using Field = decltype(fieldA);
                if constexpr (std::is_pointer_v<Field>) {
                    const Field fieldB = std::get<Field>(itemsB[i]);
                    if constexpr (std::is_same_v<Field, double*>)
                        return formatConfigReal(*fieldA) == formatConfigReal(*fieldB);
                    else if constexpr (std::is_same_v<Field, char*>)
                        return storableCharacter(*fieldA) == *fieldB;
                    else
                        return *fieldA == *fieldB;
                } else {
                    return true;
                }
            },
            itemsA[i]);
        if (!same) {
            std::fprintf(stderr, "%s: item %zu of the layout differs\n", identity.configFileName, i);
            return false;
        }
    }
    return true;
}

void fuzzOneProgram(const ProgramIdentity& identity, const uint8_t* data, std::size_t size)
{
    startSystem(identity);
    writeInputFile(identity.configFileName, data, size);
    // More answers than a read can ask for: it stops at its first bad section.
    pressKeysLater(std::string(4, static_cast<char>(keyReturn)));
    try {
        readConfig();
    } catch (const KeyScriptExhausted&) {
        return;
    } catch (const ProgramEnded&) {
        return;  // the file names a parallel port the machine does not have
    }
    require(takeFileError() == 0, "readConfig leaves no file error pending");

    MachineConfig asRead = machineConfig;
    writeConfig();
    require(takeFileError() == 0, "writeConfig leaves no file error pending");
    const std::string written = readFileBytes(identity.configFileName);

    const std::size_t keysBefore = keysLeft();
    try {
        readConfig();
    } catch (const ProgramEnded&) {
        require(false, "the written settings name the port that was found");
    }
    require(keysLeft() == keysBefore, "the written settings read without a message");
    require(takeFileError() == 0, "readConfig leaves no file error pending");
    MachineConfig readBack = machineConfig;
    require(sameSettings(asRead, readBack, identity), "the settings survive a write and a read");

    writeConfig();
    require(readFileBytes(identity.configFileName) == written, "a second write gives the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    enterProcessDirectory("fuzz");
    fuzzOneProgram(gravlinIdentity, data, size);
    fuzzOneProgram(molvekIdentity, data, size);
    return 0;
}
