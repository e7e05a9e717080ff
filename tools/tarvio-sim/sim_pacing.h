// When a paced delivery hands its packets over. Pure: the times are ticks
// of stream time (27 MHz, standing still while a fault pauses the data),
// given by the caller, so that the decision can be checked without a clock.
//
// The delivery reads a block of packets ahead, each with the time it is due
// (never decreasing). A block that is full (or all the source has for now)
// goes at once when all of it is due. Short of that, what is due goes at the
// latest kLongestHold after the last hand-over, so that a channel too slow
// to fill a block in that time still flows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/ts/ts_packets.h"

enum : uint64_t { kLongestHold = kPcrClockRate / 100 };  // 10 ms

struct PaceDecision {
  size_t HandOver = 0;     // hand over this many of the first packets now; 0: wait ...
  uint64_t WaitUntil = 0;  // ... until the stream reaches this moment, then decide again
};

// due: the due times of the held packets (at least one); full: the block is
// full, or the source has no more to add for now; now and lastHandOver:
// moments of the stream.
PaceDecision DecidePace(const uint64_t* due, size_t held, bool full, uint64_t now,
                        uint64_t lastHandOver);
