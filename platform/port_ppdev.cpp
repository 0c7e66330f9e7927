// The real parallel port through Linux's ppdev: LPTn is parportN-1, its three registers are
// reached with the ppdev register calls on /dev/parportN-1, claimed once on first use.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

constexpr int portCount = 3;

struct ClaimedPort {
    uint16_t base = 0;
    int descriptor = -1;
    bool idleKnown = false;
    uint8_t idleData = 0;
    uint8_t idleControl = 0;
    bool writtenKnown = false;     // the bytes last put out, for a continue after a stop
    uint8_t writtenData = 0;
    uint8_t writtenControl = 12;
};

ClaimedPort claimed;

// Only system calls: safe in a signal handler too.
void writeRegisters(int descriptor, uint8_t data, uint8_t control)
{
    unsigned char dataByte = data;
    unsigned char controlByte = control;
    ioctl(descriptor, PPWDATA, &dataByte);
    ioctl(descriptor, PPWCONTROL, &controlByte);
}

void writeIdleLevels()
{
    if (claimed.descriptor >= 0 && claimed.idleKnown) {
        writeRegisters(claimed.descriptor, claimed.idleData, claimed.idleControl);
    }
}

std::string parportName(int lptNumber)
{
    return "parport" + std::to_string(lptNumber - 1);
}

// The port was found in the table but cannot be driven (no ppdev, no access right): running a job
// that moves nothing would be worse than stopping, so say why and stop.
[[noreturn]] void stopWithPortError(const std::string& device, int error)
{
    consoleShutdown();
    std::fprintf(stderr, "Cannot use the parallel port %s: %s\n", device.c_str(), std::strerror(error));
    std::exit(1);
}

void claimPort(int lptNumber, uint16_t base)
{
    const std::string device = "/dev/" + parportName(lptNumber);
    const int descriptor = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) {
        stopWithPortError(device, errno);
    }
    int forward = 0;
    if (ioctl(descriptor, PPCLAIM) != 0 || ioctl(descriptor, PPDATADIR, &forward) != 0) {
        const int error = errno;
        close(descriptor);
        stopWithPortError(device, error);
    }
    claimed.base = base;
    claimed.descriptor = descriptor;
}

void releasePort()
{
    if (claimed.descriptor < 0) {
        return;
    }
    writeIdleLevels();
    ioctl(claimed.descriptor, PPRELEASE);
    close(claimed.descriptor);
    claimed.descriptor = -1;
}

// The claimed port's descriptor for a register address, claiming the port of that address first;
// -1 when the address belongs to no port of the table. offset receives 0 (data), 1 (status) or
// 2 (control).
int descriptorFor(uint16_t address, int& offset)
{
    if (claimed.descriptor >= 0 && address >= claimed.base && address - claimed.base <= 2) {
        offset = address - claimed.base;
        return claimed.descriptor;
    }
    for (int n = 1; n <= portCount; ++n) {
        const uint16_t base = biosParallelPortBase(n);
        if (base != 0 && address >= base && address - base <= 2) {
            // The setup screen chose another port: leave the old one idle and take the new one.
            releasePort();
            claimPort(n, base);
            offset = address - base;
            return claimed.descriptor;
        }
    }
    return -1;
}

}  // namespace

uint16_t biosParallelPortBase(int n)
{
    if (n < 1 || n > portCount) {
        return 0;
    }
    std::ifstream file("/proc/sys/dev/parport/" + parportName(n) + "/base-addr");
    long base = 0;
    if (!(file >> base) || base <= 0 || base > 0xFFFF) {
        return 0;
    }
    return static_cast<uint16_t>(base);
}

void portWrite(uint16_t address, uint8_t value)
{
    int offset = 0;
    const int descriptor = descriptorFor(address, offset);
    if (descriptor < 0) {
        return;
    }
    unsigned char byte = value;
    if (offset == 0) {
        ioctl(descriptor, PPWDATA, &byte);
        claimed.writtenData = value;
    } else if (offset == 2) {
        ioctl(descriptor, PPWCONTROL, &byte);
        claimed.writtenControl = value;
    }
    claimed.writtenKnown = true;
}

uint8_t portRead(uint16_t address)
{
    int offset = 0;
    const int descriptor = descriptorFor(address, offset);
    // An address with no port behind it reads as a floating bus.
    unsigned char byte = 0xFF;
    if (descriptor >= 0) {
        const unsigned long request = offset == 0 ? PPRDATA : offset == 1 ? PPRSTATUS : PPRCONTROL;
        ioctl(descriptor, request, &byte);
    }
    return byte;
}

void setIdlePortLevels(uint8_t dataByte, uint8_t controlByte)
{
    claimed.idleKnown = true;
    claimed.idleData = dataByte;
    claimed.idleControl = controlByte;
}

void portStart(const char*)
{
    // The port is claimed when the system first touches one of its registers, so a run that ends
    // at the port message never opens a device.
}

void portShutdown()
{
    releasePort();
}

void portStopIdle()
{
    writeIdleLevels();
}

// A stop is served only between step pulses, so putting the bytes back makes no step.
void portContinue()
{
    if (claimed.descriptor >= 0 && claimed.writtenKnown) {
        writeRegisters(claimed.descriptor, claimed.writtenData, claimed.writtenControl);
    }
}

void portIdleFromHandler()
{
    writeIdleLevels();
}
