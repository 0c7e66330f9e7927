// The parallel port of the simulated machine: LPT1 at 0x378 wired to the machine, LPT2 and LPT3
// absent. At the end the outputs go idle and the machine's record is written to the current
// directory.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_port.h"

namespace {

constexpr std::array<uint16_t, 3> powerOnTable{simDataPort, 0, 0};
std::array<uint16_t, 3> lptTable = powerOnTable;
// The base of the machine's port as the accesses of a step compare it: LPT1's base, or a value no
// 16-bit address matches while LPT1 is absent; its status and control registers beside it.
uint32_t machineBase = simDataPort;
uint32_t machineStatus = simStatusPort;
uint32_t machineControl = simControlPort;
PortRecord record;
std::string program = "GRAVLIN";
bool recordWritten = false;
uint8_t dataBeforeStop = 0;
uint8_t controlBeforeStop = 0;

// Out of line: only tests ask for the record, and the port accesses stay short without it.
[[gnu::noinline]] void note(uint16_t address, uint8_t value, bool isRead)
{
    record.accesses.push_back(PortAccess{clockMicroseconds(), address, value, isRead});
}

// The file written by `write` as it goes, in the blocks the writer gathers: beside its name first,
// put in its place only when written whole, so that a full disk leaves no half file and a name
// that is no regular file (a device, a FIFO, a folder) is left alone.
template <class Write>
bool writeFile(const std::string& fileName, Write write)
{
    struct stat status {};
    if (::lstat(fileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return false;
    std::string temporary = fileName + ".tmp-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return false;
    std::FILE* out = ::fdopen(descriptor, "wb");
    if (out == nullptr) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return false;
    }
    std::setvbuf(out, nullptr, _IONBF, 0);
    // The mode a new file gets from the user's umask, as before it was written beside its name.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    const bool written = write(out) && std::fflush(out) == 0;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), fileName.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

void resetSimPort()
{
    lptTable = powerOnTable;
    machineBase = simDataPort;
    machineStatus = simStatusPort;
    machineControl = simControlPort;
    record = PortRecord{};
    recordWritten = false;
    resetSimMachine();
}

namespace {

// The machine hangs on the port whose base LPT1 holds.
void writeRegister(uint16_t address, uint8_t value)
{
    const uint16_t base = lptTable[0];
    if (base == 0) return;
    if (address == base) simWriteData(value);
    else if (address == base + 2) simWriteControl(value, clockMicroseconds());
}

uint8_t readRegister(uint16_t address)
{
    const uint16_t base = lptTable[0];
    if (base == 0) return 0xFF;  // nothing drives an absent port's lines
    if (address == base + 1) return simReadStatus();
    if (address == base) return simMachine().dataRegister;
    if (address == base + 2) return simMachine().controlRegister;
    return 0xFF;
}

// Anything but the data writes and status reads of a step: noted when asked, out of line.
[[gnu::noinline]] void otherWrite(uint16_t address, uint8_t value)
{
    if (record.recordCalls) note(address, value, false);
    writeRegister(address, value);
}

[[gnu::noinline]] uint8_t otherRead(uint16_t address)
{
    const uint8_t value = readRegister(address);
    if (record.recordCalls) note(address, value, true);
    return value;
}

}  // namespace

// The accesses of every step, and the control writes that go with them, are straight calls into
// the machine.
void portWrite(uint16_t address, uint8_t value)
{
    if (address == machineBase && !record.recordCalls) return simWriteData(value);
    if (address == machineControl && !record.recordCalls) return simWriteControl(value, clockMicroseconds());
    otherWrite(address, value);
}

uint8_t portRead(uint16_t address)
{
    if (address == machineStatus && !record.recordCalls) return simReadStatus();
    return otherRead(address);
}

uint16_t biosParallelPortBase(int n)
{
    if (n < 1 || n > 3) return 0;
    return lptTable[static_cast<std::size_t>(n) - 1];
}

void setBiosParallelPortBase(int n, uint16_t base)
{
    if (n < 1 || n > 3) return;
    lptTable[static_cast<std::size_t>(n) - 1] = base;
    if (n == 1) {
        machineBase = base != 0 ? base : 0x20000;
        machineStatus = machineBase + 1;
        machineControl = machineBase + 2;
    }
}

PortRecord& portRecord() { return record; }

void setIdlePortLevels(uint8_t dataByte, uint8_t controlByte)
{
    simMachine().idleDataByte = dataByte;
    simMachine().idleControlByte = controlByte;
}

bool portIsSimulated() { return true; }

void setCAxisOnPort(bool inUse) { simCarryCAxis(inUse); }

void portToolUpHere() { simMachine().toolUpZ = simMachine().position[simZ]; }

void portStart(const char* programName) { program = programName; }

// A stop is served only between step pulses, so putting the bytes back makes no step.
void portStopIdle()
{
    dataBeforeStop = simMachine().dataRegister;
    controlBeforeStop = simMachine().controlRegister;
    simPutOutputsIdle(clockMicroseconds());
}

void portContinue()
{
    simWriteData(dataBeforeStop);
    simWriteControl(controlBeforeStop, clockMicroseconds());
}

// The simulated machine lives in this process: after a fault there is no machine left to idle.
void portIdleFromHandler() {}

void portShutdown()
{
    simPutOutputsIdle(clockMicroseconds());
    // A run that never touched the machine (a second program sent away at start) leaves the
    // record of the one that did.
    if (recordWritten || !simMachineTouched()) return;
    recordWritten = true;
    // The preview's own names, or the program's.
    const std::string base = previewName().empty() ? simFileBase(program) : previewName();
    const uint64_t end = clockMicroseconds();
    const bool jsonWritten =
        writeFile(base + ".json", [end](std::FILE* out) { return simWriteRecordJson(out, program, end); });
    const bool svgWritten = writeFile(base + ".svg", [](std::FILE* out) { return simWritePictureSvg(out, program); });
    if (jsonWritten && svgWritten) std::printf("%s\n", simSummaryLine(program, previewName()).c_str());
    else std::printf("%s: could not write %s.json and %s.svg in the current directory\n", base.c_str(), base.c_str(), base.c_str());
    std::fflush(stdout);
}
