// Wall-clock time for the report: ISO 8601 with the local offset, so that a
// capture's events can be matched with other logs.
#pragma once

#include <stdint.h>
#include <time.h>

#include <string>

// Milliseconds since 1970-01-01 UTC, now.
int64_t WallNowMilliseconds();

// "2025-03-07T14:03:07.250+01:00"; "Z" is never used, the offset is
// always written.
std::string IsoTime(int64_t epochMilliseconds);
// "14:03:07", local time.
std::string ClockTime(int64_t epochMilliseconds);

// The formatting alone: a local time, its milliseconds and its offset from
// UTC in seconds.
std::string FormatIsoTime(const struct tm& local, int milliseconds, long offsetSeconds);
