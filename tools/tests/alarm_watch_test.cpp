/*
 * Checks the alarms in three separate stages: a watch that turns conditions sampled over time into
 * raises and clears, the function that derives those conditions from a status sample, and the log
 * that keeps the changes. The watch is fed made-up conditions and the log made-up changes, so each
 * stage is tested without the others. All times are plain numbers passed in, so no test waits on a
 * clock.
 */
#include "tools/probe/run/alarm_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The no_lock alarm's life under a sequence of samples a second apart, as
// "r@T" for a raise and "c@T/F" for a clear after F seconds.
std::string Life(const AlarmSettings& settings, const std::string& conditions) {
  AlarmWatch watch(settings);
  std::string life;
  for (size_t i = 0; i < conditions.size(); ++i) {
    // Only no_lock can hold here, so a change reported for another alarm is an error of the watch.
    bool holds[kAlarmCount] = {};
    holds[static_cast<size_t>(Alarm::NoLock)] = conditions[i] == 'x';
    // Samples are numbered from 1, so the character at index 0 is the sample at 1 s.
    for (const AlarmChange& change : watch.Update(static_cast<double>(i + 1), holds)) {
      EXPECT_EQ(change.Which, Alarm::NoLock);
      char text[32];
      if (change.Raise()) {
        snprintf(text, sizeof text, "r@%g ", change.Seconds);
      } else {
        snprintf(text, sizeof text, "c@%g/%g ", change.Seconds, change.RaisedFor);
      }
      life += text;
    }
  }
  return life;
}

struct LifeCase {
  const char* Name;
  double Raise;
  double Clear;
  const char* Conditions;  // a sample a second from 1 s: x the condition holds, . it does not
  const char* Expected;
};

class AlarmLives : public ::testing::TestWithParam<LifeCase> {};

// The expected text also fixes the number and order of changes, since a surplus raise or clear
// would lengthen it.
TEST_P(AlarmLives, RaiseAfterHoldingClearAfterAbsence) {
  AlarmSettings settings;
  settings.RaiseAfter = GetParam().Raise;
  settings.ClearAfter = GetParam().Clear;
  EXPECT_EQ(Life(settings, GetParam().Conditions), GetParam().Expected);
}

// In the first case the condition holds from 3 to 5 s and is first absent at 6 s; ten seconds
// later, at 16 s, it clears after 16 - 3 = 13 s raised. In the third, the gap at 3 s restarts the
// raise delay, so the raise comes at 4 + 2 = 6 s. In the fourth, the longest run spans 6 to 8 s,
// short of the three seconds needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmLives,
    ::testing::Values(
        LifeCase{"RaisedAtOnceClearedAfterTen", 0, 10, "..xxx...........", "r@3 c@16/13 "},
        // A return of the condition before the clear time starts the wait again.
        LifeCase{"ReturnBeforeClearKeepsItRaised", 0, 3, "x..x....", "r@1 c@8/7 "},
        LifeCase{"RaiseWaitsForTheConditionToHold", 2, 0, "xx.xxx.", "r@6 c@7/1 "},
        LifeCase{"AShortBlipNeverRaises", 3, 0, "x.xx.xxx..", ""},
        LifeCase{"ClearZeroClearsAtTheFirstAbsence", 0, 0, "x.x", "r@1 c@2/1 r@3 "},
        LifeCase{"NeverHeldNeverRaised", 0, 10, "........", ""}),
    [](const ::testing::TestParamInfo<LifeCase>& info) { return info.param.Name; });

StatusSample Sample(uint64_t bytes, double mbps, LockState lock, bool haveSnr, double snr) {
  StatusSample sample;
  sample.ElapsedSeconds = 2;
  sample.Bytes = bytes;
  sample.BitsPerSecond = mbps * 1e6;
  sample.Signal.Lock = lock;
  sample.Signal.HaveSnrBer = haveSnr;
  sample.Signal.SnrDb = snr;
  return sample;
}

