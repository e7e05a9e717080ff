#include "capture/fixed_text.h"

#include <stdio.h>

namespace {

// The "C" locale's digits; <ctype.h> would depend on the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void UseFullStop(char* text) {
  char* point = text[0] == '-' ? text + 1 : text;
  char* const digits = point;
  while (IsDigit(*point)) ++point;
  if (point == digits || *point == '\0') return;
  // The locale's decimal point may take several bytes.
  char* decimals = point;
  while (*decimals != '\0' && !IsDigit(*decimals)) ++decimals;
  // Moved forward over the bytes of the point, terminator included.
  *point = '.';
  char* to = point + 1;
  while ((*to++ = *decimals++) != '\0') {
  }
}

void FormatFixed(char* out, size_t size, double value, int decimals) {
  if (size == 0) return;
  snprintf(out, size, "%.*f", decimals, value);
  UseFullStop(out);
}
