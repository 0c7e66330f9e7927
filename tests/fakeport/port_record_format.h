/* The file the fake parallel port writes: a header page, then one entry per register access or
 * ppdev request, in order, each with its monotonic time in nanoseconds. Status reads that repeat
 * the value of the one before are counted in that entry's repeats instead. Shared by the fake (C)
 * and its decoder (C++). */
#pragma once

#include <stdint.h>

#define portRecordMagic "FAKEPRT1"

enum {
    portRecordHeaderBytes = 4096,
    portRecordWindowEntries = 65536,
    portRecordWindowBytes = 65536 * 16,
    portRecordMostEntries = 16 * 1024 * 1024
};

enum PortRecordKind {
    portRecordDataWrite = 'D',
    portRecordControlWrite = 'C',
    portRecordStatusRead = 'S',
    portRecordDataRead = 'd',
    portRecordControlRead = 'c',
    portRecordOpen = 'O',
    portRecordExclusive = 'X',
    portRecordClaim = 'L',
    portRecordDataDirection = 'I',
    portRecordRelease = 'R',
    portRecordClose = 'Z'
};

struct PortRecordHeader {
    char magic[8];
    uint64_t entries;
    uint64_t overflow; /* more accesses than the file takes: the record is incomplete */
};

struct PortRecordEntry {
    uint64_t nanoseconds;
    uint32_t repeats;
    uint8_t kind;
    uint8_t value;
    uint16_t unused;
};
