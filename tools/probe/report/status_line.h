// The probe's status line, once a second while it captures.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// A bitrate with the unit that suits it: "38.00 Mbit/s", or below 1 Mbit/s
// "950.0 kbit/s"; the number right-aligned in width characters (0: as long
// as it is).
std::string FormatBitRate(double bitsPerSecond, int width);

// "   3.0 s      14.25 MB    38.00 Mbit/s | <signal> | <misc>": the
// plug-in's two status lines with names for their figures when they have
// its form, else as they are ("-" when empty). maxLength 0: the whole line.
// Otherwise the line is kept to maxLength characters by leaving out the
// least important figures first (BER, RF, the byte count, quality,
// strength, SNR) and, only when that is not enough, by cutting it.
std::string FormatStatusLine(double elapsedSeconds, uint64_t bytes, double bitsPerSecond,
                             const char* signal, const char* misc, size_t maxLength);
