// When the probe re-tunes: two watchdogs timed apart, pauses that double
// after each failure up to a limit, and giving up.
#include "tools/probe/run/retune_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

RetuneSettings After(double seconds, double maxWait = 60, int32_t giveUp = 0) {
  RetuneSettings settings;
  settings.After = seconds;
  settings.MaxWait = maxWait;
  settings.GiveUpAfter = giveUp;
  return settings;
}

struct WatchdogCase {
  const char* Name;
  std::vector<LockState> Samples;  // one a second, from 1 s
  double LastData;                 // the last block
  double Now;
  bool Due;
  RetuneCause Cause;
};

class Watchdogs : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(Watchdogs, RunOutApart) {
  const WatchdogCase& c = GetParam();
  RetunePolicy policy(After(2));
  for (size_t i = 0; i < c.Samples.size(); ++i) policy.Sample(1.0 + i, c.Samples[i]);
  RetuneCause cause = RetuneCause::NoLock;
  EXPECT_EQ(policy.Due(c.Now, c.LastData, &cause), c.Due) << c.Name;
  if (c.Due) {
    EXPECT_EQ(cause, c.Cause) << c.Name;
  }
}

const LockState L = LockState::Locked;
const LockState N = LockState::NoLock;
const LockState S = LockState::NoSignal;
const LockState U = LockState::Unknown;

INSTANTIATE_TEST_SUITE_P(
    Policy, Watchdogs,
    ::testing::Values(
        WatchdogCase{"data flowing, locked", {L, L, L, L}, 3.9, 4.0, false, RetuneCause::NoData},
        WatchdogCase{"locked, no data for the seconds", {L, L, L, L}, 2.0, 4.0, true,
                     RetuneCause::NoData},
        WatchdogCase{"locked, no data not yet long enough", {L, L, L}, 2.0, 3.9, false,
                     RetuneCause::NoData},
        WatchdogCase{"no lock for the seconds, data still coming", {L, N, N, N}, 3.9, 4.0, true,
                     RetuneCause::NoLock},
        WatchdogCase{"no signal counts as no lock", {L, S, S, S}, 3.9, 4.0, true,
                     RetuneCause::NoLock},
        WatchdogCase{"the lock came back", {N, N, L, L}, 3.9, 4.0, false, RetuneCause::NoLock},
        WatchdogCase{"a line without a lock word changes nothing", {L, N, U, U}, 3.9, 4.0, true,
                     RetuneCause::NoLock},
        WatchdogCase{"nothing since the start", {L, L}, 0, 2.0, true, RetuneCause::NoData}),
    [](const ::testing::TestParamInfo<WatchdogCase>& info) {
      return "Case" + std::to_string(info.index);
    });

TEST(RetunePolicy, OffNeverRetunes) {
  RetunePolicy policy(After(0));
  RetuneCause cause;
  policy.Sample(1, LockState::NoLock);
  EXPECT_FALSE(policy.On());
  EXPECT_FALSE(policy.Due(1000, 0, &cause));
}

// Each failure doubles the pause before the next, up to the limit; the
// next is due when its pause is over and not before.
TEST(RetunePolicy, PausesDoubleUpToTheLimit) {
  RetunePolicy policy(After(1, 10));
  RetuneCause cause;
  double now = 3;
  ASSERT_TRUE(policy.Due(now, 2, &cause));
  std::vector<double> pauses;
  for (int attempt = 0; attempt < 6; ++attempt) {
    pauses.push_back(policy.Begin(now));
    now += 1;  // the wait for the lock
    policy.NoLock(now);
    const double pause = attempt < 4 ? 1 << attempt : 10;
    EXPECT_FALSE(policy.Due(now + pause - 0.01, 2, &cause)) << attempt;
    now += pause;
    EXPECT_TRUE(policy.Due(now, 2, &cause)) << attempt;
  }
  EXPECT_EQ(pauses, (std::vector<double>{0, 1, 2, 4, 8, 10}));
}

TEST(RetunePolicy, DataBackStartsThePausesAgain) {
  RetunePolicy policy(After(1));
  RetuneCause cause;
  policy.Begin(3);
  policy.NoLock(4);
  EXPECT_EQ(policy.Begin(5), 1);
  policy.Restarted(5.5);
  EXPECT_TRUE(policy.AwaitingData());
  EXPECT_FALSE(policy.Due(5.6, 2, &cause));
  policy.DataBack(5.7);
  EXPECT_FALSE(policy.AwaitingData());
  // The watchdogs count from the data's return, and the next pause is 0.
  EXPECT_FALSE(policy.Due(6.6, 5.7, &cause));
  ASSERT_TRUE(policy.Due(6.7, 5.7, &cause));
  EXPECT_EQ(policy.Begin(6.7), 0);
}

// Locked and restarted, and no data for the seconds: that re-tune failed,
// and the next waits its pause.
TEST(RetunePolicy, ALockWithoutDataFails) {
  RetunePolicy policy(After(2, 60, 2));
  RetuneCause cause;
  policy.Begin(3);
  policy.Restarted(4);
  EXPECT_FALSE(policy.Due(5.9, 2, &cause));
  EXPECT_FALSE(policy.JudgedFailed());
  EXPECT_FALSE(policy.Due(6, 2, &cause));
  EXPECT_TRUE(policy.JudgedFailed());
  EXPECT_FALSE(policy.GiveUp());
  EXPECT_FALSE(policy.Due(6.9, 2, &cause));
  EXPECT_TRUE(policy.Due(7, 2, &cause));
  EXPECT_EQ(policy.Begin(7), 1);
  policy.NoLock(8);
  EXPECT_TRUE(policy.GiveUp());
}

TEST(RetunePolicy, DataBackByItselfEndsTheFailures) {
  RetunePolicy policy(After(1, 60, 3));
  RetuneCause cause;
  policy.Begin(3);
  policy.NoLock(4);
  // A block after the failure: no re-tune is due, and the count is reset.
  EXPECT_FALSE(policy.Due(4.5, 4.4, &cause));
  EXPECT_EQ(policy.Begin(6), 0);
  policy.NoLock(7);
  policy.Begin(8);
  policy.NoLock(9);
  EXPECT_FALSE(policy.GiveUp());
}

}  // namespace

namespace {

// The first block after a re-tune that locked may take as long as the lock
// might have.
TEST(RetunePolicy, TheDataHasAsLongAsTheLockHad) {
  RetuneSettings settings = After(1);
  settings.DataWait = 10;
  RetunePolicy policy(settings);
  RetuneCause cause;
  policy.Begin(3);
  policy.Restarted(4);
  EXPECT_FALSE(policy.Due(13.9, 2, &cause));
  EXPECT_FALSE(policy.JudgedFailed());
  policy.Due(14, 2, &cause);
  EXPECT_TRUE(policy.JudgedFailed());
}

}  // namespace
