// The stream generator and checker: PSI checksums, continuity counters and
// stamps across their wrap, and the damage the checker must see.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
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
      // Each block a heap copy of its own, as a driver hands them over: a
      // byte read past a block is then a wrong byte (and a sanitizer error).
      // Blocks of 187 bytes end one byte short of a whole packet.
      const size_t length = std::min(blockSize, stream.size() - at);
      const std::vector<uint8_t> block(stream.begin() + at, stream.begin() + at + length);
      checker.Feed(block.data(), block.size());
    }
    const StreamTotals& split = checker.Totals();
    EXPECT_EQ(split.Packets, whole.Packets) << blockSize;
    EXPECT_EQ(split.Bytes, whole.Bytes) << blockSize;
    EXPECT_EQ(split.SyncLosses, 0u) << blockSize;
    EXPECT_EQ(split.SkippedBytes, 0u) << blockSize;
    EXPECT_EQ(checker.PendingBytes(), 0u) << blockSize;
    EXPECT_EQ(split.ContinuityErrors, 0u) << blockSize;
    EXPECT_EQ(split.StampsMissing, 0u) << blockSize;
    EXPECT_EQ(split.PidPackets[0x0101], whole.PidPackets[0x0101]) << blockSize;
  }
}

// A hand-built packet of the audio PID whose adaptation field is `length`
// bytes long: the flags, then `fields`, then stuffing. Payload follows when
// the field leaves room for it.
std::vector<uint8_t> AdaptationPacket(uint8_t length, uint8_t flags,
                                      const std::vector<uint8_t>& fields, unsigned counter = 0) {
  std::vector<uint8_t> packet(kTsPacketSize, 0xFF);
  packet[0] = kTsSyncByte;
  packet[1] = 0x01;
  packet[2] = 0x01;
  const bool payload = 5u + length < kTsPacketSize;
  packet[3] = static_cast<uint8_t>((payload ? 0x30u : 0x20u) | (counter & 0x0Fu));
  packet[4] = length;
  packet[5] = flags;
  std::copy(fields.begin(), fields.end(), packet.begin() + 6);
  return packet;
}

// Damage done to a generated stream of audio packets and what it must show.
enum class Damage {
  DropOne,
  DropThree,
  RepeatOne,
  RepeatTwice,
  RepeatTwoApart,
  SwapTwo,
  BreakSync,
  BreakSyncTwice,
  BreakSyncOfTwoInARow,
  SlipFiveBytes,
  SlipWithAStraySyncByte,
  Jump,
  AnnouncedJump,
  JoinMidStream,
  TwoAdaptationOnly,
  AdaptationOnlyStepsCounter,
  TransportErrors,
};

