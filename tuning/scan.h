// The scan of the command-line tuning arguments: the formatted-input rules of
// a format made of `count` "%d" conversions separated by blanks
// ("%d %d ... %d"), written out so that no number can reach undefined
// behaviour.
//
// - Each conversion skips white space (space, \t, \n, \v, \f, \r; nothing
//   else, whatever the locale), then reads an optional '+' or '-' and a run of
//   decimal digits. A leading 0 does not make the number octal.
// - A blank of the format matches any run of white space, including none, so
//   "1-2" gives 1 and -2.
// - The scan stops at the first conversion that finds no number (a sign
//   without a digit is no number) or at the terminator. Every value converted
//   before that point has already been stored in its field; the fields after
//   it are not touched. Text after the last conversion is ignored.
// - A number that does not fit 32 bits wraps: its digits are accumulated
//   modulo 2^32 and a '-' negates modulo 2^32, the result read as a signed
//   32-bit value (as the Windows C runtime's scanner stores it). So
//   "4294967297" stores 1 and "2147483648" stores -2147483648.
// - Nothing at or past the terminator is read; the text is not written.
#pragma once

#include <stdint.h>

// Result of a scan that met the end of the text before its first conversion
// (an empty text or one of white space only).
enum : int { ScanEndOfInput = -1 };

// Scans `text` into fields[0] .. fields[count - 1] in order. Returns the number
// of values stored (0 to count), or ScanEndOfInput.
int ScanIntegers(const char* text, int32_t* const* fields, int count);
