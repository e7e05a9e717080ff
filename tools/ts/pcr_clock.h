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
// A step forward longer than this is no late PCR but a jump of the time
// base: ten times the largest step a PCR may take.
constexpr int64_t kPcrJump = 10 * kMaxPcrStep;

inline double TicksToSeconds(int64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}
inline int64_t SecondsToTicks(double seconds) {
  return llround(seconds * static_cast<double>(kTicksPerSecond));
}

// Where the time base of a PCR breaks from the one before it: the
// discontinuity indicator says so, it steps backwards, or it jumps forward
// by more than kPcrJump. A step of 100 ms to kPcrJump is late, not a break.
enum class PcrBreak { None, Flagged, Backwards, Jump };
PcrBreak PcrBreakOf(uint64_t step, bool discontinuity);

// Stream time, in ticks, of each packet in turn: the time of arrival until
// the clock's PID carries PCRs; then, as the systems layer defines a byte's
// time, on the line from the PCR before the packet to the PCR after it,
// once that one is known (Ahead); until it is, on from the last PCR at the
// rate of the last PCR interval. Across a break the clock does not follow
// the PCR: the bytes move it.
class StreamClock {
 public:
  // The time of packet `index` (counted from the stream's start) arriving
  // at `arrival` ticks.
  int64_t TimeAt(uint64_t index, int64_t arrival) const;
  // The clock's PID carries `pcr` in packet `index`: the packets before it
  // are timed on the line to it from now on (none across a break).
  void Ahead(uint64_t index, uint64_t pcr, bool discontinuity);
  // The clock's PID carries `pcr` in packet `index`, whose time is so far
  // `now`; returns the packet's time on the PCR clock.
  int64_t TakePcr(uint64_t index, int64_t arrival, int64_t now, uint64_t pcr, bool discontinuity);
  // Another PID becomes the clock's: its first PCR takes up from the time
  // then reached.
  void Forget() {
    HavePcr = false;
    HaveAhead = false;
    RateBytes = 0;
  }
  // The PCRs have given the time at some point.
  bool Anchored() const { return Used; }

 private:
  // The clock follows a PCR in packet `index` from the last one (no break):
  // true, with its step.
  bool Follows(uint64_t index, uint64_t pcr, bool discontinuity, uint64_t* step) const;

  bool HavePcr = false;
  bool Used = false;
  uint64_t LastPcr = 0;
  uint64_t LastIndex = 0;
  int64_t LastTime = 0;
  int64_t LastArrival = 0;
  int64_t RateTicks = 0;   // the last good PCR interval: ticks
  uint64_t RateBytes = 0;  // and bytes
  bool HaveAhead = false;  // the next PCR is known:
  uint64_t AheadIndex = 0;  // its packet
  int64_t AheadTime = 0;    // and its time
};

// What one PCR of a PID shows.
struct PcrJudgement {
  // Stepped backwards or by more than 100 ms without the indicator (the
  // standard's letter, whether or not the time base broke).
  bool Discontinuity = false;
  bool Inaccurate = false;  // more than 500 ns off the fitted line
  PcrBreak Break = PcrBreak::None;  // the line starts afresh from it
};

// The PCRs of one PID: a least-squares line of PCR against byte position
// (the multiplex rate) since the PID's time base last broke, and each PCR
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

// Whether the multiplex rate is constant, as PCR accuracy assumes: the rate
// over each span of at least kRateSpan of a PID's PCR intervals against the
// span before it. It is variable once two spans differ by more than
// kRateTolerance (and stays so); constant once two agree. A span in which
// packets may have been lost (Damage) or the time base broke is not judged.
// Over half a second a PCR's jitter moves the rate by four millionths per
// microsecond, so only a rate that truly changes is found to.
constexpr int64_t kRateSpan = kTicksPerSecond / 2;
constexpr double kRateTolerance = 0.01;
enum class RateKind { Unknown, Constant, Variable };
// What a PCR showed of the rate: nothing yet (the span goes on), a span
// that agrees with the one before, one that differs, or one that cannot be
// judged (the first, or one that may have lost packets).
enum class RateSpan { Open, Agrees, Differs, Unjudged };

class RateWatch {
 public:
  // A PCR in the packet at bytePosition; restart: the time base broke.
  RateSpan Take(uint64_t bytePosition, uint64_t pcr, bool restart);
  // Packets of the span under way may have been lost.
  void Damage() { Damaged = true; }
  // The PCRs come from another PID from now on: its first begins a span.
  void Forget() { Have = false; }
  RateKind Kind() const { return Judged; }
  // The largest swing between two spans judged, as a fraction.
  double Swing() const { return LargestSwing; }

 private:
  bool Have = false;
  uint64_t LastPcr = 0;
  uint64_t LastBytes = 0;
  uint64_t SpanTicks = 0;
  uint64_t SpanBytes = 0;
  bool Damaged = false;
  double PreviousRate = 0;  // bytes per tick of the last span judged; 0: none
  double LargestSwing = 0;
  RateKind Judged = RateKind::Unknown;
};