struct DamageCase {
  const char* Name;
  Damage What;
  uint64_t ContinuityErrors;
  uint64_t Duplicates;
  uint64_t StampsMissing;
  uint64_t StampsOutOfOrder;
  uint64_t SyncByteErrors;
  uint64_t SyncLosses;
  uint64_t SkippedBytes;
  uint64_t TransportErrors;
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

void InsertPacket(std::vector<uint8_t>* stream, size_t at, const std::vector<uint8_t>& packet) {
  stream->insert(stream->begin() + static_cast<ptrdiff_t>(at), packet.begin(), packet.end());
}

// From byte `from` on, the audio PID's counters run `by` ahead.
void ShiftCounters(std::vector<uint8_t>* stream, size_t from, unsigned by) {
  for (size_t i = from; i < stream->size(); i += kTsPacketSize) {
    uint8_t* p = stream->data() + i;
    if (PacketPid(p) == 0x0101) SetPacketContinuity(p, PacketContinuity(p) + by);
  }
}

// The damages of the continuity counters, at the audio packet at `at`.
void DamageCounters(Damage what, std::vector<uint8_t>* stream, size_t at) {
  const unsigned counter = PacketContinuity(stream->data() + at);
  switch (what) {
    case Damage::Jump:
    case Damage::AnnouncedJump:
      // From this packet on the PID's counters run 5 ahead; announced by the
      // discontinuity indicator, that is no error.
      ShiftCounters(stream, at, 5);
      if (what == Damage::AnnouncedJump) (*stream)[at + 5] |= 0x80;
      break;
    case Damage::TwoAdaptationOnly:
      // Like PCR-only packets: adaptation field, no payload, the counter kept.
      InsertPacket(stream, at + kTsPacketSize, AdaptationPacket(183, 0x00, {}, counter));
      InsertPacket(stream, at + kTsPacketSize, AdaptationPacket(183, 0x00, {}, counter));
      break;
    case Damage::AdaptationOnlyStepsCounter:
      // One that steps the counter as if it carried payload; the packets
      // after it are numbered on from it.
      ShiftCounters(stream, at + kTsPacketSize, 1);
      InsertPacket(stream, at + kTsPacketSize, AdaptationPacket(183, 0x00, {}, counter + 1));
      break;
    default:
      break;
  }
}

// at, later: where the 18th and the 60th audio packet begin, far apart.
void DamageStream(Damage what, std::vector<uint8_t>* stream, size_t at, size_t later) {
  std::vector<uint8_t>& s = *stream;
  const std::vector<uint8_t> packet(s.begin() + at, s.begin() + at + kTsPacketSize);
  switch (what) {
    case Damage::DropOne:
    case Damage::DropThree:
      s.erase(s.begin() + at, s.begin() + at + (what == Damage::DropOne ? 1 : 3) * kTsPacketSize);
      break;
    case Damage::RepeatOne:
      InsertPacket(stream, at, packet);
      break;
    case Damage::RepeatTwice:
      InsertPacket(stream, at, packet);
      InsertPacket(stream, at, packet);
      break;
    case Damage::RepeatTwoApart:
      InsertPacket(stream, later, {s.begin() + later, s.begin() + later + kTsPacketSize});
      InsertPacket(stream, at, packet);
      break;
    case Damage::SwapTwo: {
      // With the next packet, the second of the same audio frame.
      const size_t next = NthOfPid(s, 0x0101, 19) * kTsPacketSize;
      ASSERT_EQ(next, at + kTsPacketSize);
      std::swap_ranges(s.begin() + at, s.begin() + at + kTsPacketSize, s.begin() + next);
      break;
    }
    case Damage::BreakSync:
    case Damage::BreakSyncTwice:
      s[at] = 0x00;
      if (what == Damage::BreakSyncTwice) s[later] = 0x00;
      break;
    case Damage::BreakSyncOfTwoInARow:
      s[at] = 0x00;
      s[at + kTsPacketSize] = 0x00;
      break;
    case Damage::SlipFiveBytes:
    case Damage::SlipWithAStraySyncByte: {
      // The stray 0x47 has no sync byte a packet after it: no packet starts there.
      uint8_t foreign[5] = {0x00, 0x11, 0x22, 0x33, 0x44};
      if (what == Damage::SlipWithAStraySyncByte) foreign[1] = kTsSyncByte;
      s.insert(s.begin() + at, foreign, foreign + 5);
      ASSERT_NE(s[at + 1 + kTsPacketSize], kTsSyncByte);
      break;
    }
    case Damage::Jump:
    case Damage::AnnouncedJump:
    case Damage::TwoAdaptationOnly:
    case Damage::AdaptationOnlyStepsCounter:
      DamageCounters(what, stream, at);
      break;
    case Damage::JoinMidStream:
      s.erase(s.begin(), s.begin() + at);
      break;
    case Damage::TransportErrors:
      s[at + 1] |= 0x80;
      s[later + 1] |= 0x80;
      break;
  }
}

// The findings as told, summed by kind.
class FindingSums : public StreamObserver {
 public:
  void Found(StreamFinding finding, int32_t, uint64_t count) override {
    Sums[static_cast<size_t>(finding)] += count;
  }
  uint64_t operator[](StreamFinding finding) const { return Sums[static_cast<size_t>(finding)]; }

