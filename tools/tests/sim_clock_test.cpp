// The simulated tuner's clock and its holds: the pure timeline row by row,
// the hold key of a channel, and the clock standing still at a hold until
// its gate file has the line that lets it go on.
#include "tools/tarvio-sim/sim_clock.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/tarvio-sim/sim_config.h"

namespace {

// One call of the timeline: at real seconds Real, with Released holds let
// go, the clock shows Seconds, and RealAt(Probe) is ProbeReal (-1: infinity).
struct Step {
  double Real;
  size_t Released;
  double Seconds;
  double Probe;
  double ProbeReal;
};

struct TimelineCase {
  const char* Name;
  std::vector<double> Holds;
  std::vector<Step> Steps;
};

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(Timeline, StandsAtEachHoldUntilReleased) {
  const TimelineCase& c = GetParam();
  HoldTimeline timeline(c.Holds);
  for (const Step& step : c.Steps) {
    SCOPED_TRACE(step.Real);
    const double seconds =
        timeline.Seconds(step.Real, [&step](size_t hold) { return hold < step.Released; });
    EXPECT_DOUBLE_EQ(seconds, step.Seconds);
    const double real = timeline.RealAt(step.Probe);
    if (step.ProbeReal < 0) {
      EXPECT_TRUE(isinf(real)) << real;
    } else {
      EXPECT_DOUBLE_EQ(real, step.ProbeReal);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Timeline,
    ::testing::Values(
        TimelineCase{"NoHolds", {}, {{0, 0, 0, 3, 3}, {7.5, 0, 7.5, 9, 9}}},
        // Stands at 5 from 5 to 9 real seconds, then runs 4 s behind.
        TimelineCase{"OneHold",
                     {5},
                     {{3, 0, 3, 4, 4},
                      {3, 0, 3, 6, -1},
                      {7, 0, 5, 6, -1},
                      {9, 1, 5, 6, 10},
                      {12, 1, 8, 20, 24}}},
        // Let go before anyone saw it reached: passed without a stop.
        TimelineCase{"ReleasedEarly", {5}, {{3, 0, 3, 6, -1}, {7, 1, 7, 8, 8}}},
        // Given out of order; each needs its own line, also at one moment.
        TimelineCase{"TwoHoldsSorted",
                     {8, 2},
                     {{4, 0, 2, 3, -1},
                      {6, 1, 2, 3, 7},
                      {7, 1, 3, 9, -1},
                      {20, 1, 8, 9, -1},
                      {21, 2, 8, 9, 22}}},
        TimelineCase{"TwoAtOneMoment", {4, 4}, {{5, 1, 4, 4, -1}, {6, 2, 4, 5, 7}}}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return info.param.Name; });

TEST(HoldKey, IsReadAsSecondsAfterTheTune) {
  SimChannel channel;
  std::string error;
  ASSERT_TRUE(ParseChannel("freq=11954 unlock=12+4 hold=6.5,13", &channel, &error)) << error;
  EXPECT_EQ(channel.Faults.Holds, (std::vector<double>{6.5, 13}));
  for (const char* bad : {"freq=11954 hold=", "freq=11954 hold=-1", "freq=11954 hold=3,x"}) {
    EXPECT_FALSE(ParseChannel(bad, &channel, &error)) << bad;
  }
}

class GateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/sim-gate-XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    Path = path;
  }
  void TearDown() override { unlink(Path.c_str()); }
  void AddLine() {
    FILE* file = fopen(Path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    fputs("go\n", file);
    fclose(file);
  }
  std::string Path;
};

// A hold at the tune itself: the clock shows exactly 0, however long the
// machine takes, until the gate has a line; then it runs from 0.
TEST_F(GateFile, HoldsTheClockUntilItsLine) {
  const auto tune = std::chrono::steady_clock::now();
  SimClock clock(tune, {0}, Path);
  EXPECT_EQ(clock.Now(), 0.0);
  EXPECT_EQ(clock.Now(), 0.0);
  const auto soon = clock.MomentOf(1.0);
  EXPECT_LE(soon - std::chrono::steady_clock::now(), std::chrono::seconds(1));
  AddLine();
  const double first = clock.Now();
  EXPECT_GE(first, 0.0);
  EXPECT_LE(first, clock.Now());
  // Running: a second of the clock is a second of real time from now on.
  const auto at = clock.MomentOf(first + 1.0);
  EXPECT_GE(at - tune, std::chrono::seconds(1));
}

TEST_F(GateFile, WithoutAGateTheHoldsAreIgnored) {
  const auto tune = std::chrono::steady_clock::now() - std::chrono::seconds(5);
  SimClock clock(tune, {0, 1}, "");
  EXPECT_GE(clock.Now(), 5.0);
  EXPECT_EQ(clock.MomentOf(2.0), tune + std::chrono::seconds(2));
}

}  // namespace
