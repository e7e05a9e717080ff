/*
 * Turns text into numbers without the locale having a say. Whole numbers and byte counts share
 * ParseDigits, which reads bare digits into 64 unsigned bits; signs, prefixes and suffixes are
 * taken off before it and applied to its result. Fractions and seconds go through from_chars
 * instead. Outputs are written as the last step, after the range checks have passed.
 */
#include "tools/text/number_text.h"

#include <math.h>

#include <charconv>
#include <system_error>

namespace {

// The value of a digit in any base up to 16; 16 for a character that is none.
unsigned DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  // 16 is not below any radix used here, so ParseDigits refuses such a character by the same test
  // that refuses an 8 in octal.
  return 16;
}

// One or more digits of the radix, the whole text, as an unsigned number;
// false on anything else or beyond 64 bits.
bool ParseDigits(std::string_view digits, unsigned radix, uint64_t* magnitude) {
  if (digits.empty()) return false;
  uint64_t parsed = 0;
  for (const char c : digits) {
    const unsigned digit = DigitValue(c);
    // Tests for overflow before multiplying, since afterwards the wrapped value would look valid.
    // In decimal, 1844674407370955161 may still take a 5 (giving UINT64_MAX), but with a 6 the
    // bound drops to 1844674407370955160 and the number is refused.
    if (digit >= radix || parsed > (UINT64_MAX - digit) / radix) return false;
    parsed = parsed * radix + digit;
  }
  *magnitude = parsed;
  return true;
}

bool HasHexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

bool ParseWholeNumber(std::string_view text, int64_t minimum, int64_t maximum, NumberBase base,
                      int64_t* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  unsigned radix = 10;
  // With the prefix removed, a bare "0x" leaves no digits and fails in ParseDigits. The sign is
  // already gone, so "-0x10" is -16.
  if (base != NumberBase::Decimal && HasHexPrefix(text)) {
    radix = 16;
    text.remove_prefix(2);
  } else if (base == NumberBase::C && text.size() > 1 && text[0] == '0') {
    // The leading 0 stays in the text as a harmless octal digit: "010" is 8 and "09" fails. The
    // size test above leaves a lone "0" decimal.
    radix = 8;
  }
  uint64_t magnitude = 0;
  if (!ParseDigits(text, radix, &magnitude)) return false;
  // INT64_MIN has no positive counterpart: negated in unsigned arithmetic.
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
  if (magnitude > limit) return false;
  const int64_t parsed =
      negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  if (parsed < minimum || parsed > maximum) return false;
  *value = parsed;
  return true;
}

bool ParseWholeNumber(std::string_view text, int32_t minimum, int32_t maximum, NumberBase base,
                      int32_t* value) {
  int64_t parsed = 0;
  if (!ParseWholeNumber(text, int64_t{minimum}, int64_t{maximum}, base, &parsed)) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

bool ParseDecimalNumber(std::string_view text, double* value) {
  // A plus is stepped over unless a minus follows, so "+-5" still begins with its plus and
  // from_chars refuses it.
  const char* first = text.data();
  const char* const last = text.data() + text.size();
  // from_chars reads the C locale's form whatever the locale is, and takes
  // a minus sign but no plus sign.
  if (last - first > 1 && *first == '+' && first[1] != '-') ++first;
  double parsed = 0;
  const std::from_chars_result result = std::from_chars(first, last, parsed);
  // Comparing ptr with last refuses trailing text: "1,5" stops at the comma. from_chars accepts
  // "inf" and "nan", hence the isfinite test.
  if (result.ec != std::errc() || result.ptr != last || !isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

bool ParseSeconds(std::string_view text, double minimum, double maximum, bool minimumIncluded,
                  double* seconds) {
  double parsed = 0;
  if (!ParseDecimalNumber(text, &parsed) || parsed < minimum || parsed > maximum ||
      (!minimumIncluded && parsed == minimum)) {
    return false;
  }
  *seconds = parsed;
  return true;
}

bool ParseByteCount(std::string_view text, uint64_t* bytes) {
  unsigned shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      default:
        break;
    }
  }
  // A suffix alone, such as "k", leaves an empty text, which ParseDigits refuses.
  if (shift != 0) text.remove_suffix(1);
  uint64_t count = 0;
  // The count is held against the limit shifted down, because the shift up would silently drop
  // high bits. For G the largest count is 17179869183.
  if (!ParseDigits(text, 10, &count) || count > (UINT64_MAX >> shift)) return false;
  *bytes = count << shift;
  return true;
}
