// The simulator's content faults against the TR 101 290 monitor: each
// fault on the generator's stream makes exactly as many errors of its
// indicator as the simulator counts, and the stream stays whole for the
// stream checker (no lost stamps, no continuity errors).
#include <gtest/gtest.h>

#include "tools/tarvio-sim/sim_config.h"
#include "tools/tarvio-sim/sim_content_faults.h"
#include "tools/ts/stream_checker.h"
#include "tools/ts/stream_generator.h"
#include "tools/ts/tr101290.h"

namespace {

// At this rate a packet of 188 bytes lasts 0.752 ms, so ten seconds are 13297 whole packets.
const uint64_t kBitRate = 2000000;
const double kSeconds = 10.0;

// What one run leaves behind: the simulator's own count of its faults, and the two independent
// judges of the same packets.
struct Outcome {
  ContentFaultCounts Counts;
  Tr101290Monitor Monitor;
  StreamTotals Totals;
};

// Generates a stream, damages it and feeds the same damaged packets to the monitor and the
// checker. Times are computed from the packet's position, not read from a clock, so the result
// repeats exactly and ten seconds of stream need no waiting.
void RunFaulted(const SimContentFaults& settings, Outcome* outcome) {
  GeneratorSettings generatorSettings;
  generatorSettings.BitRate = kBitRate;
  StreamGenerator generator(generatorSettings);
  ContentFaults faults(settings);
  StreamChecker checker;
  const double packetSeconds = static_cast<double>(kTsPacketSize) * 8.0 / kBitRate;
  const size_t packets = static_cast<size_t>(kSeconds / packetSeconds);
  uint8_t packet[kTsPacketSize];
  for (size_t i = 0; i < packets; ++i) {
    // One packet at a time, since the faults and the monitor each take the moment of a single
    // packet.
    generator.Fill(packet, 1);
    faults.Apply(packet, i * packetSeconds);
    outcome->Monitor.Feed(packet, i * packetSeconds);
    checker.Feed(packet, sizeof packet);
  }
  // Ends the monitoring after the last packet, before any tally is read.
  outcome->Monitor.Finish();
  outcome->Counts = faults.Counts();
  outcome->Totals = checker.Totals();
}

struct FaultRow {
  const char* Name;
  // A plain function pointer, which the lambdas in the table convert to because they capture
  // nothing.
  void (*Set)(SimContentFaults*);
  Tr101290 Indicator;
  // Points to the member of the counts that belongs to this fault, so that one loop can read a
  // different counter for each row.
  uint64_t ContentFaultCounts::*Count;
  uint64_t Expected;  // of the simulator's count; 0: more than none
};

// Gaps are given as start and length in seconds, and they end before the ten seconds do: the
// longest, the PID gap, runs from 2 to 8. Scrambling is looked for under the CAT error because TR
// 101 290 reports scrambled packets without a CAT there.
const FaultRow kRows[] = {
    {"patgap", [](SimContentFaults* f) { f->PatGaps = {{2, 1}}; }, Tr101290::PatError,
     &ContentFaultCounts::PatGaps, 1},
    {"pmtgap", [](SimContentFaults* f) { f->PmtGaps = {{2, 1}, {5, 2}}; }, Tr101290::PmtError,
     &ContentFaultCounts::PmtGaps, 2},
    {"pidgap", [](SimContentFaults* f) { f->PidGaps = {{2, 6}}; }, Tr101290::PidError,
     &ContentFaultCounts::PidGaps, 1},
    {"crc", [](SimContentFaults* f) { f->CrcEvery = 7; }, Tr101290::CrcError,
     &ContentFaultCounts::Crc, 0},
    {"pcrgap", [](SimContentFaults* f) { f->PcrGaps = {{2, 0.5}}; }, Tr101290::PcrRepetitionError,
     &ContentFaultCounts::PcrGaps, 1},
    {"pcrjump", [](SimContentFaults* f) { f->PcrJumps = {2, 4}; },
     Tr101290::PcrDiscontinuityIndicatorError, &ContentFaultCounts::PcrJumps, 2},
    {"pcrjitter", [](SimContentFaults* f) { f->PcrJitterNs = 1000; }, Tr101290::PcrAccuracyError,
     &ContentFaultCounts::PcrJitter, 0},
    {"ptsgap", [](SimContentFaults* f) { f->PtsGaps = {{2, 1}}; }, Tr101290::PtsError,
     &ContentFaultCounts::PtsGaps, 1},
    {"scramble", [](SimContentFaults* f) { f->ScramblePid = 0x101; }, Tr101290::CatError,
     &ContentFaultCounts::Scrambled, 0},
};

TEST(SimContentFaultsTest, EachFaultMakesAsManyErrorsAsItCounts) {
  for (const FaultRow& row : kRows) {
    SCOPED_TRACE(row.Name);
    // Fresh settings for each row, so that one fault acts at a time and its errors cannot be mixed
    // with another's.
    SimContentFaults settings;
    row.Set(&settings);
    Outcome outcome;
    RunFaulted(settings, &outcome);
    const uint64_t counted = outcome.Counts.*row.Count;
    if (row.Expected != 0) {
      EXPECT_EQ(counted, row.Expected);
    } else {
      // Without this, a fault that did nothing would pass the next check as 0 equal to 0.
      EXPECT_GT(counted, 0u);
    }
    EXPECT_EQ(outcome.Monitor.Tally(row.Indicator).Count, counted);
    // A fault that simply left packets out would break the continuity counters and show up here.
    EXPECT_EQ(outcome.Totals.ContinuityErrors, 0u);
    EXPECT_EQ(outcome.Totals.StampsMissing, 0u);
  }
}

TEST(SimContentFaultsTest, ACleanStreamHasNoFirstOrSecondPriorityError) {
  Outcome outcome;
  RunFaulted(SimContentFaults(), &outcome);
  EXPECT_TRUE(outcome.Monitor.OnPcrClock());
  for (size_t i = 0; i < kTr101290Count; ++i) {
    const Tr101290 indicator = Tr101290At(i);
    // Third-priority indicators are passed over, so this test makes no claim about them.
    if (Tr101290Priority(indicator) > 2) continue;
    EXPECT_EQ(outcome.Monitor.Tally(indicator).Count, 0u) << Tr101290Name(indicator);
  }
  EXPECT_EQ(ContentFaultWords(outcome.Counts),
            "patgaps 0 pmtgaps 0 pidgaps 0 crc 0 pcrgaps 0 pcrjumps 0 pcrjitter 0 ptsgaps 0 "
            "scrambled 0");
}

TEST(SimContentFaultsTest, MomentsParse) {
  std::vector<double> moments;
  EXPECT_TRUE(ParseMoments("2", &moments));
  EXPECT_EQ(moments, std::vector<double>({2}));
  EXPECT_TRUE(ParseMoments("1.5,3", &moments));
  EXPECT_EQ(moments, std::vector<double>({1.5, 3}));
  // 1+2 is refused because start+length is the form of a gap; a moment is a start alone.
  for (const char* bad : {"", "x", "1,", "-1", "1+2"}) EXPECT_FALSE(ParseMoments(bad, &moments)) << bad;
}

TEST(SimContentFaultsTest, ChannelItemsParse) {
  // A PID may be decimal or hexadecimal. 8190 is the highest one taken, since 8191 (0x1FFF) is the
  // PID of null packets.
  const struct {
    const char* Item;
    bool Valid;
  } cases[] = {
      {"patgap=2+1", true},   {"pmtgap=1+0.5,3+1", true}, {"pidgap=x", false},
      {"crc=7", true},        {"crc=1.5", false},         {"pcrgap=2+0.5", true},
      {"pcrjump=2,4", true},  {"pcrjitter=1000", true},   {"pcrjitter=-1", false},
      {"ptsgap=2+1", true},   {"scramble=0x101", true},   {"scramble=8190", true},
      {"scramble=8191", false}, {"scramble=", false},
  };
  for (const auto& c : cases) {
    SimChannel channel;
    std::string error;
    EXPECT_EQ(ParseChannel((std::string("freq=474 ") + c.Item).c_str(), &channel, &error), c.Valid)
        << c.Item;
  }
  SimChannel channel;
  std::string error;
  ASSERT_TRUE(ParseChannel("freq=474 scramble=0x101 pcrjump=2,4 crc=7", &channel, &error)) << error;
  EXPECT_EQ(channel.Content.ScramblePid, 0x101);
  EXPECT_EQ(channel.Content.PcrJumps, std::vector<double>({2, 4}));
  EXPECT_EQ(channel.Content.CrcEvery, 7u);
  EXPECT_TRUE(channel.Content.Any());
  // The counterpart to the line above: with default settings no content fault is on.
  EXPECT_FALSE(SimContentFaults().Any());
}

}  // namespace
