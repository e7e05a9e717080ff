// Writing one programme: chosen by number or by service name, the output
// holds a PAT and an SDT naming that programme alone, its PMT and its
// streams, with continuity counters that run on; its PIDs follow the PMT.
#include <gtest/gtest.h>

#include <set>

#include "tools/probe/helper/programme_filter.h"
#include "tools/tests/psi_builders.h"
#include "tools/ts/psi_reader.h"
#include "tools/ts/stream_checker.h"

namespace {

Bytes Filter(ProgrammeFilter* filter, const Bytes& stream) {
  Bytes out;
  uint8_t kept[ProgrammeFilter::kMaxOutPackets * kTsPacketSize];
  for (size_t at = 0; at < stream.size(); at += kTsPacketSize) {
    const size_t count = filter->Pass(stream.data() + at, kept);
    out.insert(out.end(), kept, kept + count * kTsPacketSize);
  }
  return out;
}

std::vector<uint16_t> Pids(const Bytes& stream) {
  std::vector<uint16_t> pids;
  for (size_t at = 0; at < stream.size(); at += kTsPacketSize) {
    pids.push_back(PacketPid(stream.data() + at));
  }
  return pids;
}

TEST(ProgrammeFilter, OneProgrammeOfTwoByNumberOrName) {
  const Bytes stream = TwoProgrammeStream(4000);  // 3 s: about 30 table bursts

  const struct {
    int32_t Number;
    const char* Name;
    uint16_t Expected;
    const char* Service;
  } kChoices[] = {
      {2, "", 2, "Second"},
      {1, "", 1, "First"},
      {-1, "Second", 2, "Second"},
      {-1, "first", 1, "First"},
  };
  for (const auto& choice : kChoices) {
    SCOPED_TRACE(choice.Expected);
    ProgrammeFilter filter(choice.Number, choice.Name);
    const Bytes out = Filter(&filter, stream);
    const uint16_t pmtPid = choice.Expected == 1 ? 0x100 : 0x200;
    const uint16_t audioPid = static_cast<uint16_t>(pmtPid + 1);
    const std::set<uint16_t> allowed = {kPidPat, kPidSdt, pmtPid, audioPid};
    size_t audioIn = 0;
    for (const uint16_t pid : Pids(stream)) audioIn += pid == audioPid ? 1 : 0;
    size_t audioOut = 0;
    for (const uint16_t pid : Pids(out)) {
      EXPECT_EQ(allowed.count(pid), 1u) << "PID " << pid;
      audioOut += pid == audioPid ? 1 : 0;
    }
    // Everything from the first PMT on: at most the first table burst's
    // worth of audio is missing.
    EXPECT_GT(audioOut + 30, audioIn);
    EXPECT_LE(audioOut, audioIn);

    PsiReader reader;
    StreamChecker checker;
    checker.Feed(out.data(), out.size());
    for (size_t at = 0; at < out.size(); at += kTsPacketSize) reader.Feed(out.data() + at);
    EXPECT_EQ(checker.Totals().ContinuityErrors, 0u);
    EXPECT_EQ(reader.Counts().Sections.BadCrc, 0u);
    const std::vector<Programme> programmes = reader.Programmes();
    ASSERT_EQ(programmes.size(), 1u);
    EXPECT_EQ(programmes[0].Number, choice.Expected);
    EXPECT_EQ(programmes[0].PmtPid, pmtPid);
    EXPECT_TRUE(programmes[0].HaveMap);
    EXPECT_EQ(programmes[0].Service.Name, choice.Service);
    EXPECT_EQ(reader.Services().size(), 1u);
  }
}

// A new PMT version moves the audio from 0x101 to 0x102: from there on the
// new PID is written and the old one is not.
TEST(ProgrammeFilter, PidsFollowThePmt) {
  unsigned patCounter = 0, pmtCounter = 0, firstCounter = 0, secondCounter = 0, otherCounter = 0;
  const Bytes pat = PatSection(0, {{1, 0x100}, {2, 0x200}});
  Bytes stream = PackSections(kPidPat, {pat}, &patCounter);
  const uint8_t versions[2] = {0, 1};
  for (const uint8_t version : versions) {
    const uint16_t audio = version == 0 ? 0x101 : 0x102;
    Append(&stream, PackSections(0x100, {PmtSection(1, version, audio, {{0x03, audio, {}}})},
                                 &pmtCounter));
    for (int i = 0; i < 3; ++i) {
      Append(&stream, PayloadPacket(0x101, &firstCounter));
      Append(&stream, PayloadPacket(0x102, &secondCounter));
      Append(&stream, PayloadPacket(0x201, &otherCounter));
    }
  }
  ProgrammeFilter filter(1, "");
  const Bytes out = Filter(&filter, stream);
  const std::vector<uint16_t> expected = {0x000, 0x100, 0x101, 0x101, 0x101,
                                          0x100, 0x102, 0x102, 0x102};
  EXPECT_EQ(Pids(out), expected);

  // The PAT written lists programme 1 alone, with a CRC of its own.
  PsiReader reader;
  reader.Feed(out.data());
  const std::vector<Programme> programmes = reader.Programmes();
  ASSERT_EQ(programmes.size(), 1u);
  EXPECT_EQ(programmes[0].Number, 1);
  EXPECT_EQ(reader.Counts().Sections.Good, 1u);
}

// The PCR on a PID of its own, which no elementary stream of the programme
// uses: it is written all the same, or the recording has no clock.
TEST(ProgrammeFilter, APcrPidOfItsOwnIsWritten) {
  unsigned patCounter = 0, pmtCounter = 0, pcrCounter = 0, audioCounter = 0, otherCounter = 0;
  Bytes stream = PackSections(kPidPat, {PatSection(0, {{1, 0x100}, {2, 0x200}})}, &patCounter);
  Append(&stream, PackSections(0x100, {PmtSection(1, 0, 0x1FF, {{0x03, 0x101, {}}})},
                               &pmtCounter));
  Append(&stream, PayloadPacket(0x1FF, &pcrCounter));
  Append(&stream, PayloadPacket(0x101, &audioCounter));
  Append(&stream, PayloadPacket(0x201, &otherCounter));
  ProgrammeFilter filter(1, "");
  const std::vector<uint16_t> expected = {0x000, 0x100, 0x1FF, 0x101};
  EXPECT_EQ(Pids(Filter(&filter, stream)), expected);
}

// After the section, the packets of the PAT, PMT and SDT written are
// stuffed with 0xFF: a reader takes that for "no further section", where
// zeros would begin a PAT section.
TEST(ProgrammeFilter, WrittenTablesAreStuffedWith0xFF) {
  ProgrammeFilter filter(2, "");
  const Bytes out = Filter(&filter, TwoProgrammeStream(1000));
  std::set<uint16_t> seen;
  for (size_t at = 0; at < out.size(); at += kTsPacketSize) {
    const uint8_t* packet = out.data() + at;
    const uint16_t pid = PacketPid(packet);
    if (pid != kPidPat && pid != kPidSdt && pid != 0x200) continue;
    seen.insert(pid);
    // The tables of this stream fit one packet each: pointer field 0, then
    // the section.
    ASSERT_NE(packet[1] & 0x40u, 0u);
    ASSERT_EQ(packet[4], 0u);
    const size_t end = 5 + 3 + ((packet[6] & 0x0Fu) << 8 | packet[7]);
    ASSERT_LE(end, kTsPacketSize);
    for (size_t i = end; i < kTsPacketSize; ++i) {
      ASSERT_EQ(packet[i], 0xFF) << "PID " << pid << ", byte " << i;
    }
  }
  EXPECT_EQ(seen, (std::set<uint16_t>{kPidPat, kPidSdt, 0x200}));
}

// Asked for a programme the multiplex does not carry: nothing is written.
TEST(ProgrammeFilter, AbsentProgrammeWritesNothing) {
  unsigned patCounter = 0, pmtCounter = 0, sdtCounter = 0;
  Bytes stream = PackSections(kPidPat, {PatSection(0, {{1, 0x100}})}, &patCounter);
  Append(&stream, PackSections(0x100, {PmtSection(1, 0, 0x101, {{0x03, 0x101, {}}})},
                               &pmtCounter));
  Append(&stream, PackSections(kPidSdt, {SdtSection(0, {{1, 1, "P", "One"}})}, &sdtCounter));
  ProgrammeFilter byNumber(9, "");
  EXPECT_TRUE(Filter(&byNumber, stream).empty());
  ProgrammeFilter byName(-1, "Nine");
  EXPECT_TRUE(Filter(&byName, stream).empty());
}

}  // namespace
