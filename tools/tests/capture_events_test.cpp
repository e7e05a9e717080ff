// What the probe tells of a capture in time, worked out from given moments:
// data gaps, lock losses, the folded event log, and wall-clock time.
#include "tools/probe/helper/capture_events.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/probe/helper/wall_clock.h"

namespace {

struct GapCase {
  const char* Name;
  std::vector<double> Blocks;  // arrival times
  double End;
  std::vector<double> Starts;  // of the gaps found
  double Longest;
};

class DataGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(DataGaps, AreThePausesLongerThanHalfASecond) {
  const GapCase& c = GetParam();
  GapTracker tracker;
  std::vector<double> starts;
  DataGap gap;
  for (double at : c.Blocks) {
    if (tracker.Block(at, &gap)) {
      starts.push_back(gap.Start);
      EXPECT_DOUBLE_EQ(gap.Start + gap.Length, at);
    }
  }
  if (tracker.Finish(c.End, &gap)) starts.push_back(gap.Start);
  EXPECT_EQ(starts, c.Starts);
  EXPECT_EQ(tracker.Count(), c.Starts.size());
  EXPECT_DOUBLE_EQ(tracker.Longest(), c.Longest);
  ASSERT_EQ(tracker.First().size(), c.Starts.size());
  EXPECT_FALSE(tracker.Block(c.End + 10, &gap)) << "nothing after the end";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataGaps,
    ::testing::Values(GapCase{"Steady", {0.01, 0.02, 0.5, 0.99, 1.4}, 1.8, {}, 0},
                      // Exactly half a second is no gap yet.
                      GapCase{"HalfASecond", {0.25, 0.75, 1.25}, 1.75, {}, 0},
                      GapCase{"Stall", {0.01, 0.3, 0.7, 0.99, 2.0, 2.01}, 2.3, {0.99}, 1.01},
                      GapCase{"LateFirstBlock", {0.75, 0.8}, 1.0, {0}, 0.75},
                      GapCase{"PauseAtTheEnd", {0.1, 0.2}, 3.2, {0.2}, 3.0},
                      GapCase{"Two", {0.1, 1.1, 1.2, 3.2}, 3.3, {0.1, 1.2}, 2.0},
                      GapCase{"NothingAtAll", {}, 2.0, {0}, 2.0}),
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.Name); });

TEST(DataGaps, TheCountGoesOnWhenTheListIsFull) {
  GapTracker tracker;
  DataGap gap;
  const uint32_t blocks = kKeptGaps + 5;
  for (uint32_t i = 1; i <= blocks; ++i) tracker.Block(i * 1.0, &gap);
  EXPECT_EQ(tracker.Count(), blocks);
  EXPECT_EQ(tracker.First().size(), kKeptGaps);
  EXPECT_DOUBLE_EQ(tracker.SinceData(blocks + 0.25), 0.25);
}

struct LockStep {
  double Seconds;
  LockState State;
  LockChange Change;
};

TEST(LockLosses, CountTheChangesFromLockedAndTheTimeWithout) {
  LockTracker tracker;
  tracker.Start(LockState::Locked);
  const LockStep steps[] = {
      {1, LockState::Locked, LockChange::None},      {2, LockState::NoLock, LockChange::Lost},
      {3, LockState::NoLock, LockChange::None},      {4, LockState::Locked, LockChange::Regained},
      {5, LockState::NoSignal, LockChange::Lost},    {6, LockState::Unknown, LockChange::None},
      {7, LockState::NoLock, LockChange::None},      {8, LockState::Locked, LockChange::Regained},
  };
  for (const LockStep& step : steps) {
    EXPECT_EQ(tracker.Sample(step.Seconds, step.State), step.Change) << step.Seconds;
  }
  EXPECT_EQ(tracker.Losses(), 2u);
  EXPECT_DOUBLE_EQ(tracker.UnlockedSeconds(), 2 + 3);
  EXPECT_EQ(tracker.LossTimes(), (std::vector<double>{2, 5}));
}