 private:
  uint64_t Sums[static_cast<size_t>(StreamFinding::Continuity) + 1] = {};
};

TEST_P(CheckerDamage, IsCounted) {
  const DamageCase& c = GetParam();
  // 2 Mbit/s, 3 s: audio frames of three adjacent packets among null packets.
  GeneratorSettings settings;
  settings.BitRate = 2000000;
  std::vector<uint8_t> stream = Generate(4000, settings);
  const size_t at = NthOfPid(stream, 0x0101, 18) * kTsPacketSize;
  const size_t later = NthOfPid(stream, 0x0101, 60) * kTsPacketSize;
  DamageStream(c.What, &stream, at, later);
  StreamChecker checker;
  FindingSums told;
  checker.SetObserver(&told);
  checker.Feed(stream.data(), stream.size());
  EXPECT_EQ(checker.PendingBytes(), 0u);
  const StreamTotals& totals = checker.Totals();
  // Every packet in line is counted, whatever happened to it; only those
  // skipped while the sync was lost are not.
  EXPECT_EQ(totals.Packets, (stream.size() - c.SkippedBytes) / kTsPacketSize);
  EXPECT_EQ(totals.ContinuityErrors, c.ContinuityErrors);
  EXPECT_EQ(totals.DuplicatePackets, c.Duplicates);
  EXPECT_EQ(totals.StampsMissing, c.StampsMissing);
  EXPECT_EQ(totals.StampsOutOfOrder, c.StampsOutOfOrder);
  EXPECT_EQ(totals.SyncByteErrors, c.SyncByteErrors);
  EXPECT_EQ(totals.SyncLosses, c.SyncLosses);
  EXPECT_EQ(totals.SkippedBytes, c.SkippedBytes);
  EXPECT_EQ(totals.TransportErrors, c.TransportErrors);
  // Told as counted, each once.
  EXPECT_EQ(told[StreamFinding::PacketsLost], totals.StampsMissing);
  EXPECT_EQ(told[StreamFinding::Duplicate], totals.DuplicatePackets);
  EXPECT_EQ(told[StreamFinding::OutOfOrder], totals.StampsOutOfOrder);
  EXPECT_EQ(told[StreamFinding::SyncLoss], totals.SyncLosses);
  EXPECT_EQ(told[StreamFinding::SyncByteError], totals.SyncByteErrors);
  EXPECT_EQ(told[StreamFinding::TransportError], totals.TransportErrors);
  EXPECT_EQ(told[StreamFinding::Continuity], totals.ContinuityErrors);
}

// Columns: continuity errors, duplicates, stamps missing, stamps out of
// order, sync byte errors, sync losses, bytes skipped, transport errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckerDamage,
    ::testing::Values(
        DamageCase{"DropOne", Damage::DropOne, 1, 0, 1, 0, 0, 0, 0, 0},
        // One frame of three audio packets lost: one counter jump, three
        // numbers missing.
        DamageCase{"DropThree", Damage::DropThree, 1, 0, 3, 0, 0, 0, 0, 0},
        // A repetition is a duplicate, not also out of order.
        DamageCase{"RepeatOne", Damage::RepeatOne, 0, 1, 0, 0, 0, 0, 0, 0},
        DamageCase{"RepeatTwice", Damage::RepeatTwice, 1, 1, 0, 0, 0, 0, 0, 0},
        // Each repetition on its own is allowed, however many there are.
        DamageCase{"RepeatTwoApart", Damage::RepeatTwoApart, 0, 2, 0, 0, 0, 0, 0, 0},
        // Two neighbours swapped: three counter jumps (c, c+2, c+1, c+3), one
        // number skipped on each side of a step back.
        DamageCase{"SwapTwo", Damage::SwapTwo, 3, 0, 2, 1, 0, 0, 0, 0},
        // The next packet is in line: only the sync byte is damaged, and the
        // packet is checked as any other. Nothing is lost.
        DamageCase{"BreakSync", Damage::BreakSync, 0, 0, 0, 0, 1, 0, 0, 0},
        DamageCase{"BreakSyncTwice", Damage::BreakSyncTwice, 0, 0, 0, 0, 2, 0, 0, 0},
        // Two in a row: the first has no packet in line after it, so the
        // sync is lost; both are skipped byte by byte, and their loss shows
        // in the counters and the stamps.
        DamageCase{"BreakSyncOfTwoInARow", Damage::BreakSyncOfTwoInARow, 1, 0, 2, 0, 0, 1, 376,
                   0},
        // Five foreign bytes between two packets: found again byte by byte,
        // no packet lost.
        DamageCase{"SlipFiveBytes", Damage::SlipFiveBytes, 0, 0, 0, 0, 0, 1, 5, 0},
        // A 0x47 among them is no packet start: the search goes on past it,
        // one loss, the same five bytes.
        DamageCase{"SlipWithAStraySyncByte", Damage::SlipWithAStraySyncByte, 0, 0, 0, 0, 0, 1, 5,
                   0},
        DamageCase{"Jump", Damage::Jump, 1, 0, 0, 0, 0, 0, 0, 0},
        DamageCase{"AnnouncedJump", Damage::AnnouncedJump, 0, 0, 0, 0, 0, 0, 0, 0},
        // A capture that begins mid-stream, where no PID's counter is 0.
        DamageCase{"JoinMidStream", Damage::JoinMidStream, 0, 0, 0, 0, 0, 0, 0, 0},
        DamageCase{"TwoAdaptationOnly", Damage::TwoAdaptationOnly, 0, 0, 0, 0, 0, 0, 0, 0},
        DamageCase{"AdaptationOnlyStepsCounter", Damage::AdaptationOnlyStepsCounter, 1, 0, 0, 0,
                   0, 0, 0, 0},
        // Counted once for each packet that sets the indicator.
        DamageCase{"TransportErrors", Damage::TransportErrors, 0, 0, 0, 0, 0, 0, 0, 2}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.Name); });

