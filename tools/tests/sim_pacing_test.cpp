// The paced delivery's decision without a clock: which of the held packets
// go now, or until which moment of the stream to wait.
#include "tools/tarvio-sim/sim_pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum : uint64_t { kHold = kLongestHold, kMs = kPcrClockRate / 1000 };

struct PaceCase {
  const char* Name;
  std::vector<uint64_t> Due;
  bool Full;
  uint64_t Now;
  uint64_t LastHandOver;
  size_t HandOver;     // expected; 0: a wait ...
  uint64_t WaitUntil;  // ... until this moment
};

class Pacing : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, HandsOverOrWaits) {
  const PaceCase& c = GetParam();
  const PaceDecision decision = DecidePace(c.Due.data(), c.Due.size(), c.Full, c.Now,
                                           c.LastHandOver);
  EXPECT_EQ(decision.HandOver, c.HandOver);
  if (c.HandOver == 0) {
    EXPECT_EQ(decision.WaitUntil, c.WaitUntil);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pacing,
    ::testing::Values(
        // A full block goes once all of it is due, not before, however long
        // the last hand-over is past: the rest of it is nearly due.
        PaceCase{"FullAndDue", {1 * kMs, 2 * kMs, 3 * kMs}, true, 3 * kMs, 0, 3, 0},
        PaceCase{"FullPartlyDue", {1 * kMs, 2 * kMs, 3 * kMs}, true, 2 * kMs, 0, 0, 3 * kMs},
        // A slow channel: what is due goes once the hold is over ...
        PaceCase{"SlowDueAfterTheHold", {20 * kMs, 40 * kMs, 60 * kMs}, true, 20 * kMs, 0, 1, 0},
        // ... and before it, the wait is until the hold's end, or the next
        // packet's time when that is later.
        PaceCase{"DueWithinTheHold", {20 * kMs, 22 * kMs, 60 * kMs}, true, 20 * kMs, 15 * kMs, 0,
                 15 * kMs + kHold},
        PaceCase{"DueWithinTheHoldNextLater", {20 * kMs, 40 * kMs, 60 * kMs}, true, 20 * kMs,
                 15 * kMs, 0, 40 * kMs},
        // Nothing due yet: until the next packet, the hold being over.
        PaceCase{"SlowNothingDue", {20 * kMs, 40 * kMs, 60 * kMs}, true, 5 * kMs, 0, 0, 20 * kMs},
        // Not full, everything due within the hold: the moment has come, so
        // the delivery reads more before it decides again.
        PaceCase{"NotFullDueWithinTheHold", {1 * kMs, 2 * kMs}, false, 3 * kMs, 0, 0, 2 * kMs},
        PaceCase{"NotFullDueAfterTheHold", {1 * kMs, 2 * kMs}, false, 12 * kMs, 1 * kMs, 2, 0},
        // Due times stand still across a pause: a packet due at the moment
        // the stream stands goes, one due later waits.
        PaceCase{"OneTickEarly", {5 * kMs}, true, 5 * kMs - 1, 0, 0, 5 * kMs},
        PaceCase{"OnTheTick", {5 * kMs}, true, 5 * kMs, 0, 1, 0}),
    [](const ::testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.Name); });

}  // namespace
