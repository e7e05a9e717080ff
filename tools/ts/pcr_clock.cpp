#include "tools/ts/pcr_clock.h"

#include "tools/ts/ts_packets.h"

// 500 ns in ticks: a PCR may be off by that much and no more.
static const double kPcrTolerance = 13.5;

int64_t StreamClock::TimeAt(uint64_t index, int64_t arrival) const {
  if (!HavePcr || RateBytes == 0) return LastTime + (arrival - LastArrival);
  const double bytes = static_cast<double>((index - LastIndex) * kTsPacketSize);
  return LastTime + llround(bytes * static_cast<double>(RateTicks) / static_cast<double>(RateBytes));
}

int64_t StreamClock::TakePcr(uint64_t index, int64_t arrival, int64_t now, uint64_t pcr,
                             bool discontinuity) {
  int64_t time = now;
  if (HavePcr) {
    const int64_t step = static_cast<int64_t>(PcrStep(LastPcr, pcr));
    if (!discontinuity && step > 0 && step <= kMaxPcrStep) {
      time = LastTime + step;
      RateTicks = step;
      RateBytes = (index - LastIndex) * kTsPacketSize;
    }
  }
  HavePcr = true;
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
  Cxx += dx * (x - MeanX);
  Cxy += dx * (y - MeanY);
}

PcrJudgement PcrTrack::Take(uint64_t bytePosition, uint64_t pcr, bool discontinuity) {
  PcrJudgement judgement;
  const uint64_t step = Have ? PcrStep(LastPcr, pcr) : 0;
  const bool first = !Have;
  Have = true;
  LastPcr = pcr;
  if (first || discontinuity || step > static_cast<uint64_t>(kMaxPcrStep)) {
    judgement.Discontinuity = !first && !discontinuity;
    Restart(bytePosition);
    Add(0, 0);
    return judgement;
  }
  Ticks += static_cast<double>(step);
  const double x = static_cast<double>(bytePosition - OriginBytes);
  if (Points >= 2 && Cxx > 0) {
    const double expected = MeanY + Cxy / Cxx * (x - MeanX);
    judgement.Inaccurate = fabs(Ticks - expected) > kPcrTolerance;
  }
  // A PCR found off the line does not bend it.
  if (!judgement.Inaccurate) Add(x, Ticks);
  return judgement;
}
