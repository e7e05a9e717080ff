// Fixed-point numbers of the status lines, written with a full stop whatever
// locale the host has set. The C library takes the decimal point from the
// locale (on Windows from msvcrt's, which is the whole process's), so a host
// that sets a German or Russian locale would otherwise turn "12.3" into
// "12,3".
#pragma once

#include <stddef.h>

// Room for any double with up to seven decimals: 309 integer digits, a sign,
// a decimal point of up to four bytes and the terminator.
enum : size_t { kFixedTextSize = 330 };

// Writes value as "%.*f" writes it in the C locale, bounded by size.
void FormatFixed(char* out, size_t size, double value, int decimals);

// Replaces whatever stands between the integer digits and the decimals of a
// "%f" text by a full stop. A text with no digit before its first non-digit
// ("inf", "nan", "-inf") is left as it is.
void UseFullStop(char* text);