TEST(ReadPcr, IsTheBaseTimes300PlusTheExtension) {
  // Base 2^32 + 1 (its top and bottom bits), the six reserved bits, and
  // extension 299 = 0x12B, whose ninth bit shares a byte with the base.
  const std::vector<uint8_t> packet =
      AdaptationPacket(7, 0x10, {0x80, 0x00, 0x00, 0x00, 0xFF, 0x2B});
  uint64_t clock = 0;
  ASSERT_TRUE(ReadPcr(packet.data(), &clock));
  EXPECT_EQ(clock, ((1ull << 32) + 1) * 300 + 299);
}

// Where the stamp may lie in the adaptation field.
struct StampCase {
  const char* Name;
  uint8_t Length;
  uint8_t Flags;
  std::vector<uint8_t> Fields;
};

class FindsTheStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(FindsTheStamp, AndReadsIt) {
  const StampCase& c = GetParam();
  const std::vector<uint8_t> packet = AdaptationPacket(c.Length, c.Flags, c.Fields);
  uint32_t stamp = 0;
  ASSERT_TRUE(ReadStamp(packet.data(), &stamp));
  EXPECT_EQ(stamp, 0x12345678u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindsTheStamp,
    ::testing::Values(
        // PCR and OPCR (flags 0x10, 0x08) come before the private data (0x02).
        StampCase{"AfterPcrAndOpcr", 20, 0x1A,
                  {0, 0, 0, 0, 0x7E, 0,  // PCR
                   0, 0, 0, 0, 0x7E, 0,  // OPCR
                   6, 'Q', 'S', 0x12, 0x34, 0x56, 0x78}},
        // An adaptation field that takes the whole packet: no payload.
        StampCase{"WholePacketAdaptation", 183, 0x02, {6, 'Q', 'S', 0x12, 0x34, 0x56, 0x78}}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return std::string(info.param.Name); });

TEST(PcrBitRate, JumpsOfASecondOrMoreAndStepsBackAreLeftOut) {
  // 4000 packets at 2 Mbit/s: 3 s.
  GeneratorSettings settings;
  settings.BitRate = 2000000;
  const std::vector<uint8_t> stream = Generate(4000, settings);
  // 2 s cut out: the PCR jumps ahead.
  std::vector<uint8_t> cut(stream.begin(), stream.begin() + 700 * kTsPacketSize);
  cut.insert(cut.end(), stream.begin() + 3400 * kTsPacketSize, stream.end());
  // The stream joined to itself: the PCR steps back.
  std::vector<uint8_t> joined = stream;
  joined.insert(joined.end(), stream.begin(), stream.end());
  EXPECT_NEAR(PcrBitRate(Check(cut)), 2000000.0, 2000.0);
  EXPECT_NEAR(PcrBitRate(Check(joined)), 2000000.0, 2000.0);
}

TEST(PcrBitRate, ComesFromTheFirstPidThatCarriesAPcr) {
  // Two programmes mixed packet by packet, each on its own clock: the
  // first's PCRs put the mix at 4 Mbit/s, the second's at 6 Mbit/s.
  GeneratorSettings first;
  first.BitRate = 2000000;
  GeneratorSettings second;
  second.BitRate = 3000000;
  second.PmtPid = 0x0200;
  second.AudioPid = 0x0201;
  const std::vector<uint8_t> one = Generate(3000, first);
  const std::vector<uint8_t> two = Generate(3000, second);
  std::vector<uint8_t> mixed;
  for (size_t i = 0; i < 3000; ++i) {
    mixed.insert(mixed.end(), Packet(one, i), Packet(one, i) + kTsPacketSize);
    mixed.insert(mixed.end(), Packet(two, i), Packet(two, i) + kTsPacketSize);
  }
  const StreamTotals totals = Check(mixed);
  EXPECT_EQ(totals.PcrPid, 0x0101);
  EXPECT_NEAR(PcrBitRate(totals), 4000000.0, 4000.0);
}

}  // namespace

