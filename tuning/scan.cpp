#include "tuning/scan.h"

// The "C" locale's white space; <ctype.h> would depend on the locale and on
// the sign of char.
static bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

static const char* SkipWhiteSpace(const char* text) {
  while (IsWhiteSpace(*text)) ++text;
  return text;
}

int ScanIntegers(const char* text, int32_t* const* fields, int count) {
  const char* next = text;
  for (int stored = 0; stored < count; ++stored) {
    // The blank between two conversions and the conversion's own skip are
    // one and the same run of white space.
    next = SkipWhiteSpace(next);
    if (*next == '\0') return stored == 0 ? ScanEndOfInput : stored;
    bool negative = false;
    if (*next == '+' || *next == '-') {
      negative = *next == '-';
      ++next;
    }
    if (!IsDigit(*next)) return stored;
    // Unsigned arithmetic wraps modulo 2^32 by definition.
    uint32_t value = 0;
    while (IsDigit(*next)) {
      value = value * 10u + static_cast<uint32_t>(*next - '0');
      ++next;
    }
    if (negative) value = 0u - value;
    *fields[stored] = static_cast<int32_t>(value);  // modulo 2^32 in C++20
  }
  return count;
}
