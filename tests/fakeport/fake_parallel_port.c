/* A fake LPT1 for the real programs, loaded with LD_PRELOAD: it answers what the programs look up
 * (the port's entry in /proc/sys/dev/parport, the device /dev/parport0 and its ppdev requests),
 * refuses direct port I/O so that every register access goes through ppdev, keeps motors, home
 * switches and the switch chain the way the simulated machine does, and records every access
 * with a monotonic time stamp into a file that a decoder reads (port_record.h).
 *
 * Set through the environment of the program under test:
 *   FAKEPORT_RECORD          the record file (nothing is recorded without it)
 *   FAKEPORT_BASE            the base address the list shows (888, 0x378, by default)
 *   FAKEPORT_OPEN_ERROR      errno for opening /dev/parport0 (13 no permission, 2 no device)
 *   FAKEPORT_EXCL_ERROR      errno for PPEXCL (25, not a ppdev device)
 *   FAKEPORT_CLAIM_ERROR     errno for PPCLAIM (16, another driver holds the port)
 *   FAKEPORT_DEVICE_GROUP    the group id that stat gives /dev/parport0 (a character device 99, 0)
 *   FAKEPORT_HOME_STEPS      steps from the start at which every home switch closes (500)
 *   FAKEPORT_CHAIN_OPEN_STEP the X, Y or Z step after which the switch chain opens (none)
 *   FAKEPORT_CHAIN_OPEN_C_STEP or the C step after which it opens (none)
 *   FAKEPORT_CHAIN_OPEN_MS   how long it then stays open (1000)
 *
 * Each register access costs one real system call, as it does through ppdev: the request is also
 * made on /dev/null, which the kernel refuses without reaching a driver. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include "tests/fakeport/port_record_format.h"

static const char deviceName[] = "/dev/parport0";
static const char listFolder[] = "/proc/sys/dev/parport/";

struct FakePort {
    int configured;
    long base;
    int openError, exclError, claimError;
    long deviceGroup;         /* -1: stat is not faked */
    long homeSteps;
    long chainOpenStep;       /* 0: not after an X, Y or Z step */
    long chainOpenCStep;      /* 0: not after a C step */
    int64_t chainOpenNanoseconds;
    int descriptor;           /* the program's descriptor of the device: /dev/null underneath */
    uint8_t data, control;
    int64_t position[4];      /* X, Y, Z, C motor steps from the start */
    long steps;               /* X, Y and Z steps so far */
    long cSteps;
    int64_t chainOpenedAt;    /* 0 until the chain opened */
    /* The record: its header stays mapped, the entries through a window that moves along. */
    int recordFile;
    struct PortRecordHeader* header;
    struct PortRecordEntry* window;
    uint64_t windowFirst;     /* index of the window's first entry */
};

static struct FakePort port = {.descriptor = -1, .recordFile = -1, .deviceGroup = -1, .control = 12};

static int64_t nowNanoseconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static long numberFromEnvironment(const char* name, long fallback)
{
    const char* text = getenv(name);
    return text != NULL && *text != '\0' ? strtol(text, NULL, 0) : fallback;
}

/* ---- The record ---------------------------------------------------------------------------- */

/* The window holds the entries from windowFirst on; a full one is let go and the next mapped, so
 * that the memory a locked process keeps for the record stays small. */
static int mapWindow(uint64_t first)
{
    if (port.window != NULL) munmap(port.window, portRecordWindowBytes);
    port.window = NULL;
    const off_t offset = (off_t)(portRecordHeaderBytes + first * sizeof(struct PortRecordEntry));
    if (ftruncate(port.recordFile, offset + (off_t)portRecordWindowBytes) != 0) return 0;
    void* mapped = mmap(NULL, portRecordWindowBytes, PROT_READ | PROT_WRITE, MAP_SHARED, port.recordFile, offset);
    if (mapped == MAP_FAILED) return 0;
    port.window = mapped;
    port.windowFirst = first;
    return 1;
}

static void openRecord(const char* path)
{
    port.recordFile = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (port.recordFile < 0 || ftruncate(port.recordFile, portRecordHeaderBytes) != 0) return;
    void* mapped = mmap(NULL, portRecordHeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, port.recordFile, 0);
    if (mapped == MAP_FAILED) return;
    port.header = mapped;
    memcpy(port.header->magic, portRecordMagic, sizeof port.header->magic);
    if (!mapWindow(0)) port.header->overflow = 1;
}

/* Every access; a status read that repeats the one before only counts. The entries are in a
 * shared mapping of the file, so they survive however the program ends. */
