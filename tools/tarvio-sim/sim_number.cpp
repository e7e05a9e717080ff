/*
 * Reads a whole text as one number with std::from_chars and stores it only on success.
 */
#include "tools/tarvio-sim/sim_number.h"

#include <math.h>

#include <charconv>
#include <system_error>

bool ParseDecimal(const std::string& text, double* value) {
  const char* first = text.data();
  const char* const last = text.data() + text.size();
  // from_chars takes a minus sign but no plus sign.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  double parsed = 0;
  const std::from_chars_result result = std::from_chars(first, last, parsed);
  // from_chars also accepts inf and nan, which isfinite turns away; in "12x" it stops before the
  // x.
  if (result.ec != std::errc() || result.ptr != last || !isfinite(parsed)) return false;
  *value = parsed;
  return true;
}
