/*
 * Reads the system clock and writes moments as local time. IsoTime and ClockTime both go through
 * LocalMoment, which splits off the milliseconds and gets the local fields and offset from
 * ProbeLocalTime; if that fails, the one returns an empty string and the other dashes.
 */
#include "tools/probe/helper/wall_clock.h"

#include <stdio.h>

#include <chrono>

#include "tools/probe/os/probe_os.h"

// The system clock can be set while the program runs, so a later call may return a smaller value.
int64_t WallNowMilliseconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

std::string FormatIsoTime(const struct tm& local, int milliseconds, long offsetSeconds) {
  // The sign is written separately because the hours can be 0: -1800 seconds gives "-00:30".
  const char sign = offsetSeconds < 0 ? '-' : '+';
  const long offset = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
           local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec, milliseconds, sign, offset / 3600, offset / 60 % 60);
  return text;
}

// The local time of a moment, its milliseconds (also before 1970) and its
// offset from UTC; false when it has none.
static bool LocalMoment(int64_t epochMilliseconds, struct tm* local, int* milliseconds,
                        long* offset) {
  int64_t whole = epochMilliseconds / 1000;
  int64_t rest = epochMilliseconds % 1000;
  // Division rounds toward zero, so -250 ms splits into 0 and -250; this makes it second -1 and
  // 750 ms.
  if (rest < 0) {
    rest += 1000;
    whole -= 1;
  }
  *milliseconds = static_cast<int>(rest);
  return ProbeLocalTime(whole, local, offset);
}

std::string IsoTime(int64_t epochMilliseconds) {
  struct tm local = {};
  int milliseconds = 0;
  long offset = 0;
  if (!LocalMoment(epochMilliseconds, &local, &milliseconds, &offset)) return "";
  return FormatIsoTime(local, milliseconds, offset);
}

std::string ClockTime(int64_t epochMilliseconds) {
  struct tm local = {};
  int milliseconds = 0;
  long offset = 0;
  if (!LocalMoment(epochMilliseconds, &local, &milliseconds, &offset)) return "--:--:--";
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}
