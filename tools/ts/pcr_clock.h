// Time on the stream's own clock, the 27 MHz of its PCRs: the clock that
// runs through a multiplex however its packets travel afterwards, and the
// PCRs' own checks (their steps, and how well each fits the byte position
// at the multiplex rate).
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "tools/ts/ts_packets.h"

// Stream time in signed ticks of the PCR's 27 MHz clock.
constexpr int64_t kTicksPerSecond = static_cast<int64_t>(kPcrClockRate);
// The largest step between two PCRs without the discontinuity indicator.
constexpr int64_t kMaxPcrStep = kTicksPerSecond / 10;

inline double TicksToSeconds(int64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}
inline int64_t SecondsToTicks(double seconds) {
  return llround(seconds * static_cast<double>(kTicksPerSecond));
}

// Stream time, in ticks, of each packet in turn: the time of arrival until
// the clock's PID carries PCRs, then the last PCR's time plus the bytes
// since at the multiplex rate of the last PCR interval. A PCR that steps
// outside 0 to 100 ms (a gap, a jump, a discontinuity) does not move the
// clock: the bytes do.
class StreamClock {
 public:
  // The time of packet `index` (counted from the stream's start) arriving
  // at `arrival` ticks.
  int64_t TimeAt(uint64_t index, int64_t arrival) const;
  // The clock's PID carries `pcr` in packet `index`, whose time is so far
  // `now`; returns the packet's time on the PCR clock.
  int64_t TakePcr(uint64_t index, int64_t arrival, int64_t now, uint64_t pcr, bool discontinuity);
  // Another PID becomes the clock's: its first PCR takes up from the time
  // then reached.
  void Forget() {
    HavePcr = false;
    RateBytes = 0;
  }
  // The PCRs have given the time at some point.
  bool Anchored() const { return Used; }
  // The time runs on the PCRs and the multiplex rate between them.
  bool Rated() const { return HavePcr && RateBytes != 0; }

 private:
  bool HavePcr = false;
  bool Used = false;
  uint64_t LastPcr = 0;
  uint64_t LastIndex = 0;
  int64_t LastTime = 0;
  int64_t LastArrival = 0;
  int64_t RateTicks = 0;   // the last good PCR interval: ticks
  uint64_t RateBytes = 0;  // and bytes
};

// What one PCR of a PID shows.
struct PcrJudgement {
  bool Discontinuity = false;  // stepped outside 0 to 100 ms without the indicator
  bool Inaccurate = false;     // more than 500 ns off the fitted line
};

// The PCRs of one PID: a least-squares line of PCR against byte position
// (the multiplex rate) since the PID's last discontinuity, and each PCR
// judged against the line of those before it that were on it, from the
// third on.
class PcrTrack {
 public:
  PcrJudgement Take(uint64_t bytePosition, uint64_t pcr, bool discontinuity);

 private:
  void Restart(uint64_t bytePosition);
  void Add(double x, double y);

  bool Have = false;
  uint64_t LastPcr = 0;
  uint64_t OriginBytes = 0;  // of the line
  double Ticks = 0;           // since the line's first PCR, unwrapped
  // Running means and co-moments (Welford), steady over hours of PCRs.
  double Points = 0;
  double MeanX = 0, MeanY = 0, Cxx = 0, Cxy = 0;
};
