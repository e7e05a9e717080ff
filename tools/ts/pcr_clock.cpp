/*
 * Derives time and rate from PCRs in three separate pieces of state. StreamClock places packets in
 * time, between two PCRs when the next is known and by the last rate otherwise. PcrTrack fits a
 * line of ticks against byte position and judges a PCR before adding it. RateWatch compares the
 * byte rate of successive spans. The first two find time base breaks with PcrBreakOf; RateWatch is
 * told of them by its caller.
 */
#include "tools/ts/pcr_clock.h"

#include "tools/ts/ts_packets.h"

// 500 ns in ticks: a PCR may be off by that much and no more.
static const double kPcrTolerance = 13.5;

PcrBreak PcrBreakOf(uint64_t step, bool discontinuity) {
  if (discontinuity) return PcrBreak::Flagged;
  // The step is unsigned, so a small step back appears as one just short of kPcrWrap. This test
  // must precede the next, which would call it a jump.
  if (step > kPcrWrap / 2) return PcrBreak::Backwards;
  if (step > static_cast<uint64_t>(kPcrJump)) return PcrBreak::Jump;
  return PcrBreak::None;
}

int64_t StreamClock::TimeAt(uint64_t index, int64_t arrival) const {
  // Follows lets HaveAhead be set for an index beyond LastIndex only, so the divisor is not zero.
  // With packets 10 and 20 at ticks 1000 and 3000, packet 15 gets 2000.
  if (HaveAhead && index <= AheadIndex) {
    // Exact on the integers: (index - LastIndex) / (AheadIndex - LastIndex)
    // of the step, the step at most kPcrJump ticks.
    const double part = static_cast<double>(index - LastIndex) /
                        static_cast<double>(AheadIndex - LastIndex);
    return LastTime + llround(part * static_cast<double>(AheadTime - LastTime));
  }
  // One PCR gives a time but no rate, so until a second follows it the arrival clock carries the
  // time on from LastTime.
  if (!HavePcr || RateBytes == 0) return LastTime + (arrival - LastArrival);
  const double bytes = static_cast<double>((index - LastIndex) * kTsPacketSize);
  return LastTime + llround(bytes * static_cast<double>(RateTicks) / static_cast<double>(RateBytes));
}

bool StreamClock::Follows(uint64_t index, uint64_t pcr, bool discontinuity,
                          uint64_t* step) const {
  if (!HavePcr || index <= LastIndex) return false;
  *step = PcrStep(LastPcr, pcr);
  return PcrBreakOf(*step, discontinuity) == PcrBreak::None;
}

void StreamClock::Ahead(uint64_t index, uint64_t pcr, bool discontinuity) {
  uint64_t step = 0;
  // When this is false, AheadTime holds no usable time; TimeAt checks HaveAhead before reading it.
  HaveAhead = Follows(index, pcr, discontinuity, &step);
  AheadIndex = index;
  AheadTime = LastTime + static_cast<int64_t>(step);
}

int64_t StreamClock::TakePcr(uint64_t index, int64_t arrival, int64_t now, uint64_t pcr,
                             bool discontinuity) {
  int64_t time = now;
  uint64_t step = 0;
  // Follows compares with the previous PCR, so it must run before the Last fields are overwritten
  // below. After a break the packet keeps `now`, and the old rate stays in use until a PCR follows
  // again.
  if (Follows(index, pcr, discontinuity, &step)) {
    time = LastTime + static_cast<int64_t>(step);
    // A repeated PCR gives no rate: the last one stands.
    if (step != 0) {
      RateTicks = static_cast<int64_t>(step);
      RateBytes = (index - LastIndex) * kTsPacketSize;
    }
  }
  HavePcr = true;
  HaveAhead = false;
  Used = true;
  LastPcr = pcr;
  LastIndex = index;
  LastTime = time;
  LastArrival = arrival;
  return time;
}

void PcrTrack::Restart(uint64_t bytePosition) {
  OriginBytes = bytePosition;
  Ticks = 0;
  Points = 0;
  MeanX = MeanY = Cxx = Cxy = 0;
}

void PcrTrack::Add(double x, double y) {
  Points += 1;
  const double dx = x - MeanX;
  MeanX += dx / Points;
  MeanY += (y - MeanY) / Points;
  // dx is taken from the old mean and the second factor from the new one; using the same mean for
  // both would spoil the sums. Points (0, 0) and (10, 20) give Cxx 50 and Cxy 100, a slope of 2.
  Cxx += dx * (x - MeanX);
  Cxy += dx * (y - MeanY);
}

PcrJudgement PcrTrack::Take(uint64_t bytePosition, uint64_t pcr, bool discontinuity) {
  PcrJudgement judgement;
  const uint64_t step = Have ? PcrStep(LastPcr, pcr) : 0;
  const bool first = !Have;
  Have = true;
  LastPcr = pcr;
  if (!first) {
    judgement.Break = PcrBreakOf(step, discontinuity);
    // A step of 150 ms is reported here yet is no break, so the line carries on through it.
    judgement.Discontinuity =
        !discontinuity && (judgement.Break != PcrBreak::None || step > static_cast<uint64_t>(kMaxPcrStep));
  }
  if (first || judgement.Break != PcrBreak::None) {
    Restart(bytePosition);
    Add(0, 0);
    return judgement;
  }
  Ticks += static_cast<double>(step);
  const double x = static_cast<double>(bytePosition - OriginBytes);
  // A slope needs two points at different byte positions; Cxx of 0 would divide by zero.
  if (Points >= 2 && Cxx > 0) {
    const double expected = MeanY + Cxy / Cxx * (x - MeanX);
    judgement.Inaccurate = fabs(Ticks - expected) > kPcrTolerance;
  }
  // A PCR found off the line does not bend it.
  if (!judgement.Inaccurate) Add(x, Ticks);
  return judgement;
}

RateSpan RateWatch::Take(uint64_t bytePosition, uint64_t pcr, bool restart) {
  const uint64_t step = PcrStep(LastPcr, pcr);
  const uint64_t bytes = bytePosition - LastBytes;
  const bool first = !Have;
  Have = true;
  LastPcr = pcr;
  LastBytes = bytePosition;
  // On the first PCR, step and bytes were measured from stale or initial values, so they are
  // dropped here.
  if (first || restart) {
    SpanTicks = SpanBytes = 0;
    Damaged = false;
    PreviousRate = 0;
    return RateSpan::Unjudged;
  }
  SpanTicks += step;
  SpanBytes += bytes;
  if (SpanTicks < kRateSpan) return RateSpan::Open;
  const double rate = static_cast<double>(SpanBytes) / static_cast<double>(SpanTicks);
  const double previous = PreviousRate;
  // A damaged span leaves 0 behind, so the span after it has nothing to be compared with and goes
  // unjudged as well.
  PreviousRate = Damaged ? 0 : rate;
  SpanTicks = SpanBytes = 0;
  const bool damaged = Damaged;
  Damaged = false;
  if (damaged || previous <= 0) return RateSpan::Unjudged;
  const double swing = fabs(rate - previous) / previous;
  LargestSwing = swing > LargestSwing ? swing : LargestSwing;
  // Going from 0.100 to 0.102 bytes per tick is a swing of 0.02, above the tolerance of 0.01.
  if (swing > kRateTolerance) {
    Judged = RateKind::Variable;
    return RateSpan::Differs;
  }
  if (Judged == RateKind::Unknown) Judged = RateKind::Constant;
  return RateSpan::Agrees;
}
