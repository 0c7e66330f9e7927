// The real parallel port: LPTn is found in Linux's list of ports as parportN-1, /dev/parportN-1 is
// claimed through ppdev exclusively, and its registers are reached through ppdev's register calls
// or, where the process may do port I/O at the base address, directly. For the real backend
// (port_ppdev.cpp); its tests drive it with calls that record instead of reaching the kernel.
#pragma once

#include <cstdint>

// The calls the port is driven with. The defaults are the kernel's own.
struct ParallelPortCalls {
    const char* portList = "/proc/sys/dev/parport";  // holds parportN/base-addr for each port
    const char* deviceFolder = "/dev";
    int (*openDevice)(const char* path);              // a descriptor, or -1 with errno
    void (*closeDevice)(int descriptor);
    int (*deviceControl)(int descriptor, unsigned long request, void* argument);  // ioctl
    bool (*allowPortIo)(uint16_t base);               // true when direct I/O at base is permitted
    void (*outputByte)(uint16_t address, uint8_t value);
    uint8_t (*inputByte)(uint16_t address);
};
ParallelPortCalls realParallelPortCalls();

// Everything back to no port claimed, with these calls (the real backend starts with the kernel's).
void useParallelPortCalls(const ParallelPortCalls& calls);

enum class RegisterAccess { none, ppdev, directIo };

// Base address of LPTn from the list, 0 when it is not there. A listed port is claimed (a port
// claimed before is left idle and let go first); one that cannot be claimed is reported on the
// screen with the reason and the remedy, and after a key the program ends with exit code 0.
uint16_t claimListedPort(int lptNumber);
RegisterAccess claimedPortAccess();

// Register access at a 16-bit address of the claimed port; other addresses reach nothing and
// read as a floating bus (0xFF).
void claimedPortWrite(uint16_t address, uint8_t value);
uint8_t claimedPortRead(uint16_t address);

void setClaimedPortIdleLevels(uint8_t dataByte, uint8_t controlByte);
void putClaimedPortIdle();           // only system calls or port instructions: signal-safe
void putBackClaimedPortOutputs();    // the bytes last written, after a stop
void releaseClaimedPort();           // idle, then let go