TEST(LockLosses, ALockThatComesLateIsNoLossButTimeWithout) {
  LockTracker tracker;
  tracker.Start(LockState::NoLock);
  EXPECT_EQ(tracker.Sample(1, LockState::NoLock), LockChange::None);
  EXPECT_EQ(tracker.Sample(2, LockState::Locked), LockChange::Regained);
  EXPECT_EQ(tracker.Losses(), 0u);
  EXPECT_DOUBLE_EQ(tracker.UnlockedSeconds(), 2);
  // A lock lost until the last sample counts up to it.
  EXPECT_EQ(tracker.Sample(3, LockState::NoSignal), LockChange::Lost);
  EXPECT_EQ(tracker.Sample(4.5, LockState::NoSignal), LockChange::None);
  EXPECT_DOUBLE_EQ(tracker.UnlockedSeconds(), 3.5);
}

TEST(LockLosses, WithoutALockWordNothingIsKnown) {
  LockTracker tracker;
  tracker.Start(LockState::Unknown);
  EXPECT_EQ(tracker.Sample(1, LockState::NoLock), LockChange::None) << "not known to be locked";
  EXPECT_EQ(tracker.Sample(2, LockState::Locked), LockChange::Regained);
  EXPECT_EQ(tracker.Losses(), 0u);
  EXPECT_DOUBLE_EQ(tracker.UnlockedSeconds(), 1);
}

// The status gives no lock word at the start: the first lock state it
// gives is no change, whatever it is; only a lock seen and then lost is a
// loss.
TEST(LockLosses, TheFirstStateKnownIsNoChange) {
  const struct {
    const char* Name;
    std::vector<LockStep> Steps;
    uint64_t Losses;
    double Unlocked;
  } kCases[] = {
      {"no lock first",
       {{1, LockState::Unknown, LockChange::None},
        {2, LockState::NoLock, LockChange::None},
        {3, LockState::NoSignal, LockChange::None}},
       0,
       1},
      {"locked first, then lost",
       {{1, LockState::Unknown, LockChange::None},
        {2, LockState::Locked, LockChange::None},
        {3, LockState::NoLock, LockChange::Lost},
        {4, LockState::Locked, LockChange::Regained}},
       1,
       1},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.Name);
    LockTracker tracker;
    tracker.Start(LockState::Unknown);
    for (const LockStep& step : row.Steps) {
      EXPECT_EQ(tracker.Sample(step.Seconds, step.State), step.Change) << step.Seconds;
    }
    EXPECT_EQ(tracker.Losses(), row.Losses);
    EXPECT_DOUBLE_EQ(tracker.UnlockedSeconds(), row.Unlocked);
  }
}

CaptureEvent Event(double seconds, EventKind kind, int32_t pid, uint64_t count = 1,
                   double length = 0) {
  CaptureEvent event;
  event.Seconds = seconds;
  event.Kind = kind;
  event.Pid = pid;
  event.Count = count;
  event.Length = length;
  return event;
}

CaptureEvent Event(double seconds, StreamFinding finding, int32_t pid, uint64_t count = 1) {
  return StreamEvent(seconds, finding, pid, count);
}

