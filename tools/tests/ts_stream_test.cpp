// The stream generator and checker: PSI checksums, continuity counters and
// stamps across their wrap, and the damage the checker must see.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "tools/ts/stream_checker.h"
#include "tools/ts/stream_generator.h"
#include "tools/ts/ts_packets.h"

namespace {

std::vector<uint8_t> Generate(size_t packets, GeneratorSettings settings = {}) {
  std::vector<uint8_t> stream(packets * kTsPacketSize);
  StreamGenerator generator(settings);
  generator.Fill(stream.data(), packets);
  return stream;
}

const uint8_t* Packet(const std::vector<uint8_t>& stream, size_t index) {
  return stream.data() + index * kTsPacketSize;
}

StreamTotals Check(const std::vector<uint8_t>& stream) {
  StreamChecker checker;
  checker.Feed(stream.data(), stream.size());
  EXPECT_EQ(checker.PendingBytes(), 0u);
  return checker.Totals();
}

TEST(Crc32Mpeg, MatchesTheStandardCheckValue) {
  const char text[] = "123456789";
  EXPECT_EQ(Crc32Mpeg(reinterpret_cast<const uint8_t*>(text), 9), 0x0376E6E7u);
}

TEST(StreamGenerator, EverySectionCarriesAValidChecksum) {
  const std::vector<uint8_t> stream = Generate(200);
  int sections = 0;
  for (size_t i = 0; i < 200; ++i) {
    const uint8_t* packet = Packet(stream, i);
    const uint16_t pid = PacketPid(packet);
    if (pid != kPidPat && pid != 0x0100 && pid != kPidSdt) continue;
    ASSERT_TRUE(packet[1] & 0x40) << "section packets start a unit";
    const uint8_t* section = packet + 4 + 1 + packet[4];
    section += 1 + section[0];  // pointer_field
    const size_t length = 3 + (((section[1] & 0x0Fu) << 8) | section[2]);
    // The CRC over a section including its own CRC is zero.
    EXPECT_EQ(Crc32Mpeg(section, length), 0u) << "pid " << pid;
    ++sections;
  }
  EXPECT_GE(sections, 3);
}

TEST(StreamGenerator, LongStreamIsContinuousAndStampedInOrder) {
  // 40000 packets at 5 Mbit/s (12 s): every PID's counter wraps many times.
  GeneratorSettings settings;
  settings.BitRate = 5000000;
  const std::vector<uint8_t> stream = Generate(40000, settings);
  const StreamTotals totals = Check(stream);
  EXPECT_EQ(totals.Packets, 40000u);
  EXPECT_EQ(totals.ContinuityErrors, 0u);
  EXPECT_EQ(totals.DuplicatePackets, 0u);
  EXPECT_EQ(totals.SyncLosses, 0u);
  EXPECT_EQ(totals.StampedPackets, 40000u);
  EXPECT_EQ(totals.FirstStamp, 0u);
  EXPECT_EQ(totals.LastStamp, 39999u);
  EXPECT_EQ(totals.StampsMissing, 0u);
  EXPECT_EQ(totals.StampsOutOfOrder, 0u);
  EXPECT_GT(totals.PidPackets[0x0101], 16u);
  EXPECT_GT(totals.PidPackets[kPidPat], 16u);
}

TEST(StreamGenerator, PcrFollowsTheMultiplexBitrate) {
  GeneratorSettings settings;
  settings.BitRate = 5000000;
  const StreamTotals totals = Check(Generate(20000, settings));
  EXPECT_EQ(totals.PcrPid, 0x0101);
  EXPECT_NEAR(PcrBitRate(totals), 5000000.0, 5000.0);
}

TEST(StreamGenerator, StampsWrapAt32BitsWithoutLoss) {
  GeneratorSettings settings;
  settings.FirstStamp = 0xFFFFFFF0u;
  const StreamTotals totals = Check(Generate(100, settings));
  EXPECT_EQ(totals.FirstStamp, 0xFFFFFFF0u);
  EXPECT_EQ(totals.LastStamp, 0x53u);
  EXPECT_EQ(totals.StampsMissing, 0u);
  EXPECT_EQ(totals.StampsOutOfOrder, 0u);
}

TEST(StreamChecker, SplitBlocksGiveTheSameTotalsAsWholePackets) {
  const std::vector<uint8_t> stream = Generate(3000);
  const StreamTotals whole = Check(stream);
  for (size_t blockSize : {1u, 7u, 187u, 189u, 376u, 4096u}) {
    StreamChecker checker;
    for (size_t at = 0; at < stream.size(); at += blockSize) {
      checker.Feed(stream.data() + at, std::min(blockSize, stream.size() - at));
    }
    const StreamTotals& split = checker.Totals();
    EXPECT_EQ(split.Packets, whole.Packets) << blockSize;
    EXPECT_EQ(split.Bytes, whole.Bytes) << blockSize;
    EXPECT_EQ(split.ContinuityErrors, 0u) << blockSize;
    EXPECT_EQ(split.StampsMissing, 0u) << blockSize;
    EXPECT_EQ(split.PidPackets[0x0101], whole.PidPackets[0x0101]) << blockSize;
  }
}

// Damage done to a generated stream of audio packets and what it must show.
enum class Damage { DropOne, RepeatOne, RepeatTwice, SwapTwo, BreakSync, Jump, AnnouncedJump };

struct DamageCase {
  const char* Name;
  Damage What;
  uint64_t ContinuityErrors;
  uint64_t Duplicates;
  uint64_t StampsMissing;
  uint64_t StampsOutOfOrder;
  uint64_t SyncLosses;
};

class CheckerDamage : public ::testing::TestWithParam<DamageCase> {};

// Index of the n-th packet of a PID.
size_t NthOfPid(const std::vector<uint8_t>& stream, uint16_t pid, int n) {
  for (size_t i = 0; i * kTsPacketSize < stream.size(); ++i) {
    if (PacketPid(Packet(stream, i)) == pid && n-- == 0) return i;
  }
  ADD_FAILURE() << "too few packets of PID " << pid;
  return 0;
}

TEST_P(CheckerDamage, IsCounted) {
  const DamageCase& c = GetParam();
  // 2 Mbit/s, 3 s: audio frames of three adjacent packets among null packets.
  GeneratorSettings settings;
  settings.BitRate = 2000000;
  std::vector<uint8_t> stream = Generate(4000, settings);
  const size_t at = NthOfPid(stream, 0x0101, 18) * kTsPacketSize;
  std::vector<uint8_t> packet(stream.begin() + at, stream.begin() + at + kTsPacketSize);
  switch (c.What) {
    case Damage::DropOne:
      stream.erase(stream.begin() + at, stream.begin() + at + kTsPacketSize);
      break;
    case Damage::RepeatOne:
      stream.insert(stream.begin() + at, packet.begin(), packet.end());
      break;
    case Damage::RepeatTwice:
      stream.insert(stream.begin() + at, packet.begin(), packet.end());
      stream.insert(stream.begin() + at, packet.begin(), packet.end());
      break;
    case Damage::SwapTwo: {
      // With the next packet, the second of the same audio frame.
      const size_t next = NthOfPid(stream, 0x0101, 19) * kTsPacketSize;
      ASSERT_EQ(next, at + kTsPacketSize);
      std::swap_ranges(stream.begin() + at, stream.begin() + at + kTsPacketSize,
                       stream.begin() + next);
      break;
    }
    case Damage::BreakSync:
      stream[at] = 0x00;
      break;
    case Damage::Jump:
    case Damage::AnnouncedJump:
      // From this packet on the PID's counters run 5 ahead; announced by the
      // discontinuity indicator, that is no error.
      for (size_t i = at; i < stream.size(); i += kTsPacketSize) {
        uint8_t* p = stream.data() + i;
        if (PacketPid(p) == 0x0101) SetPacketContinuity(p, PacketContinuity(p) + 5);
      }
      if (c.What == Damage::AnnouncedJump) stream[at + 5] |= 0x80;
      break;
  }
  const StreamTotals totals = Check(stream);
  EXPECT_EQ(totals.ContinuityErrors, c.ContinuityErrors);
  EXPECT_EQ(totals.DuplicatePackets, c.Duplicates);
  EXPECT_EQ(totals.StampsMissing, c.StampsMissing);
  EXPECT_EQ(totals.StampsOutOfOrder, c.StampsOutOfOrder);
  EXPECT_EQ(totals.SyncLosses, c.SyncLosses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckerDamage,
    ::testing::Values(
        DamageCase{"DropOne", Damage::DropOne, 1, 0, 1, 0, 0},
        DamageCase{"RepeatOne", Damage::RepeatOne, 0, 1, 0, 1, 0},
        DamageCase{"RepeatTwice", Damage::RepeatTwice, 1, 1, 0, 2, 0},
        // Two neighbours swapped: three counter jumps (c, c+2, c+1, c+3), one
        // number skipped on each side of a step back.
        DamageCase{"SwapTwo", Damage::SwapTwo, 3, 0, 2, 1, 0},
        // The broken packet is skipped byte by byte until the next sync byte;
        // its loss shows in the counters and the stamps.
        DamageCase{"BreakSync", Damage::BreakSync, 1, 0, 1, 0, 1},
        DamageCase{"Jump", Damage::Jump, 1, 0, 0, 0, 0},
        DamageCase{"AnnouncedJump", Damage::AnnouncedJump, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.Name); });

}  // namespace
