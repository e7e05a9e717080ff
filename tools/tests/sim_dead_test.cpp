// The dead tuner without a clock: its keys, the schedule of a tune that goes
// dead (no lock and no data from then on, for good; its moments are rows of
// sim_faults_test.cpp's table), which tunes go dead, are dead from their
// start, or recover, given the seconds between them, and the channel's
// stream that a recovered tune carries on.
#include "tools/tarvio-sim/sim_dead.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/tarvio-sim/sim_config.h"
#include "tools/tarvio-sim/sim_delivery.h"
#include "tools/tarvio-sim/sim_faults.h"
#include "tools/tests/sim_receiver.h"
#include "tools/ts/stream_checker.h"
#include "tools/ts/ts_packets.h"

namespace {

SimChannel ChannelOf(const std::string& items) {
  SimChannel channel;
  std::string error;
  EXPECT_TRUE(ParseChannel(("freq=11954 " + items).c_str(), &channel, &error)) << error;
  return channel;
}

struct DeadKeyCase {
  const char* Items;
  const char* Error;  // a part of the message; null: taken
  double DeadSeconds;
  uint32_t DeadTunes;
};

class DeadKeys : public ::testing::TestWithParam<DeadKeyCase> {};

TEST_P(DeadKeys, AreReadOrRefused) {
  const DeadKeyCase& c = GetParam();
  SimChannel channel;
  std::string error;
  const bool taken =
      ParseChannel((std::string("freq=11954 ") + c.Items).c_str(), &channel, &error);
  if (c.Error != nullptr) {
    EXPECT_FALSE(taken) << c.Items;
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(taken) << error;
  EXPECT_EQ(channel.Faults.DeadSeconds, c.DeadSeconds) << c.Items;
  EXPECT_EQ(channel.Faults.DeadTunes, c.DeadTunes) << c.Items;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeadKeys,
    ::testing::Values(DeadKeyCase{"", nullptr, -1, 0},  // never, by default
                      DeadKeyCase{"dead=0", nullptr, 0, 0},
                      DeadKeyCase{"dead=2.5", nullptr, 2.5, 0},
                      DeadKeyCase{"dead=1000000", nullptr, 1e6, 0},
                      DeadKeyCase{"dead=2 deadtunes=3", nullptr, 2, 3},
                      DeadKeyCase{"deadtunes=0x10 dead=1", nullptr, 1, 16},
                      DeadKeyCase{"dead=1000000.5", "dead=1000000.5", 0, 0},
                      DeadKeyCase{"dead=-1", "dead=-1", 0, 0},
                      DeadKeyCase{"dead=", "dead=", 0, 0},
                      DeadKeyCase{"dead=2,5", "dead=2,5", 0, 0},
                      DeadKeyCase{"dead=1+1", "dead=1+1", 0, 0},
                      DeadKeyCase{"dead=1 deadtunes=-1", "deadtunes=-1", 0, 0},
                      DeadKeyCase{"dead=1 deadtunes=1.5", "deadtunes=1.5", 0, 0},
                      DeadKeyCase{"dead=1 deadtunes=2147483648", "deadtunes=2147483648", 0, 0},
                      DeadKeyCase{"deadtunes=3", "deadtunes= without dead=", 0, 0}));

// --- the schedule of a tune that goes dead ---------------------------------------

TEST(DeadSchedule, AStreamTimeBeyondItIsNeverReached) {
  const FaultSchedule schedule(SimFaults{}, 3);
  EXPECT_DOUBLE_EQ(schedule.WallSeconds(2.5), 2.5);
  EXPECT_DOUBLE_EQ(schedule.WallSeconds(3), 3);
  EXPECT_EQ(schedule.WallSeconds(3.5), kNeverDead);
}

TEST(DeadSchedule, CountsInTheDeliveriesItOverlaps) {
  const FaultSchedule dead(SimFaults{}, 2);
  EXPECT_EQ(dead.DeadDuring(0, 1.5), 0u);
  EXPECT_EQ(dead.DeadDuring(0, 2.5), 1u);
  EXPECT_EQ(dead.DeadDuring(3, 4), 1u) << "under way at the start";
  EXPECT_EQ(FaultSchedule(SimFaults{}).DeadDuring(0, 1e9), 0u);
}

TEST(DeadSchedule, TheStatusReadsShowNoLockFromThenOn) {
  LockLatch latch(ChannelOf("unlock=0.5+0.25").Faults, 2);
  std::string shown;
  for (double moment : {0.25, 1.0, 1.5, 2.0, 5.0}) shown += latch.Read(moment) ? 'L' : '-';
  EXPECT_EQ(shown, "L-L--");
}

// --- which tunes go dead -----------------------------------------------------------

// A tune: the channel (an index into the case's channels, -1 for none) and
// the seconds since the tune before.
struct TuneStep {
  int Channel;
  double Since;
};

struct DeadTuneCase {
  const char* Name;
  std::vector<std::string> Channels;  // each channel's items
  std::vector<TuneStep> Tunes;
  // What each tune got: "d2" dead 2 s after it, "x" a dead tune, "-" well.
  std::string Fates;
};

class DeadTunes : public ::testing::TestWithParam<DeadTuneCase> {};

TEST_P(DeadTunes, FollowTheSecondsBetweenTheTunes) {
  const DeadTuneCase& c = GetParam();
  std::vector<SimChannel> channels;
  for (const std::string& items : c.Channels) channels.push_back(ChannelOf(items));
  DeadTuner tuner;
  std::string fates;
  uint64_t number = 0;
  for (const TuneStep& step : c.Tunes) {
    const SimChannel* channel =
        step.Channel < 0 ? nullptr : &channels[static_cast<size_t>(step.Channel)];
    const TuneFate fate = tuner.Tune(channel, step.Since);
    EXPECT_EQ(fate.Number, ++number);
    if (!fates.empty()) fates += ' ';
    if (fate.DeadTune) {
      EXPECT_EQ(fate.DeadFrom, 0.0);
      fates += 'x';
    } else if (fate.DeadFrom == kNeverDead) {
      fates += '-';
    } else {
      char text[32];
      snprintf(text, sizeof text, "d%g", fate.DeadFrom);
      fates += text;
    }
  }
  EXPECT_EQ(fates, c.Fates);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeadTunes,
    ::testing::Values(
        // The next tune recovers, and the channel goes dead no more.
        DeadTuneCase{"NextTuneRecovers", {"dead=2"}, {{0, 0}, {0, 5}, {0, 100}}, "d2 - -"},
        // Three tunes after the dead stay dead, the fourth recovers.
        DeadTuneCase{"ThreeDeadTunes",
                     {"dead=2 deadtunes=3"},
                     {{0, 0}, {0, 3}, {0, 0.5}, {0, 0.5}, {0, 0.5}, {0, 10}},
                     "d2 x x x - -"},
        // A tune before the moment starts its count anew.
        DeadTuneCase{"ARetuneBeforeItPutsItOff", {"dead=2"}, {{0, 0}, {0, 1.9}, {0, 2}}, "d2 d2 -"},
        DeadTuneCase{"DeadFromTheTune", {"dead=0 deadtunes=1"}, {{0, 0}, {0, 0}, {0, 0}}, "d0 x -"},
        // Any tune after the dead counts, to another channel or to none.
        DeadTuneCase{"AnyTuneCounts",
                     {"dead=2 deadtunes=3", ""},
                     {{0, 0}, {1, 3}, {-1, 1}, {1, 1}, {1, 1}, {0, 1}},
                     "d2 x x x - -"},
        // Each channel goes dead once; a channel without dead= never does.
        DeadTuneCase{"EachChannelOnce",
                     {"dead=1", "dead=1", ""},
                     {{2, 0}, {0, 5}, {1, 2}, {1, 2}, {0, 2}},
                     "- d1 d1 - -"},
        DeadTuneCase{"NothingTunedNothingDead", {"dead=1"}, {{-1, 0}, {-1, 5}}, "- -"}),
    [](const ::testing::TestParamInfo<DeadTuneCase>& info) {
      return std::string(info.param.Name);
    });

// --- the stream a recovered tune carries on --------------------------------------

// A delivery stops with packets read ahead: put back, they come first to
// the next delivery, and the stream runs on with nothing repeated or lost.
TEST(ChannelStream, PacketsPutBackComeFirstAndTheStreamRunsOn) {
  GeneratorSettings settings;
  settings.BitRate = 4000000;
  ChannelStream stream(settings);
  std::vector<uint8_t> first(10 * kTsPacketSize);
  ASSERT_EQ(stream.Read(first.data(), 10), 10u);
  // The first delivery handed over 6 packets and held 4 when it stopped.
  stream.PutBack(first.data() + 6 * kTsPacketSize, 4);
  // The next delivery reads 2 of them, then 4 more, then on.
  std::vector<uint8_t> second(2000 * kTsPacketSize);
  ASSERT_EQ(stream.Read(second.data(), 2), 2u);
  ASSERT_EQ(stream.Read(second.data() + 2 * kTsPacketSize, 4), 4u);
  ASSERT_EQ(stream.Read(second.data() + 6 * kTsPacketSize, 1994), 1994u);
  StreamChecker checker;
  checker.Feed(first.data(), 6 * kTsPacketSize);
  checker.Feed(second.data(), second.size());
  EXPECT_EQ(checker.Totals().Packets, 2006u);
  ExpectWholeStream(checker.Totals());
}

}  // namespace
