#include "tools/probe/helper/file_names.h"

#include <inttypes.h>
#include <stdio.h>

namespace {

// The proleptic Gregorian date of a day counted from 1970-01-01, by eras
// of 400 years (146097 days), which repeat exactly.
void CivilDate(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;  // from 0000-03-01, so that the leap day ends a year
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shifted = (5 * dayOfYear + 2) / 153;  // month from March = 0
  *day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  *month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string UtcStamp(int64_t epochSeconds) {
  const int64_t days = (epochSeconds >= 0 ? epochSeconds : epochSeconds - 86399) / 86400;
  const int64_t second = epochSeconds - days * 86400;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  CivilDate(days, &year, &month, &day);
  char text[48];
  snprintf(text, sizeof text, "%04" PRId64 "%02d%02dT%02d%02d%02dZ", year, month, day,
           static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
           static_cast<int>(second % 60));
  return text;
}

std::string BaseName(const std::string& path) {
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

RotationNames::RotationNames(const std::string& path, const std::string& stamp)
    : Stem(path), RunStamp(stamp) {
  // The extension: from the last dot of the last part of the name, unless
  // that part begins with it (".hidden").
  const size_t base = path.size() - BaseName(path).size();
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > base) {
    Stem = path.substr(0, dot);
    Extension = path.substr(dot);
  }
}

std::string RotationNames::File(uint64_t number) const {
  char digits[32];
  snprintf(digits, sizeof digits, "%0*" PRIu64, static_cast<int>(kFileNumberDigits), number);
  return Stem + "-" + RunStamp + "-" + digits + Extension;
}
