// Translation of the host's tuning codes into the tuner driver's codes.
//
// Pure functions, defined for every 32-bit input: a code outside a table gives
// a fixed fallback (0, or -1 for polarization), which is what the driver then
// receives. Nothing here reports a bad code.
#pragma once

#include <stdint.h>

// QamMode 0..6 (QAM-16 ... QAM-256 and two more) -> 18..24; otherwise 0.
int32_t MapQamMode(int32_t qamMode);
// Bandwidth 0, 1, 2 -> 6000, 7000, 8000 kHz; otherwise 0.
int32_t MapBandwidth(int32_t bandwidth);
// Polarization 0 -> 1, 1 -> 0 (the driver's codes are the reverse); otherwise -1.
int32_t MapPolarization(int32_t polarization);

// The satellite mode word: bits 0-15 the mode index, bit 16 and bits 17-18
// two further fields, bits 19-31 ignored.
int32_t MapModulation(int32_t modeWord);
int32_t MapCodeRate(int32_t modeWord, int32_t codeRate);
// 2 when bit 16 is set, otherwise 1.
int32_t MapModeBit16(int32_t modeWord);
// Bits 17-18 as v: 4 - v, and 0 for 0.
int32_t MapModeBits17To18(int32_t modeWord);
