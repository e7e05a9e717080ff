// What a long run keeps of its samples and events: bounded, and still
// showing every drop, peak and loss of the lock.
#include "tools/probe/record/sample_history.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Bytes follows the time alone, at 1000 a second, so a bitrate of 0 does not hold it back.
// HaveSignal is set because the strength and the lock are given; SNR and BER stay at their
// defaults.
StatusSample Sample(double seconds, double bitrate, int32_t strength, LockState lock) {
  StatusSample sample;
  sample.ElapsedSeconds = seconds;
  sample.Bytes = static_cast<uint64_t>(seconds * 1000);
  sample.BitsPerSecond = bitrate;
  sample.Signal.HaveSignal = true;
  sample.Signal.StrengthPercent = strength;
  sample.Signal.Lock = lock;
  return sample;
}

// The parameter is the number of samples fed, and it must be at least 2: one odd sample and one
// ordinary one, or the checks for both kinds cannot hold together.
class SampleHistoryBound : public ::testing::TestWithParam<uint64_t> {};

// One odd second among many: a bitrate of 0, a strength of 99, no lock.
TEST_P(SampleHistoryBound, KeepsEveryExtremeInABoundedNumberOfPoints) {
  const uint64_t count = GetParam();
  // Rounded down: 0 for 2 samples, 2 for 7, 201600 for a week's 604800. With 2 samples the odd one
  // is also the first point.
  const uint64_t odd = count / 3;
  SampleHistory history;
  for (uint64_t i = 0; i < count; ++i) {
    const bool isOdd = i == odd;
    history.Add(Sample(1.0 + i, isOdd ? 0 : 5e6, isOdd ? 99 : 70,
                       isOdd ? LockState::NoLock : LockState::Locked));
  }
  EXPECT_EQ(history.Samples(), count);
  EXPECT_LE(history.Buckets(), SampleHistory::kBuckets);
  const std::vector<StatusSample> points = history.Points();
  ASSERT_FALSE(points.empty());
  EXPECT_LE(points.size(), 2 * SampleHistory::kBuckets);
  // Up to kBuckets samples nothing needs merging, so each must come back as its own point.
  if (count <= SampleHistory::kBuckets) {
    EXPECT_EQ(points.size(), count);
  }
  EXPECT_EQ(points.front().ElapsedSeconds, 1.0);
  EXPECT_EQ(points.back().ElapsedSeconds, static_cast<double>(count));
  EXPECT_EQ(history.Last().ElapsedSeconds, static_cast<double>(count));
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                             [](const StatusSample& a, const StatusSample& b) {
                               return a.ElapsedSeconds < b.ElapsedSeconds;
                             }));
  const auto has = [&points](auto test) { return std::any_of(points.begin(), points.end(), test); };
  // Exact comparisons on purpose: a mean of 0 and 5e6 would match neither this check nor the next.
  EXPECT_TRUE(has([](const StatusSample& p) { return p.BitsPerSecond == 0; }));
  EXPECT_TRUE(has([](const StatusSample& p) { return p.BitsPerSecond == 5e6; }));
  EXPECT_TRUE(has([](const StatusSample& p) { return p.Signal.StrengthPercent == 99; }));
  EXPECT_TRUE(has([](const StatusSample& p) { return p.Signal.Lock == LockState::NoLock; }));
  EXPECT_TRUE(has([](const StatusSample& p) { return p.Signal.Lock == LockState::Locked; }));
}

// A few samples; exactly full; one past full; a week of seconds.
INSTANTIATE_TEST_SUITE_P(Counts, SampleHistoryBound,
                         ::testing::Values(2, 7, SampleHistory::kBuckets,
                                           SampleHistory::kBuckets + 1, 7 * 24 * 3600));

TEST(SampleHistory, FiguresMissingFromSomeSamplesAreNotTakenAsZero) {
  SampleHistory history;
  for (int i = 0; i < 3 * static_cast<int>(SampleHistory::kBuckets); ++i) {
    StatusSample sample = Sample(i, 1e6, 50, LockState::Locked);
    sample.Signal.HaveSnrBer = i % 2 == 0;
    sample.Signal.SnrDb = 12.5;
    // This must come after the SNR lines, as it wipes them too. In every six samples, 0 and 3 have
    // no figures, 1 and 5 lack only the SNR flag, and 2 and 4 have both.
    if (i % 3 == 0) sample.Signal = SignalFigures{};  // a line without figures
    history.Add(sample);
  }
  for (const StatusSample& point : history.Points()) {
    EXPECT_EQ(point.Signal.StrengthPercent, 50);
    EXPECT_EQ(point.Signal.SnrDb, 12.5);
  }
}

TEST(EventHistory, KeepsTheLastEventsAndCountsAll) {
  EventHistory events;
  const uint64_t total = EventHistory::kKept + 250;
  for (uint64_t i = 0; i < total; ++i) {
    CaptureEvent event;
    event.Seconds = static_cast<double>(i);
    event.Kind = i % 2 == 0 ? EventKind::StreamFault : EventKind::DataGap;
    // Set on the data gaps as well, so OfFinding must look at the kind too: the total / 2 expected
    // below counts the stream faults alone.
    event.Finding = StreamFinding::Continuity;
    events.Add(event);
  }
  EXPECT_EQ(events.Count(), total);
  ASSERT_EQ(events.Last().size(), EventHistory::kKept);
  // Events are numbered from 0, so with 250 more than kKept the oldest one still held is number
  // 250.
  EXPECT_EQ(events.Last().front().Seconds, 250.0);
  EXPECT_EQ(events.Last().back().Seconds, static_cast<double>(total - 1));
  EXPECT_EQ(events.OfKind(EventKind::DataGap), total / 2);
  EXPECT_EQ(events.OfFinding(StreamFinding::Continuity), total / 2);
  EXPECT_EQ(events.OfFinding(StreamFinding::PacketsLost), 0u);
}

}  // namespace
