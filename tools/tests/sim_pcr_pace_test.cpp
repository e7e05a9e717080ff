// Pacing a replayed file by its PCR: the due time of each packet, worked out
// from the packets alone, and the head scan that finds the pacing PID.
#include "tools/tarvio-sim/sim_pcr_pace.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/tests/psi_builders.h"
#include "tools/ts/ts_packets.h"

namespace {

enum : uint16_t { kVideo = 0x100, kOther = 0x200 };
enum : int64_t { kNoPcr = -1 };
enum : uint64_t { kTenth = kPcrClockRate / 10 };  // 100 ms

// A packet of the PID, with a PCR (27 MHz ticks) unless kNoPcr.
std::vector<uint8_t> Packet(uint16_t pid, int64_t pcr, bool discontinuity = false) {
  std::vector<uint8_t> packet(kTsPacketSize, 0xFF);
  packet[0] = kTsSyncByte;
  packet[1] = static_cast<uint8_t>(pid >> 8);
  packet[2] = static_cast<uint8_t>(pid);
  packet[3] = 0x10;  // payload only
  if (pcr == kNoPcr && !discontinuity) return packet;
  packet[3] = 0x30;
  packet[4] = 7;
  packet[5] = static_cast<uint8_t>((discontinuity ? 0x80u : 0u) | (pcr != kNoPcr ? 0x10u : 0u));
  if (pcr != kNoPcr) WritePcr(packet.data() + 6, static_cast<uint64_t>(pcr));
  return packet;
}

// Packets of one kind in a row; Due is what the last of them must be due at.
struct Stretch {
  uint16_t Pid;
  int64_t Pcr;
  bool Discontinuity;
  int Count;
  uint64_t Due;
};

Stretch Pcr(int64_t pcr, uint64_t due) { return Stretch{kVideo, pcr, false, 1, due}; }
Stretch Plain(int count, uint64_t due) { return Stretch{kVideo, kNoPcr, false, count, due}; }

struct ScheduleCase {
  const char* Name;
  std::vector<Stretch> Stretches;
};

// The head of every file: 10 packets per 100 ms on kVideo (150 kbit/s),
// 270000 ticks each.
const PcrPace kStartPace{kVideo, kTenth, 10};
const int64_t kNearWrap = static_cast<int64_t>(kPcrWrap) - static_cast<int64_t>(kTenth) / 2;

class PcrScheduleCases : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(PcrScheduleCases, DueTimes) {
  PcrSchedule schedule(kStartPace);
  uint64_t last = 0;
  size_t index = 0;
  for (const Stretch& stretch : GetParam().Stretches) {
    const std::vector<uint8_t> packet = Packet(stretch.Pid, stretch.Pcr, stretch.Discontinuity);
    uint64_t due = 0;
    for (int i = 0; i < stretch.Count; ++i, ++index) {
      due = schedule.Next(packet.data());
      EXPECT_GE(due, last) << "packet " << index << " due before the one ahead of it";
      last = due;
    }
    EXPECT_EQ(due, stretch.Due) << "packet " << index - 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcrScheduleCases,
    ::testing::Values(
        ScheduleCase{"Steady",
                     {Pcr(1000, 0), Plain(9, 9 * 270000), Pcr(1000 + kTenth, kTenth),
                      Plain(5, kTenth + 5 * 270000)}},
        // Packets ahead of the first PCR take the head's rate; so does it.
        ScheduleCase{
            "PacketsBeforeTheFirstPcr",
            {Plain(3, 2 * 270000), Pcr(5000, 3 * 270000), Pcr(5000 + kTenth, 3 * 270000 + kTenth)}},
        ScheduleCase{
            "WrapAround",
            {Pcr(kNearWrap, 0), Plain(9, 9 * 270000), Pcr(kNearWrap + kTenth - kPcrWrap, kTenth)}},
        // The loop point of a file: the PCR starts again; the clock goes on.
        ScheduleCase{"BackwardsReanchors",
                     {Pcr(50000000, 0), Plain(9, 9 * 270000), Pcr(1000, kTenth),
                      Plain(9, kTenth + 9 * 270000), Pcr(1000 + kTenth, 2 * kTenth)}},
        ScheduleCase{"MoreThanASecondForwardReanchors",
                     {Pcr(1000, 0), Plain(9, 9 * 270000), Pcr(1000 + kPcrClockRate + 1, kTenth),
                      Pcr(1000 + kPcrClockRate + 1 + kTenth, 2 * kTenth)}},
        ScheduleCase{"OneSecondStepIsRegular",
                     {Pcr(1000, 0), Pcr(1000 + kPcrClockRate, kPcrClockRate)}},
        // Flagged: the step of 50 ms is not taken; the packet keeps 100 ms.
        ScheduleCase{"DiscontinuityFlagReanchors",
                     {Pcr(1000, 0), Plain(9, 9 * 270000),
                      Stretch{kVideo, 1000 + kTenth / 2, true, 1, kTenth},
                      Pcr(1000 + kTenth / 2 + kTenth, 2 * kTenth)}},
        ScheduleCase{"RepeatedPcrReanchors",
                     {Pcr(1000, 0), Plain(9, 9 * 270000), Pcr(1000, kTenth)}},
        ScheduleCase{
            "OtherPidsPcrIgnored",
            {Pcr(1000, 0), Plain(4, 4 * 270000), Stretch{kOther, 99999999, false, 1, 5 * 270000},
             Plain(4, 9 * 270000), Pcr(1000 + kTenth, kTenth)}},
        // Thirty packets where ten were expected: they are spread too late
        // and the next PCR packet waits for them, but the PCR after that is
        // on time again (lag does not add up). The rate after them: 40
        // packets in 200 ms, then 60 in 300 ms, 135000 ticks each.
        ScheduleCase{"BurstDoesNotDelayTheClock",
                     {Pcr(1000, 0), Plain(29, 29 * 270000), Pcr(1000 + kTenth, 29 * 270000),
                      Plain(19, 29 * 270000), Pcr(1000 + 2 * kTenth, 29 * 270000),
                      Plain(19, 2 * kTenth + 19 * 135000), Pcr(1000 + 3 * kTenth, 3 * kTenth)}}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) {
      return std::string(info.param.Name);
    });

struct ScanCase {
  const char* Name;
  std::vector<std::vector<uint8_t>> Packets;
  bool Found;
  PcrPace Pace;
};

class PcrHeadScans : public ::testing::TestWithParam<ScanCase> {};

TEST_P(PcrHeadScans, FindThePacingPidAndFirstInterval) {
  PcrHeadScan scan;
  for (const std::vector<uint8_t>& packet : GetParam().Packets) scan.Feed(packet.data());
  ASSERT_EQ(scan.Found(), GetParam().Found);
  if (!GetParam().Found) return;
  EXPECT_EQ(scan.Pace().Pid, GetParam().Pace.Pid);
  EXPECT_EQ(scan.Pace().Ticks, GetParam().Pace.Ticks);
  EXPECT_EQ(scan.Pace().Packets, GetParam().Pace.Packets);
}

const std::vector<uint8_t> kPlain = Packet(kVideo, kNoPcr);

INSTANTIATE_TEST_SUITE_P(
    Cases, PcrHeadScans,
    ::testing::Values(
        // The first PID with a PCR paces; another PID's PCR is a packet like any.
        ScanCase{"FirstPcrPid",
                 {kPlain, Packet(kOther, 1000), kPlain, kPlain, Packet(kVideo, 5000), kPlain,
                  Packet(kOther, 1000 + kTenth)},
                 true,
                 {kOther, kTenth, 5}},
        ScanCase{"JumpThenRegular",
                 {Packet(kVideo, 1000), Packet(kVideo, 1000 + 2 * kPcrClockRate), kPlain, kPlain,
                  Packet(kVideo, 1000 + 2 * kPcrClockRate + kTenth)},
                 true,
                 {kVideo, kTenth, 3}},
        ScanCase{"AcrossTheWrap",
                 {Packet(kVideo, kNearWrap), kPlain, Packet(kVideo, kNearWrap + kTenth - kPcrWrap)},
                 true,
                 {kVideo, kTenth, 2}},
        ScanCase{"OnePcrOnly", {kPlain, Packet(kVideo, 1000), kPlain, kPlain}, false, {}},
        ScanCase{"NoPcr", {kPlain, kPlain, Packet(kVideo, kNoPcr, true)}, false, {}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.Name); });

}  // namespace