// The earlier sample has 1000 bytes, so the second row, still at 1000, is the one without new
// data. Its rate of 0 is below 30 and its SNR of 2 below 9. The third row exceeds 45 and has no
// SNR to judge, so snr stays clear.
TEST(AlarmConditions, EachFromItsOwnFigure) {
  AlarmSettings settings;
  settings.BitrateMinMbps = 30;
  settings.BitrateMaxMbps = 45;
  settings.HaveSnrMin = true;
  settings.SnrMinDb = 9;
  StatusSample last = Sample(1000, 0, LockState::Locked, false, 0);
  struct Row {
    StatusSample Now;
    bool P1;
    const char* Expected;  // no_lock no_data p1 p2 low high snr
  };
  const Row rows[] = {
      {Sample(5000, 38, LockState::Locked, true, 12), false, "......."},
      {Sample(1000, 0, LockState::NoLock, true, 2), true, "xxx.x.x"},
      {Sample(5000, 50, LockState::NoSignal, false, 0), false, "x....x."},
      // A tuner that does not say whether it is locked, nor its SNR.
      {Sample(5000, 38, LockState::Unknown, false, 0), false, "......."},
  };
  for (const Row& row : rows) {
    AlarmInputs inputs;
    inputs.Sample = &row.Now;
    inputs.Last = &last;
    inputs.Tr101290P1 = row.P1;
    bool holds[kAlarmCount];
    AlarmConditions(settings, inputs, holds);
    std::string got;
    // The letters follow the index order of the alarms, so reordering them means rewriting the
    // expected strings.
    for (const bool held : holds) got += held ? 'x' : '.';
    EXPECT_EQ(got, row.Expected);
  }
}

TEST(AlarmConditions, BitrateAndSnrOnlyWhenAskedFor) {
  const AlarmSettings settings;
  const StatusSample last;
  // A rate near zero and an SNR of -20 dB would trip any sensible minimum, so only unset limits
  // can keep these alarms quiet.
  const StatusSample now = Sample(5000, 0.001, LockState::Locked, true, -20);
  AlarmInputs inputs;
  inputs.Sample = &now;
  inputs.Last = &last;
  bool holds[kAlarmCount];
  AlarmConditions(settings, inputs, holds);
  EXPECT_FALSE(holds[static_cast<size_t>(Alarm::BitrateLow)]);
  EXPECT_FALSE(holds[static_cast<size_t>(Alarm::BitrateHigh)]);
  EXPECT_FALSE(holds[static_cast<size_t>(Alarm::SnrLow)]);
}

// Each round raises at 2i and clears at 2i + 1; -1 in the last field marks a raise. Five rounds
// more than the log keeps show that the list is capped while the count is not.
TEST(AlarmLog, KeepsTheLastRaisesAndClosesTheOpenOne) {
  AlarmLog log;
  for (size_t i = 0; i < kKeptAlarms + 5; ++i) {
    log.Note({Alarm::NoData, static_cast<double>(2 * i), -1});
    log.Note({Alarm::NoData, static_cast<double>(2 * i + 1), 1});
  }
  log.Note({Alarm::NoLock, 5000, -1});
  EXPECT_EQ(log.Last.size(), kKeptAlarms);
  EXPECT_EQ(log.RaisedCount[static_cast<size_t>(Alarm::NoData)], kKeptAlarms + 5);
  EXPECT_TRUE(log.Raised[static_cast<size_t>(Alarm::NoLock)]);
  EXPECT_FALSE(log.Raised[static_cast<size_t>(Alarm::NoData)]);
  // The entry before the open one is the last round, i = kKeptAlarms + 4, which was cleared at 2i
  // + 1.
  EXPECT_DOUBLE_EQ(log.Last[log.Last.size() - 2].ClearedAt, 2.0 * (kKeptAlarms + 4) + 1);
  // A negative clearing time marks an alarm that is still raised.
  EXPECT_LT(log.Last.back().ClearedAt, 0);
}

}  // namespace