// A re-tune breaks the stream: what comes after it starts afresh (a
// driver numbers its delivery from 0 again, the counters go on from
// wherever the broadcast is). Across a seam nothing is compared; without
// one the same bytes are damage.
struct SeamCase {
  const char* Name;
  size_t Before;          // packets before the break
  size_t Skipped;         // packets of the broadcast not delivered
  uint32_t AfterStamp;    // the first stamp after the break
  size_t CutShort;        // bytes of a packet the break cut off (0: none)
};

class CheckerSeam : public ::testing::TestWithParam<SeamCase> {};

TEST_P(CheckerSeam, IsNotCountedAsDamage) {
  const SeamCase& c = GetParam();
  const std::vector<uint8_t> broadcast = Generate(c.Before + c.Skipped + 600);
  // The counters of the broadcast after the skip, the stamps of a new delivery.
  std::vector<uint8_t> after(broadcast.begin() + (c.Before + c.Skipped) * kTsPacketSize,
                             broadcast.end());
  uint32_t next = c.AfterStamp;
  for (size_t at = 0; at < after.size(); at += kTsPacketSize) {
    const uint8_t* stamp = FindStamp(after.data() + at);
    if (stamp != nullptr) WriteStamp(after.data() + (stamp - after.data()), next++);
  }
  for (const bool seam : {true, false}) {
    StreamChecker checker;
    checker.Feed(broadcast.data(), c.Before * kTsPacketSize + c.CutShort);
    if (seam) checker.Seam();
    checker.Feed(after.data(), after.size());
    const StreamTotals& totals = checker.Totals();
    const uint64_t damage = totals.ContinuityErrors + totals.StampsMissing +
                            totals.StampsOutOfOrder + totals.SyncLosses +
                            totals.DuplicatePackets;
    if (seam) {
      EXPECT_EQ(damage, 0u) << c.Name;
      EXPECT_EQ(totals.Packets, c.Before + 600) << c.Name;
      EXPECT_EQ(totals.SkippedBytes, c.CutShort) << c.Name;
      EXPECT_EQ(totals.FirstStamp, 0u) << c.Name;
      EXPECT_EQ(checker.PendingBytes(), 0u) << c.Name;
    } else {
      EXPECT_GT(damage, 0u) << c.Name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ReTune, CheckerSeam,
    ::testing::Values(SeamCase{"stamps from 0 again", 500, 300, 0, 0},
                      SeamCase{"stamps jump ahead", 500, 37, 90000, 0},
                      SeamCase{"a packet cut short", 500, 300, 0, 100}),
    [](const ::testing::TestParamInfo<SeamCase>& info) {
      std::string name = info.param.Name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });
