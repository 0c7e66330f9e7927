/*
 * Finds a parallel port's base address in the kernel's list, claims its device and carries
 * register reads and writes to it. claimListedPort comes first: it fills the one shared record of
 * the claim, and the reads and writes then check their address against that record. The same
 * record keeps the idle levels and the bytes last written, so the outputs can be dropped to idle
 * and put back later. Everything that touches the system goes through a replaceable table of
 * calls, and a failed claim ends the program on an explanatory screen.
 */
#include "platform/linux/parallel_port.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/ppdev.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int dataOffset = 0, statusOffset = 1, controlOffset = 2;

// The default values mean that no port is claimed; access tells the two states apart. Assigning a
// fresh ClaimedPort therefore forgets the port, the idle levels and the written bytes together.
struct ClaimedPort {
    int lptNumber = 0;
    uint16_t base = 0;
    int descriptor = -1;
    RegisterAccess access = RegisterAccess::none;
    bool idleKnown = false;
    uint8_t idleData = 0;
    uint8_t idleControl = 0;
    bool writtenKnown = false;     // the bytes last put out, for a continue after a stop
    uint8_t writtenData = 0;
    // Put out by putBackClaimedPortOutputs when the data register has been written but the control
    // register has not, because one flag covers both bytes.
    uint8_t writtenControl = 12;
};

ParallelPortCalls calls = realParallelPortCalls();
ClaimedPort claimed;

int openForReadWrite(const char* path) { return open(path, O_RDWR | O_CLOEXEC); }
void closeDescriptor(int descriptor) { close(descriptor); }
int controlDevice(int descriptor, unsigned long request, void* argument)
{
    return ioctl(descriptor, request, argument);
}

#if defined(__x86_64__) || defined(__i386__)
// ioperm reaches the first 1024 addresses only; a card above them needs the I/O privilege level.
bool permitPortIo(uint16_t base) { return base + 3 <= 0x400 ? ioperm(base, 3, 1) == 0 : iopl(3) == 0; }
// outb takes the value first and the address second, the reverse of this table's order.
void outputPortByte(uint16_t address, uint8_t value) { outb(value, address); }
uint8_t inputPortByte(uint16_t address) { return inb(address); }
#else
// Without port instructions the permission is refused, so claimPort settles on ppdev and the two
// stubs below are not reached.
bool permitPortIo(uint16_t) { return false; }
void outputPortByte(uint16_t, uint8_t) {}
uint8_t inputPortByte(uint16_t) { return 0xFF; }
#endif

// Only system calls or port instructions: safe in a signal handler too.
void writeRegister(int offset, uint8_t value)
{
    if (claimed.access == RegisterAccess::directIo) {
        calls.outputByte(static_cast<uint16_t>(claimed.base + offset), value);
    } else if (claimed.access == RegisterAccess::ppdev) {
        unsigned char byte = value;
        // Any offset other than data goes to the control register, so callers must keep the status
        // offset out; claimedPortWrite does.
        calls.deviceControl(claimed.descriptor, offset == dataOffset ? PPWDATA : PPWCONTROL, &byte);
    }
}

uint8_t readRegister(int offset)
{
    if (claimed.access == RegisterAccess::directIo) {
        return calls.inputByte(static_cast<uint16_t>(claimed.base + offset));
    }
    // The preset value is what the caller gets if the request fails and leaves the byte alone.
    unsigned char byte = 0xFF;
    const unsigned long request = offset == dataOffset ? PPRDATA : offset == statusOffset ? PPRSTATUS : PPRCONTROL;
    calls.deviceControl(claimed.descriptor, request, &byte);
    return byte;
}

void writeBoth(uint8_t data, uint8_t control)
{
    writeRegister(dataOffset, data);
    writeRegister(controlOffset, control);
}

// LPT numbers count from 1 and parport numbers from 0: LPT1 is parport0.
std::string parportName(int lptNumber) { return "parport" + std::to_string(lptNumber - 1); }

uint16_t listedBase(int lptNumber)
{
    std::ifstream file(std::string(calls.portList) + "/" + parportName(lptNumber) + "/base-addr");
    long base = 0;
    // The upper limit keeps base + 2, the control register, within 16 bits: 0xFFFD is the last
    // base accepted. The number is read as decimal, so 888 gives 0x378. A missing or unreadable
    // file ends here too and counts as no port.
    if (!(file >> base) || base <= 0 || base > 0xFFFF - 2) {
        return 0;
    }
    return static_cast<uint16_t>(base);
}

// What stops the program: why the port cannot be used, and what the operator does about it.
struct ClaimFailure {
    std::string reason;
    std::string remedy;
};

std::string ownerGroupAdvice(const std::string& device)
{
    struct stat status {};
    const group* owner = stat(device.c_str(), &status) == 0 ? getgrgid(status.st_gid) : nullptr;
    const passwd* user = getpwuid(geteuid());
    // With no user entry the text keeps $USER, which the operator's shell fills in when the
    // command is typed.
    const std::string userName = user != nullptr ? user->pw_name : "$USER";
    if (owner == nullptr) {
        return "ls -l " + device + " shows the group that owns it: sudo adduser " + userName + " GROUP,";
    }
    return "It belongs to group " + std::string(owner->gr_name) + ": sudo adduser " + userName + " " +
           owner->gr_name + ",";
}

ClaimFailure explainOpenFailure(const std::string& device, int error)
{
    const std::string why = std::string(" (") + std::strerror(error) + ")";
    if (error == EACCES || error == EPERM) {
        return {"no permission to open it" + why,
                ownerGroupAdvice(device) + " then log out and in again (or run newgrp) and start the program anew."};
    }
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
        return {"there is no ppdev device for it" + why,
                "Load the ppdev module: sudo modprobe ppdev (add the line ppdev to /etc/modules to load it at "
                "every start)."};
    }
    return {"it cannot be opened" + why, "Check that the ppdev module is loaded: sudo modprobe ppdev"};
}

ClaimFailure explainClaimFailure(int error)
{
    const std::string why = std::string(" (") + std::strerror(error) + ")";
    // ENXIO is explained differently here than after a failed open: the device did open, so what
    // failed is registering on the port, which another holder prevents.
    if (error == ENXIO || error == EBUSY) {
        return {"another program or driver holds the port" + why,
                "End the program that uses it. The printer driver lp holds every port while it is loaded: "
                "sudo rmmod lp (and remove lp from /etc/modules)."};
    }
    if (error == ENOTTY || error == EINVAL) {
        return {"it is not a ppdev parallel port device" + why,
                "The device must be a character device of major number 99 (ls -l shows 99, N)."};
    }
    return {"it cannot be claimed" + why, "Check that the ppdev module is loaded: sudo modprobe ppdev"};
}

// The text in lines of at most `width` characters, broken at blanks; only a word longer than a
// whole line is broken inside.
std::vector<std::string> wrappedAtWords(const std::string& text, std::size_t width)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        // The last word has no blank after it; find then gives npos, which min cuts to the end of
        // the text.
        const std::size_t wordEnd = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, wordEnd - at);
        at = wordEnd + 1;
        // With width 79, a word of 170 characters gives two full lines and leaves 12 characters to
        // start the next one.
        while (word.size() > width) {
            if (!line.empty()) lines.push_back(std::exchange(line, {}));
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        // The 1 is the blank between them: at width 79 a line of 70 takes a word of 8 (70 + 1 + 8
        // = 79), while a word of 9 starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::exchange(line, {}));
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

[[noreturn]] void stopWithClaimFailure(int lptNumber, const std::string& device, const ClaimFailure& failure)
{
    clearScreen();
    int row = 1;
    // Column 80 stays free, as on the program's other screens.
    const auto paragraph = [&row](const std::string& text) {
        for (const std::string& line : wrappedAtWords(text, screenColumns - 1)) {
            setCursor(1, row++);
            consoleWrite(line);
        }
    };
    paragraph("Parallel port LPT" + std::to_string(lptNumber) + " is " + device + ", which cannot be used:");
    paragraph(failure.reason + ".");
    ++row;
    paragraph(failure.remedy);
    ++row;
    paragraph("Nothing was written to the port or to the settings file.");
    paragraph("Press [Any-Key].");
    // Keys typed before the message appeared would otherwise dismiss it unread.
    discardWaitingKeys();
    readKey();
    clearScreen();
    endProgram(0);
}

void claimPort(int lptNumber, uint16_t base)
{
    const std::string device = std::string(calls.deviceFolder) + "/" + parportName(lptNumber);
    const int descriptor = calls.openDevice(device.c_str());
    if (descriptor < 0) {
        stopWithClaimFailure(lptNumber, device, explainOpenFailure(device, errno));
    }
    // Exclusive: while the program runs no other program or driver may register on the port.
    int forward = 0;
    // The order matters: PPEXCL has to come before the first PPCLAIM, which registers on the port,
    // and the direction can be set only on a claimed port. Direction 0 makes the data lines
    // outputs. The chain stops at the first failure, so errno belongs to that request.
    if (calls.deviceControl(descriptor, PPEXCL, nullptr) != 0 || calls.deviceControl(descriptor, PPCLAIM, nullptr) != 0 ||
        calls.deviceControl(descriptor, PPDATADIR, &forward) != 0) {
        // Saved first, because closing the descriptor may change errno.
        const int error = errno;
        calls.closeDevice(descriptor);
        stopWithClaimFailure(lptNumber, device, explainClaimFailure(error));
    }
    // Filled in only after all three requests succeeded. The fields are set one by one, so idle
    // levels given before the claim are kept.
    claimed.lptNumber = lptNumber;
    claimed.base = base;
    claimed.descriptor = descriptor;
    // The claim keeps other users off the port; where the process may, the registers are then
    // reached without a system call per access.
    claimed.access = calls.allowPortIo(base) ? RegisterAccess::directIo : RegisterAccess::ppdev;
}

// The register of an address of the claimed port, -1 for any other address.
int registerOffset(uint16_t address)
{
    // With base 0x378, addresses 0x378 to 0x37A give 0 to 2 and 0x37B gives -1. Testing for a
    // lower address first keeps the difference from being negative.
    if (claimed.access == RegisterAccess::none || address < claimed.base || address - claimed.base > 2) {
        return -1;
    }
    return address - claimed.base;
}

}  // namespace

ParallelPortCalls realParallelPortCalls()
{
    ParallelPortCalls kernel;
    kernel.openDevice = openForReadWrite;
    kernel.closeDevice = closeDescriptor;
    kernel.deviceControl = controlDevice;
    kernel.allowPortIo = permitPortIo;
    kernel.outputByte = outputPortByte;
    kernel.inputByte = inputPortByte;
    return kernel;
}

void useParallelPortCalls(const ParallelPortCalls& newCalls)
{
    // The record is dropped without releasing or closing anything, so call releaseClaimedPort
    // first if a port is held.
    calls = newCalls;
    claimed = ClaimedPort{};
}

uint16_t claimListedPort(int lptNumber)
{
    if (lptNumber < 1 || lptNumber > 3) {
        return 0;
    }
    const uint16_t base = listedBase(lptNumber);
    // Asking again for the port already held must not open it a second time. A port that is not
    // listed gives 0 and leaves an earlier claim in place.
    if (base == 0 || (claimed.lptNumber == lptNumber && claimed.base == base)) {
        return base;
    }
    // The setup screen chose another port: leave the old one idle and let it go.
    releaseClaimedPort();
    // Does not return on failure, so a base other than 0 means the port is held.
    claimPort(lptNumber, base);
    return base;
}

RegisterAccess claimedPortAccess() { return claimed.access; }

void claimedPortWrite(uint16_t address, uint8_t value)
{
    const int offset = registerOffset(address);
    if (offset == dataOffset) {
        writeRegister(dataOffset, value);
        claimed.writtenData = value;
    } else if (offset == controlOffset) {
        writeRegister(controlOffset, value);
        claimed.writtenControl = value;
    } else {
        // A write to the status register or to a foreign address is dropped and not remembered.
        return;
    }
    claimed.writtenKnown = true;
}

uint8_t claimedPortRead(uint16_t address)
{
    const int offset = registerOffset(address);
    // The test also keeps readRegister from being called with no port claimed, when there is no
    // descriptor to ask.
    return offset < 0 ? 0xFF : readRegister(offset);
}

void setClaimedPortIdleLevels(uint8_t dataByte, uint8_t controlByte)
{
    claimed.idleKnown = true;
    claimed.idleData = dataByte;
    claimed.idleControl = controlByte;
}

void putClaimedPortIdle()
{
    // Nothing is put out until idle levels have been given. writeBoth bypasses the remembered
    // bytes, so putBackClaimedPortOutputs can still restore them after an idle.
    if (claimed.idleKnown) {
        writeBoth(claimed.idleData, claimed.idleControl);
    }
}

// A stop is served only between step pulses, so putting the bytes back makes no step.
void putBackClaimedPortOutputs()
{
    if (claimed.writtenKnown) {
        writeBoth(claimed.writtenData, claimed.writtenControl);
    }
}

void releaseClaimedPort()
{
    if (claimed.access == RegisterAccess::none) {
        return;
    }
    // Idle levels go out while the claim still holds, since ppdev refuses register requests after
    // PPRELEASE. The record is cleared last because these steps read it; idle levels must then be
    // set again for the next port.
    putClaimedPortIdle();
    calls.deviceControl(claimed.descriptor, PPRELEASE, nullptr);
    calls.closeDevice(claimed.descriptor);
    claimed = ClaimedPort{};
}
