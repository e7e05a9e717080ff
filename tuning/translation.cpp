#include "tuning/translation.h"

#include <stddef.h>

namespace {

// One host code and the driver code it becomes.
struct CodeRow {
  int32_t HostCode;
  int32_t DriverCode;
};

const CodeRow kQamModes[] = {
    // QamMode   result
    {0, 18},  // QAM-16
    {1, 19},  // QAM-32
    {2, 20},  // QAM-64
    {3, 21},  // QAM-128
    {4, 22},  // QAM-256
    {5, 23},
    {6, 24},
};

const CodeRow kBandwidths[] = {
    // Bandwidth   kHz
    {0, 6000},
    {1, 7000},
    {2, 8000},
};

const CodeRow kPolarizations[] = {
    // Polarization                        result
    {0, 1},  // vertical / right-hand circular
    {1, 0},  // horizontal / left-hand circular
};

// The whole host code is compared, so no bits are ignored and negative codes
// match no row.
int32_t LookUp(const CodeRow* rows, size_t count, int32_t hostCode, int32_t fallback) {
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].HostCode == hostCode) return rows[i].DriverCode;
  }
  return fallback;
}

#define ROWS(table) table, sizeof table / sizeof table[0]

enum : uint32_t { kModeIndexCount = 11, kFecColumnCount = 11 };

uint32_t ModeIndex(int32_t modeWord) { return static_cast<uint32_t>(modeWord) & 0xFFFFu; }

const int32_t kModulations[kModeIndexCount] = {
    // mode index: 0  1  2  3  4   5   6   7   8  9  10
    /* result */   1, 6, 7, 8, 12, 13, 14, 15, 2, 9, 10,
};

// One mode index's codes by FEC index. FEC indices at or past Length give 0,
// except in the one row whose code does not depend on the FEC index at all.
struct CodeRateRow {
  bool SameForEveryFec;
  uint32_t Length;
  int32_t Codes[kFecColumnCount];
};

const CodeRateRow kCodeRates[kModeIndexCount] = {
    // every FEC, length, codes for FEC 0, 1, 2, ...          mode index
    {false, 5, {1, 2, 3, 5, 7}},                          //  0
    {false, 5, {10, 1, 3, 2, 5}},                         //  1
    {false, 5, {2, 3, 3, 5, 8}},                          //  2
    {true, 1, {3}},                                       //  3: any FEC index, even negative
    {false, 8, {14, 1, 13, 2, 3, 4, 5, 7}},               //  4
    {false, 8, {14, 1, 13, 2, 3, 4, 5, 7}},               //  5
    {false, 8, {14, 1, 13, 2, 3, 4, 5, 7}},               //  6
    {false, 8, {14, 1, 13, 2, 3, 4, 5, 7}},               //  7
    {false, 11, {1, 11, 12, 1, 13, 2, 3, 4, 5, 8, 9}},    //  8
    {false, 2, {2, 6}},                                   //  9
    {false, 5, {1, 2, 3, 5, 7}},                          // 10
};

const int32_t kModeBits17To18[4] = {
    // bits 17-18: 0  1  2  3
    /* result */   0, 3, 2, 1,
};

}  // namespace

int32_t MapQamMode(int32_t qamMode) { return LookUp(ROWS(kQamModes), qamMode, 0); }

int32_t MapBandwidth(int32_t bandwidth) { return LookUp(ROWS(kBandwidths), bandwidth, 0); }

int32_t MapPolarization(int32_t polarization) {
  return LookUp(ROWS(kPolarizations), polarization, -1);
}

int32_t MapModulation(int32_t modeWord) {
  const uint32_t index = ModeIndex(modeWord);
  return index < kModeIndexCount ? kModulations[index] : 0;
}

int32_t MapCodeRate(int32_t modeWord, int32_t codeRate) {
  const uint32_t index = ModeIndex(modeWord);
  if (index >= kModeIndexCount) return 0;
  const CodeRateRow& row = kCodeRates[index];
  if (row.SameForEveryFec) return row.Codes[0];
  // Compared unsigned: a negative FEC index lies past every row.
  const uint32_t fec = static_cast<uint32_t>(codeRate);
  return fec < row.Length ? row.Codes[fec] : 0;
}

int32_t MapModeBit16(int32_t modeWord) {
  return (static_cast<uint32_t>(modeWord) & 0x10000u) != 0 ? 2 : 1;
}

int32_t MapModeBits17To18(int32_t modeWord) {
  return kModeBits17To18[(static_cast<uint32_t>(modeWord) & 0x60000u) >> 17];
}
