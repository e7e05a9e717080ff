// The simulator's faults without a clock: the timed ones as functions of the
// seconds after the tune, the packet faults and split blocks against the
// checker the probe uses, after every block a receiver could stop at.
#include "tools/tarvio-sim/sim_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tarvio-sim/sim_config.h"
#include "tools/ts/stream_checker.h"
#include "tools/ts/stream_generator.h"
#include "tools/ts/ts_packets.h"

namespace {

SimFaults FaultsOf(const std::string& items) {
  SimChannel channel;
  std::string error;
  EXPECT_TRUE(ParseChannel(("freq=11954 " + items).c_str(), &channel, &error)) << error;
  return channel.Faults;
}

TEST(SimFaultKeys, EveryKeyIsRead) {
  const SimFaults faults = FaultsOf(
      "drop=10 dup=11 nosync=12 tei=13 ccjump=14 blockbytes=1-200000 stall=1+0.5,4.5+2 "
      "unlock=3+1 late=2.5 tunefail=2 afterstop=3 seed=77");
  EXPECT_EQ(faults.DropEvery, 10u);
  EXPECT_EQ(faults.DupEvery, 11u);
  EXPECT_EQ(faults.NoSyncEvery, 12u);
  EXPECT_EQ(faults.TeiEvery, 13u);
  EXPECT_EQ(faults.CcJumpEvery, 14u);
  EXPECT_EQ(faults.BlockBytesMin, 1u);
  EXPECT_EQ(faults.BlockBytesMax, 200000u);
  ASSERT_EQ(faults.Stalls.size(), 2u);
  EXPECT_EQ(faults.Stalls[1].Start, 4.5);
  EXPECT_EQ(faults.Stalls[1].Length, 2.0);
  ASSERT_EQ(faults.Unlocks.size(), 1u);
  EXPECT_EQ(faults.LateSeconds, 2.5);
  EXPECT_EQ(faults.TuneFails, 2u);
  EXPECT_EQ(faults.AfterStopBlocks, 3u);
  EXPECT_EQ(faults.Seed, 77u);
  EXPECT_TRUE(faults.ChangesPackets());
  EXPECT_FALSE(FaultsOf("stall=1+1 late=1 afterstop=2").ChangesPackets());
}

class SimFaultKeysReject : public ::testing::TestWithParam<const char*> {};

TEST_P(SimFaultKeysReject, BadValue) {
  SimChannel channel;
  std::string error;
  EXPECT_FALSE(ParseChannel((std::string("freq=11954 ") + GetParam()).c_str(), &channel, &error));
  EXPECT_NE(error.find(GetParam()), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, SimFaultKeysReject,
                         ::testing::Values("drop=-1", "dup=x", "blockbytes=0-10",
                                           "blockbytes=10-5", "blockbytes=100",
                                           "blockbytes=1-9999999", "stall=1", "stall=1+0",
                                           "stall=-1+2", "unlock=1+1,", "unlock=a+1",
                                           "late=-0.5", "afterstop=100001", "seed=-3",
                                           "tunefail=1.5"));

// --- the timed faults ----------------------------------------------------------------

struct MomentCase {
  const char* Faults;
  double Seconds;  // after the tune
  bool Locked;
  bool Delivering;
  double StreamSeconds;
  double PauseEnd;
  double DeadFrom = kNeverDead;  // a tune that goes dead (sim_dead.h)
};

class FaultMoments : public ::testing::TestWithParam<MomentCase> {};

TEST_P(FaultMoments, LockDataAndStreamTime) {
  const MomentCase& c = GetParam();
  const FaultSchedule schedule(FaultsOf(c.Faults), c.DeadFrom);
  EXPECT_EQ(schedule.Locked(c.Seconds), c.Locked);
  EXPECT_EQ(schedule.Delivering(c.Seconds), c.Delivering);
  EXPECT_DOUBLE_EQ(schedule.StreamSeconds(c.Seconds), c.StreamSeconds);
  EXPECT_DOUBLE_EQ(schedule.PauseEnd(c.Seconds), c.PauseEnd);
  // The first moment that reaches the stream time: this one or earlier.
  const double first = schedule.WallSeconds(c.StreamSeconds);
  EXPECT_LE(first, c.Seconds);
  EXPECT_DOUBLE_EQ(schedule.StreamSeconds(first), c.StreamSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultMoments,
    ::testing::Values(MomentCase{"", 7.25, true, true, 7.25, 7.25},
                      // The lock and the data come 2 s late.
                      MomentCase{"late=2", 1, false, false, 0, 2},
                      MomentCase{"late=2", 2, true, true, 0, 2},
                      MomentCase{"late=2", 3.5, true, true, 1.5, 3.5},
                      // A stall keeps the lock; the stream waits for it.
                      MomentCase{"stall=1+1,4+0.5", 0.5, true, true, 0.5, 0.5},
                      MomentCase{"stall=1+1,4+0.5", 1.5, true, false, 1, 2},
                      MomentCase{"stall=1+1,4+0.5", 3, true, true, 2, 3},
                      MomentCase{"stall=1+1,4+0.5", 4.25, true, false, 3, 4.5},
                      MomentCase{"stall=1+1,4+0.5", 6, true, true, 4.5, 6},
                      // An unlock loses both.
                      MomentCase{"unlock=1+2", 2, false, false, 1, 3},
                      MomentCase{"unlock=1+2", 3, true, true, 1, 3},
                      // Overlapping pauses are one: data from 1 s to 4 s.
                      MomentCase{"stall=1+2 unlock=2+2", 1.5, true, false, 1, 4},
                      MomentCase{"stall=1+2 unlock=2+2", 3.5, false, false, 1, 4},
                      MomentCase{"stall=1+2 unlock=2+2", 5, true, true, 2, 5},
                      MomentCase{"late=1 unlock=0.5+1", 1.2, false, false, 0, 1.5},
                      // Dead from 2 s: neither lock nor data come back.
                      MomentCase{"", 1.5, true, true, 1.5, 1.5, 2},
                      MomentCase{"", 2, false, false, 2, kNeverDead, 2},
                      MomentCase{"", 1000, false, false, 2, kNeverDead, 2},
                      // A dead tune: nothing from its start, a late lock included.
                      MomentCase{"late=1", 0.5, false, false, 0, kNeverDead, 0},
                      MomentCase{"late=1", 5, false, false, 0, kNeverDead, 0},
                      // A stall before it delays the stream; one after it changes nothing.
                      MomentCase{"stall=1+1,5+1", 2.5, true, true, 1.5, 2.5, 3},
                      MomentCase{"stall=1+1,5+1", 5.5, false, false, 2, kNeverDead, 3},
                      // An unlock that runs into it never ends.
                      MomentCase{"unlock=2+2", 2.5, false, false, 2, kNeverDead, 3},
                      MomentCase{"unlock=2+2", 9, false, false, 2, kNeverDead, 3}));

TEST(FaultSchedule, WallTimeOfAStreamMomentInsideAPauseIsItsStart) {
  const FaultSchedule schedule(FaultsOf("stall=1+1"));
  // The stream stands at 1 s from 1 s to 2 s: it reaches 1 s at 1 s, and a
  // hair more only after the stall.
  EXPECT_DOUBLE_EQ(schedule.WallSeconds(1), 1);
  EXPECT_DOUBLE_EQ(schedule.WallSeconds(1.25), 2.25);
}

TEST(FaultSchedule, CountsTheWindowsADeliveryOverlaps) {
  const FaultSchedule schedule(FaultsOf("stall=1+1,4+1,9+1 unlock=2.5+1"));
  EXPECT_EQ(schedule.StallsDuring(0.1, 6), 2u);
  EXPECT_EQ(schedule.StallsDuring(1.5, 4.2), 2u) << "a stall under way at either end counts";
  EXPECT_EQ(schedule.StallsDuring(2, 4), 0u);
  EXPECT_EQ(schedule.UnlocksDuring(0, 2.5), 0u);
  EXPECT_EQ(schedule.UnlocksDuring(0, 2.6), 1u);
}

// Reads of the lock at the given moments, and what each showed ('L' locked,
// '-' not).
struct LatchCase {
  const char* Faults;
  std::vector<double> Reads;
  const char* Shown;
};

class LockLatchReads : public ::testing::TestWithParam<LatchCase> {};

TEST_P(LockLatchReads, AnUnlockIsShownOnceEvenToALateRead) {
  const LatchCase& c = GetParam();
  LockLatch latch(FaultsOf(c.Faults));
  std::string shown;
  for (double moment : c.Reads) shown += latch.Read(moment) ? 'L' : '-';
  EXPECT_EQ(shown, c.Shown) << c.Faults;
}

INSTANTIATE_TEST_SUITE_P(
    SimFaults, LockLatchReads,
    ::testing::Values(
        // Reads inside the unlock see it as it is; nothing is latched then.
        LatchCase{"unlock=1.5+1", {1, 2, 2.4, 3}, "L--L"},
        // No read inside it: the first read after shows it, the next does not.
        LatchCase{"unlock=1.5+1", {1, 2.5, 2.6}, "L-L"},
        LatchCase{"unlock=1.5+1", {1, 4, 5}, "L-L"},
        // Two unlocks both missed are shown by one read, as one loss.
        LatchCase{"unlock=1+0.5,2+0.5", {0.5, 3, 3.5}, "L-L"},
        // Given in any order; the late lock is not latched.
        LatchCase{"late=1 unlock=3+0.5,2+0.5", {0.5, 1.5, 2.6, 2.7, 3.2, 4}, "-L-L-L"},
        LatchCase{"", {0, 1}, "LL"}));

// --- the packet faults ------------------------------------------------------------

std::vector<uint8_t> Stream(size_t packets) {
  GeneratorSettings settings;
  settings.BitRate = 4000000;
  StreamGenerator generator(settings);
  std::vector<uint8_t> stream(packets * kTsPacketSize);
  generator.Fill(stream.data(), packets);
  return stream;
}

// What a receiver sees must be what the faults counted, each packet once by
// what happened to it: a wrong sync byte in line is no loss of alignment
// and no lost packet, a duplicate is not also out of order.
void ExpectSeen(const StreamTotals& seen, const FaultCounts& counts, const std::string& where) {
  EXPECT_EQ(seen.SyncByteErrors, counts.NoSync) << where;
  EXPECT_EQ(seen.SyncLosses, 0u) << where;
  EXPECT_EQ(seen.SkippedBytes, 0u) << where;
  EXPECT_EQ(seen.StampsOutOfOrder, 0u) << where;
  EXPECT_EQ(seen.DuplicatePackets, counts.Duplicated) << where;
  EXPECT_EQ(seen.TransportErrors, counts.Tei) << where;
  EXPECT_EQ(seen.ContinuityErrors - seen.ContinuityAfterLoss, counts.CcJump) << where;
}

struct PacketCase {
  const char* Faults;
  FaultCounts Expected;  // over 20000 packets; the last packet has no successor
  uint64_t Delivered;    // packets, the repeated ones included
};

FaultCounts Counts(uint64_t dropped, uint64_t duplicated, uint64_t nosync, uint64_t tei) {
  FaultCounts counts;
  counts.Dropped = dropped;
  counts.Duplicated = duplicated;
  counts.NoSync = nosync;
  counts.Tei = tei;
  return counts;
}

class PacketFaults : public ::testing::TestWithParam<PacketCase> {};

// The stream goes in 100 packets at a time, as a paced delivery takes it
// from the source; after every block handed over, the checker fed with the
// blocks so far sees exactly what was counted.
TEST_P(PacketFaults, AReceiverSeesWhatWasCountedAfterEveryBlock) {
  const PacketCase& c = GetParam();
  const SimFaults faults = FaultsOf(c.Faults);
  const std::vector<uint8_t> stream = Stream(20000);
  FaultedStream faulted(faults);
  StreamChecker checker;
  uint64_t blocks = 0;
  for (size_t at = 0; at < 20000; at += 100) {
    faulted.Add(stream.data() + at * kTsPacketSize, 100);
    for (size_t length = faulted.NextBlock(); length != 0; length = faulted.NextBlock()) {
      if (faults.BlockBytesMax != 0) {
        ASSERT_GE(length, faults.BlockBytesMin);
        ASSERT_LE(length, faults.BlockBytesMax);
      }
      // A copy of its own, as a driver's block: nothing is read past it.
      const std::vector<uint8_t> block(faulted.Data(), faulted.Data() + length);
      checker.Feed(block.data(), block.size());
      faulted.HandedOver(length);
      ++blocks;
      ExpectSeen(checker.Totals(), faulted.Counts(), std::to_string(blocks));
      // Every byte handed over is a packet counted, or waits to be judged.
      ASSERT_EQ(checker.Totals().Packets * kTsPacketSize + checker.PendingBytes(),
                faulted.BytesOut());
      if (faults.BlockBytesMax == 0) {
        // Whole packets: every lost packet is known by its successor.
        ASSERT_EQ(checker.Totals().StampsMissing, faulted.Counts().Dropped);
      }
    }
  }
  const FaultCounts& counts = faulted.Counts();
  EXPECT_EQ(counts.Dropped, c.Expected.Dropped);
  EXPECT_EQ(counts.Duplicated, c.Expected.Duplicated);
  EXPECT_EQ(counts.NoSync, c.Expected.NoSync);
  EXPECT_EQ(counts.Tei, c.Expected.Tei);
  if (c.Expected.CcJump != 0) {
    EXPECT_EQ(counts.CcJump, c.Expected.CcJump);
  }
  EXPECT_EQ(checker.Totals().StampsMissing, counts.Dropped);
  EXPECT_EQ(faulted.BytesOut() + faulted.Size(), c.Delivered * kTsPacketSize);
}

FaultCounts Jumps(uint64_t jumps) {
  FaultCounts counts;
  counts.CcJump = jumps;
  return counts;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketFaults,
    ::testing::Values(
        // The 500th, 1000th, ... 20000th: the last has no packet after it.
        PacketCase{"drop=500", Counts(39, 0, 0, 0), 19960},
        PacketCase{"dup=500", Counts(0, 40, 0, 0), 20040},
        PacketCase{"nosync=500", Counts(0, 0, 39, 0), 20000},
        PacketCase{"tei=500", Counts(0, 0, 0, 40), 20000},
        PacketCase{"ccjump=50", Jumps(0), 20000},
        PacketCase{"blockbytes=1-5000", Counts(0, 0, 0, 0), 20000},
        // Split blocks end anywhere: each count is checked at every end.
        // On one packet the first of drop, nosync, dup, tei applies: dup
        // loses 7700 and 15400 to drop, tei 9 packets to drop, 6 to dup.
        PacketCase{"blockbytes=1-1000 seed=9 drop=700 tei=300 dup=1100", Counts(28, 16, 0, 51),
                   19988},
        PacketCase{"drop=10 dup=5", Counts(1999, 2000, 0, 0), 20000},
        // Each fault alone at 400: 50 duplicates that are nothing else; 49
        // damaged sync bytes (the 50th has no byte after it) in packets
        // that are all there and all checked.
        PacketCase{"dup=400", Counts(0, 50, 0, 0), 20050},
        PacketCase{"nosync=400", Counts(0, 0, 49, 0), 20000},
        PacketCase{"nosync=400 tei=200", Counts(0, 0, 49, 50), 20000}),
    [](const ::testing::TestParamInfo<PacketCase>& info) {
      std::string name;
      for (const char* p = info.param.Faults; *p != '\0'; ++p) {
        name += (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ? *p : '_';
      }
      return name;
    });

TEST(PacketFaults, AJumpedCounterIsOneContinuityErrorAndNoLoss) {
  const std::vector<uint8_t> stream = Stream(20000);
  FaultedStream faulted(FaultsOf("ccjump=50"));
  faulted.Add(stream.data(), 20000);
  StreamChecker checker;
  checker.Feed(faulted.Data(), faulted.Size());
  faulted.HandedOver(faulted.Size());
  EXPECT_GT(faulted.Counts().CcJump, 20u);
  EXPECT_EQ(checker.Totals().ContinuityErrors, faulted.Counts().CcJump);
  EXPECT_EQ(checker.Totals().ContinuityAfterLoss, 0u);
  EXPECT_EQ(checker.Totals().DuplicatePackets, 0u);
  EXPECT_EQ(checker.Totals().Packets, 20000u);
  EXPECT_EQ(checker.Totals().StampsMissing, 0u);
}

TEST(PacketFaults, ALostPacketIsCountedWithTheOneAfterIt) {
  const std::vector<uint8_t> stream = Stream(20);
  FaultedStream faulted(FaultsOf("drop=10"));
  faulted.Add(stream.data(), 10);
  EXPECT_EQ(faulted.Size(), 9 * kTsPacketSize);
  faulted.HandedOver(faulted.Size());
  EXPECT_EQ(faulted.Counts().Dropped, 0u) << "nothing shows the loss yet";
  faulted.Add(stream.data() + 10 * kTsPacketSize, 1);
  faulted.HandedOver(kTsPacketSize - 1);
  EXPECT_EQ(faulted.Counts().Dropped, 0u);
  faulted.HandedOver(1);
  EXPECT_EQ(faulted.Counts().Dropped, 1u);
}

TEST(PacketFaults, BlockLengthsRepeatWithTheSeed) {
  const std::vector<uint8_t> stream = Stream(2000);
  auto lengths = [&](const char* faults) {
    FaultedStream faulted(FaultsOf(faults));
    faulted.Add(stream.data(), 2000);
    std::vector<size_t> taken;
    for (size_t length = faulted.NextBlock(); length != 0; length = faulted.NextBlock()) {
      taken.push_back(length);
      faulted.HandedOver(length);
    }
    return taken;
  };
  const std::vector<size_t> first = lengths("blockbytes=100-3000 seed=5");
  EXPECT_GT(first.size(), 200u);
  EXPECT_EQ(lengths("blockbytes=100-3000 seed=5"), first);
  EXPECT_NE(lengths("blockbytes=100-3000 seed=6"), first);
  size_t odd = 0;
  for (size_t length : first) odd += length % kTsPacketSize != 0 ? 1 : 0;
  EXPECT_GT(odd, first.size() / 2) << "packets are split across blocks";
}

}  // namespace