TEST(EventLog, FoldsOneKindOfOneSecondIntoOneLineOnceTheSecondIsOver) {
  EventFolder folder;
  folder.Add(Event(0.50, StreamFinding::Continuity, 0x101));
  folder.Add(Event(0.10, StreamFinding::PacketsLost, kNoPid, 3));
  folder.Add(Event(0.70, StreamFinding::Continuity, 0x101));
  folder.Add(Event(0.80, StreamFinding::PacketsLost, kNoPid, 2));
  folder.Add(Event(0.90, StreamFinding::Continuity, 0x100));
  folder.Add(Event(1.20, StreamFinding::Continuity, 0x100));
  folder.Add(Event(0.30, EventKind::DataGap, kNoPid, 1, 0.7));
  folder.Add(Event(0.95, EventKind::DataGap, kNoPid, 1, 1.5));
  EXPECT_TRUE(folder.Take(0.99, false).empty()) << "second 0 is not over";
  const std::vector<CaptureEvent> first = folder.Take(1.0, false);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].Finding, StreamFinding::PacketsLost);
  EXPECT_EQ(first[0].Count, 5u) << "the packets, summed";
  EXPECT_DOUBLE_EQ(first[0].Seconds, 0.10);
  EXPECT_EQ(first[1].Kind, EventKind::DataGap);
  EXPECT_EQ(first[1].Count, 2u);
  EXPECT_DOUBLE_EQ(first[1].Length, 1.5) << "the longest";
  EXPECT_EQ(first[2].Kind, EventKind::StreamFault);
  EXPECT_EQ(first[2].Finding, StreamFinding::Continuity);
  EXPECT_EQ(first[2].Pid, kSeveralPids);
  EXPECT_EQ(first[2].Count, 3u);
  EXPECT_DOUBLE_EQ(first[2].Seconds, 0.50);
  EXPECT_TRUE(folder.Take(1.9, false).empty());
  const std::vector<CaptureEvent> rest = folder.Take(1.9, true);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].Pid, 0x100);
  EXPECT_TRUE(folder.Take(5, true).empty());
}

// The stream's faults fold by their finding: a sync byte error and a
// duplicate of one second are two lines, each counted once.
TEST(EventLog, EachFindingOfTheStreamIsALineOfItsOwn) {
  EventFolder folder;
  folder.Add(Event(0.2, StreamFinding::SyncByteError, 0x101));
  folder.Add(Event(0.4, StreamFinding::Duplicate, 0x101));
  folder.Add(Event(0.6, StreamFinding::SyncByteError, 0x101));
  const std::vector<CaptureEvent> lines = folder.Take(1, false);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_STREQ(EventName(lines[0]), "sync byte error");
  EXPECT_EQ(lines[0].Count, 2u);
  EXPECT_STREQ(EventName(lines[1]), "duplicate packet");
  EXPECT_EQ(lines[1].Count, 1u);
}

// A capture's timeline driven by given moments: 'b' a block arrives, 'l'
// the probe adds a loss of the lock seen then, 'r' its return, 't' the
// probe takes the events ready, 'f' the capture ends and every event is
// taken. Each event taken as "<taken at> <name> <its time>", with the
// length of a gap that ended.
std::vector<std::string> Timeline(const std::vector<std::pair<double, char>>& steps) {
  CaptureTimeline timeline;
  std::vector<std::string> told;
  for (const auto& [at, what] : steps) {
    std::vector<CaptureEvent> taken;
    if (what == 'b') timeline.Block(at);
    if (what == 'l' || what == 'r') {
      timeline.Add(Event(at, what == 'l' ? EventKind::LockLost : EventKind::LockRegained, kNoPid));
    }
    if (what == 'f') timeline.Finish(at);
    if (what == 't' || what == 'f') taken = timeline.Take(at, what == 'f');
    for (const CaptureEvent& event : taken) {
      char line[80];
      snprintf(line, sizeof line, "%.2f %s %.2f", at, EventName(event), event.Seconds);
      std::string text = line;
      if (event.Kind == EventKind::DataGap) {
        snprintf(line, sizeof line, " of %.2f", event.Length);
        text += line;
      }
      told.push_back(text);
    }
  }
  return told;
}

struct TimelineCase {
  const char* Name;
  std::vector<std::pair<double, char>> Steps;
  std::vector<std::string> Told;
};

