/*
 * Holds a run's samples and events in bounded memory. A sample enters as a bucket of one and is
 * merged into the newest bucket until that holds Width samples; when all buckets are taken,
 * neighbours are joined and Width doubles, so old and new buckets cover equally many samples.
 * Points turns the buckets back into samples to draw. The event history simply drops its oldest
 * entry, while its counters go on.
 */
#include "tools/probe/record/sample_history.h"

#include <algorithm>

namespace {

// The worse of two lock states: no signal, no lock, locked, unknown.
LockState Worse(LockState a, LockState b) {
  // The higher enumerator wins, so the result hangs on the order in which LockState declares its
  // values.
  return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

template <typename T>
void Widen(bool have, T value, T* low, T* high) {
  // A sample without the figure leaves the range as it is; its value is no reading and must not
  // become a low or a high.
  if (!have) return;
  *low = std::min(*low, value);
  *high = std::max(*high, value);
}

// The lows and highs of two samples' signal figures.
void MergeSignal(const SignalFigures& from, SignalFigures* low, SignalFigures* high) {
  if (from.HaveSignal && !low->HaveSignal) {
    *low = from;
    high->HaveSignal = true;
    high->StrengthPercent = from.StrengthPercent;
    high->QualityPercent = from.QualityPercent;
  }
  Widen(from.HaveSignal, from.StrengthPercent, &low->StrengthPercent, &high->StrengthPercent);
  Widen(from.HaveSignal, from.QualityPercent, &low->QualityPercent, &high->QualityPercent);
  if (from.HaveRf && !low->HaveRf) {
    low->HaveRf = high->HaveRf = true;
    low->RfDbm = high->RfDbm = from.RfDbm;
  }
  Widen(from.HaveRf, from.RfDbm, &low->RfDbm, &high->RfDbm);
  if (from.HaveSnrBer && !low->HaveSnrBer) {
    low->HaveSnrBer = high->HaveSnrBer = true;
    low->SnrDb = high->SnrDb = from.SnrDb;
    low->Ber = high->Ber = from.Ber;
  }
  Widen(from.HaveSnrBer, from.SnrDb, &low->SnrDb, &high->SnrDb);
  Widen(from.HaveSnrBer, from.Ber, &low->Ber, &high->Ber);
  // Both ends get the same state, so a lost lock shows at whichever end of the bucket is drawn.
  low->Lock = high->Lock = Worse(Worse(low->Lock, high->Lock), from.Lock);
}

}  // namespace

// from comes after into in time.
void SampleHistory::Merge(const Bucket& from, Bucket* into) {
  // Both ends of from are folded in, since from may itself be a range; for a single sample they
  // are equal.
  MergeSignal(from.Low.Signal, &into->Low.Signal, &into->High.Signal);
  MergeSignal(from.High.Signal, &into->Low.Signal, &into->High.Signal);
  into->Low.Bytes = std::min(into->Low.Bytes, from.Low.Bytes);
  into->High.Bytes = std::max(into->High.Bytes, from.High.Bytes);
  into->Low.BitsPerSecond = std::min(into->Low.BitsPerSecond, from.Low.BitsPerSecond);
  into->High.BitsPerSecond = std::max(into->High.BitsPerSecond, from.High.BitsPerSecond);
  // Low keeps its own time and High takes that of from, so the bucket spans its first to its last
  // moment. This holds only when from is the later one.
  into->High.ElapsedSeconds = from.High.ElapsedSeconds;
  into->Samples += from.Samples;
}

void SampleHistory::Add(const StatusSample& sample) {
  // Its whole room at once: no copy of the buckets as they grow.
  if (Kept.capacity() < kBuckets) Kept.reserve(kBuckets);
  ++Count;
  LastSample = sample;
  Bucket one;
  one.Low = one.High = sample;
  one.Samples = 1;
  if (!Kept.empty() && Kept.back().Samples < Width) {
    Merge(one, &Kept.back());
    return;
  }
  // With Width 1, sample 2049 finds 2048 full buckets: they become 1024 of two samples each, Width
  // becomes 2, and the new sample opens bucket 1025.
  if (Kept.size() == kBuckets) {
    // Full: every two neighbours become one.
    for (size_t i = 0; i < kBuckets / 2; ++i) {
      // Joining in place works because slot i is written only after slots 2i and 2i+1 have been
      // read.
      Bucket merged = Kept[2 * i];
      Merge(Kept[2 * i + 1], &merged);
      Kept[i] = merged;
    }
    Kept.resize(kBuckets / 2);
    Width *= 2;
    if (Kept.back().Samples < Width) {
      Merge(one, &Kept.back());
      return;
    }
  }
  Kept.push_back(one);
}

std::vector<StatusSample> SampleHistory::Points() const {
  std::vector<StatusSample> points;
  points.reserve(2 * Kept.size());
  for (const Bucket& bucket : Kept) {
    points.push_back(bucket.Low);
    if (bucket.Samples > 1) points.push_back(bucket.High);
  }
  return points;
}

void EventHistory::Add(const CaptureEvent& event) {
  ++Total;
  const size_t kind = static_cast<size_t>(event.Kind);
  // A kind beyond the array is left out of the counts by kind, but still counts in Total and is
  // kept.
  if (kind < sizeof Kinds / sizeof Kinds[0]) ++Kinds[kind];
  const size_t finding = static_cast<size_t>(event.Finding);
  if (event.Kind == EventKind::StreamFault && finding < sizeof Findings / sizeof Findings[0]) {
    ++Findings[finding];
  }
  if (Kept.size() == kKept) Kept.pop_front();
  Kept.push_back(event);
}