static void note(uint8_t kind, uint8_t value, int64_t nanoseconds)
{
    struct PortRecordHeader* header = port.header;
    if (header == NULL || header->overflow) return;
    const uint64_t count = header->entries;
    if (kind == portRecordStatusRead && count > port.windowFirst) {
        struct PortRecordEntry* last = &port.window[count - 1 - port.windowFirst];
        if (last->kind == kind && last->value == value && last->repeats < UINT32_MAX) {
            ++last->repeats;
            return;
        }
    }
    if (count >= portRecordMostEntries) {
        header->overflow = 1;
        return;
    }
    if (count - port.windowFirst == portRecordWindowEntries && !mapWindow(count)) {
        header->overflow = 1;
        return;
    }
    struct PortRecordEntry* entry = &port.window[count - port.windowFirst];
    entry->nanoseconds = (uint64_t)nanoseconds;
    entry->repeats = 1;
    entry->kind = kind;
    entry->value = value;
    header->entries = count + 1;
}

/* ---- The machine behind the port ------------------------------------------------------------ */

static void configure(void)
{
    if (port.configured) return;
    port.configured = 1;
    port.base = numberFromEnvironment("FAKEPORT_BASE", 0x378);
    port.openError = (int)numberFromEnvironment("FAKEPORT_OPEN_ERROR", 0);
    port.exclError = (int)numberFromEnvironment("FAKEPORT_EXCL_ERROR", 0);
    port.claimError = (int)numberFromEnvironment("FAKEPORT_CLAIM_ERROR", 0);
    port.deviceGroup = numberFromEnvironment("FAKEPORT_DEVICE_GROUP", -1);
    port.homeSteps = numberFromEnvironment("FAKEPORT_HOME_STEPS", 500);
    port.chainOpenStep = numberFromEnvironment("FAKEPORT_CHAIN_OPEN_STEP", 0);
    port.chainOpenCStep = numberFromEnvironment("FAKEPORT_CHAIN_OPEN_C_STEP", 0);
    port.chainOpenNanoseconds = (int64_t)numberFromEnvironment("FAKEPORT_CHAIN_OPEN_MS", 1000) * 1000000;
    const char* record = getenv("FAKEPORT_RECORD");
    if (record != NULL && *record != '\0') openRecord(record);
}

__attribute__((constructor)) static void startFakePort(void) { configure(); }

static int switchClosed(int motor)
{
    const int64_t position = port.position[motor];
    return position >= port.homeSteps || position <= -port.homeSteps;
}

static int chainOpen(int64_t now)
{
    return port.chainOpenedAt != 0 && now - port.chainOpenedAt < port.chainOpenNanoseconds;
}

/* The status lines as the port table gives them: open home switches read high, but X's, which
 * the port inverts; an open chain reads high. */
static uint8_t statusLines(int64_t now)
{
    uint8_t status = 0;
    if (!switchClosed(3)) status |= 0x08;
    if (!switchClosed(2)) status |= 0x10;
    if (!switchClosed(1)) status |= 0x20;
    if (chainOpen(now)) status |= 0x40;
    if (switchClosed(0)) status |= 0x80;
    return status;
}

/* A rising step line moves its motor: X, Y, Z toward more steps with the direction line low, C
 * with it (data line 7) high. */
static void writeData(uint8_t value, int64_t now)
{
    const uint8_t rising = value & (uint8_t)~port.data;
    port.data = value;
    static const uint8_t directionLines[4] = {0x10, 0x20, 0x40, 0x80};
    for (int motor = 0; motor < 4; ++motor) {
        if ((rising & (1u << motor)) == 0) continue;
        const int directionHigh = (value & directionLines[motor]) != 0;
        port.position[motor] += (motor == 3 ? directionHigh : !directionHigh) ? 1 : -1;
        if (motor < 3 ? ++port.steps == port.chainOpenStep : ++port.cSteps == port.chainOpenCStep)
            port.chainOpenedAt = now;
    }
}

/* ---- What the program calls ----------------------------------------------------------------- */

/* The libraries' own function behind one this file stands in for. ISO C has no conversion from
 * an object pointer to a function pointer: the caller's pointer variable takes it as it is. */
typedef void (*AnyFunction)(void);
static AnyFunction nextFunction(const char* symbol)
{
    AnyFunction function;
    void* address = dlsym(RTLD_NEXT, symbol);
    memcpy(&function, &address, sizeof function);
    return function;
}

static int isDevice(const char* path) { return strcmp(path, deviceName) == 0; }

static int openDevice(void)
{
    configure();
    if (port.openError != 0) {
        errno = port.openError;
        return -1;
    }
    int (*realOpen)(const char*, int, ...) = (int (*)(const char*, int, ...))nextFunction("open");
    port.descriptor = realOpen("/dev/null", O_RDWR | O_CLOEXEC);
    note(portRecordOpen, 0, nowNanoseconds());
    return port.descriptor;
}


static mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (isDevice(path)) return openDevice();
    int (*next)(const char*, int, ...) = (int (*)(const char*, int, ...))nextFunction("open");
    return next(path, flags, mode);
}

/* The same function under its large-file name (one and the same on 64-bit systems). */
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int close(int descriptor)
{
    int (*realClose)(int) = (int (*)(int))nextFunction("close");
    if (descriptor >= 0 && descriptor == port.descriptor) {
        note(portRecordClose, 0, nowNanoseconds());
        port.descriptor = -1;
    }
    return realClose(descriptor);
}

/* Linux's list of ports holds parport0 alone, at the base address. */
static FILE* openListEntry(const char* path)
{
    configure();
    char expected[64];
    snprintf(expected, sizeof expected, "%sparport0/base-addr", listFolder);
    if (strcmp(path, expected) != 0) {
        errno = ENOENT;
        return NULL;
    }
    const int entry = memfd_create("base-addr", MFD_CLOEXEC);
    if (entry < 0) return NULL;
    char text[32];
    const int length = snprintf(text, sizeof text, "%ld\t%ld\n", port.base, port.base + 0x400);
    if (write(entry, text, (size_t)length) != length || lseek(entry, 0, SEEK_SET) != 0) {
        close(entry);
        return NULL;
    }
    return fdopen(entry, "r");
}

static FILE* fopenWith(const char* symbol, const char* path, const char* mode)
{
    if (strncmp(path, listFolder, sizeof listFolder - 1) == 0) return openListEntry(path);
    FILE* (*next)(const char*, const char*) = (FILE* (*)(const char*, const char*))nextFunction(symbol);
    return next(path, mode);
}

FILE* fopen(const char* path, const char* mode) { return fopenWith("fopen", path, mode); }
FILE* fopen64(const char* path, const char* mode) { return fopenWith("fopen64", path, mode); }

/* The device belongs to the group the test names, as a ppdev device does to lp. */
int stat(const char* path, struct stat* status)
{
    configure();
    if (isDevice(path) && port.deviceGroup >= 0) {
        memset(status, 0, sizeof *status);
        status->st_mode = S_IFCHR | 0660;
        status->st_rdev = makedev(99, 0);
        status->st_gid = (gid_t)port.deviceGroup;
        return 0;
    }
    int (*next)(const char*, struct stat*) = (int (*)(const char*, struct stat*))nextFunction("stat");
    return next(path, status);
}

/* No direct port I/O, even for root: the registers are reached through ppdev. */
int ioperm(unsigned long from, unsigned long count, int on)
{
    (void)from;
    (void)count;
    (void)on;
    errno = EPERM;
    return -1;
}

int iopl(int level)
{
    (void)level;
    errno = EPERM;
    return -1;
}

static int refused(int error)
{
    errno = error;
    return -1;
}

static uint8_t registerAccess(int descriptor, unsigned long request, unsigned char* byte)
{
    /* The system call a ppdev access costs. */
    syscall(SYS_ioctl, descriptor, request, byte);
    const int64_t now = nowNanoseconds();
    switch (request) {
    case PPWDATA:
        writeData(*byte, now);
        note(portRecordDataWrite, *byte, now);
        break;
    case PPWCONTROL:
        port.control = *byte;
        note(portRecordControlWrite, *byte, now);
        break;
    case PPRSTATUS:
        *byte = statusLines(now);
        note(portRecordStatusRead, *byte, now);
        break;
    case PPRDATA:
        *byte = port.data;
        note(portRecordDataRead, *byte, now);
        break;
    default:
        *byte = port.control;
        note(portRecordControlRead, *byte, now);
        break;
    }
    return *byte;
}

int ioctl(int descriptor, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (descriptor < 0 || descriptor != port.descriptor) {
        int (*realIoctl)(int, unsigned long, ...) = (int (*)(int, unsigned long, ...))nextFunction("ioctl");
        return realIoctl(descriptor, request, argument);
    }
    const int64_t now = nowNanoseconds();
    switch (request) {
    case PPEXCL:
        if (port.exclError != 0) return refused(port.exclError);
        note(portRecordExclusive, 0, now);
        return 0;
    case PPCLAIM:
        if (port.claimError != 0) return refused(port.claimError);
        note(portRecordClaim, 0, now);
        return 0;
    case PPDATADIR:
        note(portRecordDataDirection, (uint8_t)(*(int*)argument != 0), now);
        return 0;
    case PPRELEASE:
        note(portRecordRelease, 0, now);
        return 0;
    case PPWDATA:
    case PPWCONTROL:
    case PPRSTATUS:
    case PPRDATA:
    case PPRCONTROL:
        registerAccess(descriptor, request, argument);
        return 0;
    default:
        return refused(ENOTTY);
    }
}
