// What a run keeps of its status samples and its event log: bounded, so that
// a run of weeks keeps its memory flat. The samples behind the plot are a
// fixed number of buckets, each keeping the lowest and the highest of every
// figure (a short drop still shows); the log keeps its last events and the
// counts of all.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <vector>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/helper/status_figures.h"

// One status poll of the capture (once a second).
struct StatusSample {
  double ElapsedSeconds = 0;
  uint64_t Bytes = 0;
  double BitsPerSecond = 0;  // over the interval since the previous sample
  SignalFigures Signal;
};

class SampleHistory {
 public:
  // Up to this many buckets; when they are full, neighbours are merged and
  // each bucket holds twice as many samples from then on.
  static constexpr size_t kBuckets = 2048;

  void Add(const StatusSample& sample);
  bool Empty() const { return Count == 0; }
  uint64_t Samples() const { return Count; }
  // The last sample as it was taken.
  const StatusSample& Last() const { return LastSample; }
  // The points to draw, in order of time: a bucket of one sample is that
  // sample; a bucket of more gives its lows at its first moment and its
  // highs at its last, each with the worst lock state it saw.
  std::vector<StatusSample> Points() const;
  size_t Buckets() const { return Kept.size(); }

 private:
  struct Bucket {
    StatusSample Low;
    StatusSample High;
    uint64_t Samples = 0;
  };
  static void Merge(const Bucket& from, Bucket* into);

  std::vector<Bucket> Kept;
  uint64_t Width = 1;  // samples a bucket takes
  uint64_t Count = 0;
  StatusSample LastSample;
};

// The event log kept for the summary, the JSON and the plot.
class EventHistory {
 public:
  static constexpr size_t kKept = 1000;

  void Add(const CaptureEvent& event);
  // The last kKept events, in order.
  const std::deque<CaptureEvent>& Last() const { return Kept; }
  uint64_t Count() const { return Total; }
  // Lines of the log of each kind (EventKind), and of each stream fault
  // (StreamFinding) among the StreamFault ones.
  uint64_t OfKind(EventKind kind) const { return Kinds[static_cast<size_t>(kind)]; }
  uint64_t OfFinding(StreamFinding finding) const {
    return Findings[static_cast<size_t>(finding)];
  }

 private:
  std::deque<CaptureEvent> Kept;
  uint64_t Total = 0;
  uint64_t Kinds[static_cast<size_t>(EventKind::Retune) + 1] = {};
  uint64_t Findings[static_cast<size_t>(StreamFinding::Continuity) + 1] = {};
};