class GapsInTheLog : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(GapsInTheLog, AreToldAsTheyBeginAndEndInOrderOfTime) {
  EXPECT_EQ(Timeline(GetParam().Steps), GetParam().Told);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GapsInTheLog,
    ::testing::Values(
        // Said once the pause has outlasted half a second, not before.
        TimelineCase{"ToldAsItBeginsAndAgainWhenItEnds",
                     {{0.2, 'b'}, {0.6, 'b'}, {0.97, 'b'}, {1.3, 't'}, {1.5, 't'}, {1.9, 't'},
                      {4.01, 'b'}, {4.5, 'b'}, {4.5, 't'}, {4.9, 'b'}, {5.0, 't'}, {5.3, 'b'},
                      {5.5, 'f'}},
                     {"1.50 no data 0.97", "5.00 data gap 4.01 of 3.04"}},
        // The lock, lost just after the data stopped, comes after the gap's
        // start, and its return before the gap's end.
        TimelineCase{"ALockLostInTheGapComesAfterItsStart",
                     {{0.4, 'b'}, {0.8, 'b'}, {1.2, 'b'}, {1.6, 'b'}, {1.97, 'b'}, {2.01, 'l'},
                      {2.1, 't'}, {2.4, 't'}, {2.5, 't'}, {3.0, 't'}, {4.01, 'r'}, {5.01, 'b'},
                      {5.5, 'b'}, {5.9, 'b'}, {6.0, 'f'}},
                     {"2.50 no data 1.97", "3.00 lock lost 2.01", "6.00 locked 4.01",
                      "6.00 data gap 5.01 of 3.04"}},
        // Its second is over, but the pause before it may still become a
        // gap: the event waits until it has.
        TimelineCase{"AnEventWaitsWhileThePauseBeforeItIsUndecided",
                     {{0.4, 'b'}, {0.8, 'b'}, {1.2, 'b'}, {1.6, 'b'}, {2.0, 'b'}, {2.4, 'b'},
                      {2.6, 'b'}, {2.8, 'l'}, {3.0, 't'}, {3.2, 't'}, {4.0, 'b'}, {4.1, 'f'}},
                     {"3.20 no data 2.60", "3.20 lock lost 2.80", "4.10 data gap 4.00 of 1.40"}},
        TimelineCase{"OrUntilThePauseEndsShort",
                     {{0.4, 'b'}, {0.8, 'b'}, {1.2, 'b'}, {1.6, 'b'}, {2.0, 'b'}, {2.4, 'b'},
                      {2.6, 'b'}, {2.8, 'l'}, {3.0, 't'}, {3.05, 'b'}, {3.1, 't'}, {3.2, 'f'}},
                     {"3.10 lock lost 2.80"}},
        // Not asked meanwhile: the block that ends it tells both.
        TimelineCase{"UnaskedItIsToldWhenTheDataReturns",
                     {{0.1, 'b'}, {1.8, 'b'}, {2.0, 'f'}},
                     {"2.00 no data 0.10", "2.00 data gap 1.80 of 1.70"}},
        TimelineCase{"APauseAtTheEnd",
                     {{0.1, 'b'}, {0.2, 'b'}, {3.2, 'f'}},
                     {"3.20 no data 0.20", "3.20 data gap 3.20 of 3.00"}},
        TimelineCase{"NothingAtAll", {{0.4, 't'}, {0.6, 't'}, {1.0, 't'}, {1.2, 'f'}},
                     {"1.00 no data 0.00", "1.20 data gap 1.20 of 1.20"}}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) {
      return std::string(info.param.Name);
    });

TEST(WallClock, IsoTimeCarriesMillisecondsAndTheOffset) {
  struct tm local = {};
  local.tm_year = 125;
  local.tm_mon = 2;
  local.tm_mday = 7;
  local.tm_hour = 14;
  local.tm_min = 3;
  local.tm_sec = 7;
  EXPECT_EQ(FormatIsoTime(local, 250, 3600), "2025-03-07T14:03:07.250+01:00");
  EXPECT_EQ(FormatIsoTime(local, 5, 0), "2025-03-07T14:03:07.005+00:00");
  EXPECT_EQ(FormatIsoTime(local, 999, -(4 * 3600 + 30 * 60)), "2025-03-07T14:03:07.999-04:30");
}

// The system's zone, daylight saving included (a zone given by its rule, so
// that no zone database is needed).
TEST(WallClock, LocalTimeOfAMoment) {
  const char* old = getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(IsoTime(0), "1970-01-01T01:00:00.000+01:00");
  EXPECT_EQ(IsoTime(-1), "1970-01-01T00:59:59.999+01:00");
  EXPECT_EQ(IsoTime(1720000000123LL), "2024-07-03T11:46:40.123+02:00");
  EXPECT_EQ(ClockTime(1720000000123LL), "11:46:40");
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
