// Numbers written as text: the probe's options, its channel files and its
// prompt, and the simulated driver's settings read theirs here. They read
// the same in every locale (the driver runs inside hosts that may have set
// one with a decimal comma), and each function takes the whole text: no
// blanks around the number, nothing after it. On false the value is left
// as it was.
#pragma once

#include <stdint.h>

#include <string_view>

// How a whole number may be written; each takes an optional sign (+ or -)
// first.
enum class NumberBase {
  Decimal,       // digits 0-9; a leading 0 is still decimal ("010" is 10)
  DecimalOrHex,  // also 0x or 0X and hex digits ("0x1F"); never octal
  C,             // as a C integer constant: 0x hex, a leading 0 octal, else decimal
};

// A whole number from minimum to maximum, both included. False for an
// empty text, a sign or prefix without digits, a digit the base does not
// have, or a value out of the range (beyond 64 bits included).
bool ParseWholeNumber(std::string_view text, int64_t minimum, int64_t maximum, NumberBase base,
                      int64_t* value);
bool ParseWholeNumber(std::string_view text, int32_t minimum, int32_t maximum, NumberBase base,
                      int32_t* value);

// A finite decimal number: an optional sign, digits with an optional
// decimal point, an optional exponent ("38.0", "-42", "+2e-7", ".5", "1E3").
// False for anything else: a decimal comma, hex, "inf" and "nan", a value
// beyond the range of a double.
bool ParseDecimalNumber(std::string_view text, double* value);

// A number of seconds (a decimal number) up to maximum and from minimum:
// minimumIncluded false takes only values above it ("above 0").
bool ParseSeconds(std::string_view text, double minimum, double maximum, bool minimumIncluded,
                  double* seconds);

// A number of bytes: decimal digits, then optionally one of the suffixes
// k or K (1024 bytes), M (1024 * 1024) or G (1024 * 1024 * 1024), the
// binary units in which file and disk sizes are counted ("64k" is 65536,
// "2G" is 2147483648). False for a sign, a fraction, blanks, any other
// suffix (m, g, KB, KiB) and a count beyond 64 bits.
bool ParseByteCount(std::string_view text, uint64_t* bytes);
