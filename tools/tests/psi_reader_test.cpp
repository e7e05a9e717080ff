// The section reader: sections as multiplexers pack them (one per packet,
// back to back, across packets), damaged ones (a bad CRC, a lost or
// repeated packet, a transport error), new versions, and the tables' content:
// each stream type of a PMT with its descriptors, service names in DVB's
// character tables.
#include <gtest/gtest.h>

#include "tools/probe/report/programme_report.h"
#include "tools/tests/psi_builders.h"
#include "tools/ts/dvb_text.h"
#include "tools/ts/psi_reader.h"
#include "tools/ts/psi_tables.h"

namespace {

// The multiplex of most cases: programmes 1 and 2 (PMT PIDs 0x100 and
// 0x200), the network PID 0x10, and an SDT naming both.
Bytes Pat(uint8_t version = 0) { return PatSection(version, {{0, 0x10}, {1, 0x100}, {2, 0x200}}); }
Bytes Pmt1() {
  return PmtSection(1, 0, 0x101, {{0x02, 0x101, {}}, {0x03, 0x102, Language("deu")}});
}
Bytes Pmt2() { return PmtSection(2, 0, 0x201, {{0x03, 0x201, {}}}); }
Bytes Sdt() {
  return SdtSection(0, {{1, 0x01, "Provider A", "One"}, {2, 0x02, "Provider B", "Two"}});
}

// A PMT long enough to need two packets and a bit.
Bytes LongPmt1() {
  std::vector<StreamLine> streams;
  for (uint16_t i = 0; i < 40; ++i) {
    streams.push_back({0x03, static_cast<uint16_t>(0x101 + i), Language("eng")});
  }
  return PmtSection(1, 0, 0x101, streams);
}

struct Counters {
  unsigned Pat = 0, Pmt1 = 0, Pmt2 = 0, Sdt = 0;
};

// Everything but programme 1's PMT, each table in packets of its own.
Bytes Rest(Counters* counters) {
  Bytes stream = PackSections(0x0000, {Pat()}, &counters->Pat);
  Append(&stream, PackSections(0x0200, {Pmt2()}, &counters->Pmt2));
  Append(&stream, PackSections(0x0011, {Sdt()}, &counters->Sdt));
  return stream;
}

Bytes Plain(Counters* counters) {
  Bytes stream = Rest(counters);
  Append(&stream, PackSections(0x0100, {Pmt1()}, &counters->Pmt1));
  return stream;
}

Bytes Plain() {
  Counters counters;
  return Plain(&counters);
}

Bytes BadCrcOnNewVersion() {
  Counters counters;
  Bytes stream = Plain(&counters);
  Bytes pat = PatSection(1, {{2, 0x200}});
  pat.back() ^= 0x01;
  Append(&stream, PackSections(0x0000, {pat}, &counters.Pat));
  return stream;
}

Bytes NewVersion() {
  Counters counters;
  Bytes stream = Plain(&counters);
  Append(&stream, PackSections(0x0000, {PatSection(1, {{2, 0x200}})}, &counters.Pat));
  return stream;
}

Bytes NextVersionNotYetCurrent() {
  Counters counters;
  Bytes stream = Plain(&counters);
  Append(&stream, PackSections(0x0000, {PatSection(1, {{2, 0x200}}, false)}, &counters.Pat));
  return stream;
}

Bytes SplitAcrossPackets() {
  Counters counters;
  Bytes stream = Rest(&counters);
  Append(&stream, PackSections(0x0100, {LongPmt1()}, &counters.Pmt1));
  return stream;
}

// The SDT after another table on its PID: it begins inside the first
// packet and ends in the second, whose pointer field skips its tail.
Bytes BackToBack() {
  Counters counters;
  Bytes stream = PackSections(0x0000, {Pat()}, &counters.Pat);
  Append(&stream, PackSections(0x0100, {Pmt1()}, &counters.Pmt1));
  Append(&stream, PackSections(0x0200, {Pmt2()}, &counters.Pmt2));
  const Bytes bouquet = MakeSection(0x4A, 1, 0, Bytes(150, 0x5A));
  Append(&stream, PackSections(0x0011, {bouquet, Sdt(), bouquet}, &counters.Sdt));
  return stream;
}

Bytes LostPacketInside() {
  Bytes stream = SplitAcrossPackets();
  // The PMT's second packet of three (PAT, PMT 2 and SDT take one each).
  stream.erase(stream.begin() + 4 * kTsPacketSize, stream.begin() + 5 * kTsPacketSize);
  return stream;
}

Bytes RepeatedPacketInside() {
  Bytes stream = SplitAcrossPackets();
  const Bytes again(stream.begin() + 4 * kTsPacketSize, stream.begin() + 5 * kTsPacketSize);
  stream.insert(stream.begin() + 5 * kTsPacketSize, again.begin(), again.end());
  return stream;
}

Bytes TransportErrorInside() {
  Bytes stream = SplitAcrossPackets();
  stream[4 * kTsPacketSize + 1] |= 0x80;
  return stream;
}

Bytes PmtFromAnotherPid() {
  Counters counters;
  Bytes stream = Rest(&counters);
  Append(&stream, PackSections(0x0300, {Pmt1()}, &counters.Pmt1));
  return stream;
}

// The SDT after a bouquet table that ends in the second packet: it begins
// where that packet's pointer field says, not at the start of the payload.
Bytes SectionAfterPointer() {
  Counters counters;
  Bytes stream = PackSections(0x0000, {Pat()}, &counters.Pat);
  Append(&stream, PackSections(0x0100, {Pmt1()}, &counters.Pmt1));
  Append(&stream, PackSections(0x0200, {Pmt2()}, &counters.Pmt2));
  const Bytes bouquet = MakeSection(0x4A, 1, 0, Bytes(200, 0x5A));
  Append(&stream, PackSections(0x0011, {bouquet, Sdt()}, &counters.Sdt));
  return stream;
}

// The section given its number and the table's last number, with a new CRC.
Bytes Numbered(Bytes section, uint8_t number, uint8_t last) {
  section.resize(section.size() - 4);
  section[6] = number;
  section[7] = last;
  SealSection(&section);
  return section;
}

// A PAT of two sections, then a new version of one section: the second
// section of the old version goes with it.
Bytes PatSectionsReplaced() {
  Counters counters;
  const Bytes first = Numbered(PatSection(0, {{0, 0x10}, {1, 0x100}}), 0, 1);
  const Bytes second = Numbered(PatSection(0, {{2, 0x200}}), 1, 1);
  Bytes stream = PackSections(0x0000, {first, second}, &counters.Pat);
  Append(&stream, PackSections(0x0100, {Pmt1()}, &counters.Pmt1));
  Append(&stream, PackSections(0x0200, {Pmt2()}, &counters.Pmt2));
  Append(&stream, PackSections(0x0011, {Sdt()}, &counters.Sdt));
  Append(&stream, PackSections(0x0000, {PatSection(1, {{1, 0x100}})}, &counters.Pat));
  return stream;
}

// Version 17, then 1: they differ in the fifth bit alone.
Bytes VersionSeventeenThenOne() {
  Counters counters;
  Bytes stream = PackSections(0x0000, {Pat(17)}, &counters.Pat);
  Append(&stream, PackSections(0x0100, {Pmt1()}, &counters.Pmt1));
  Append(&stream, PackSections(0x0200, {Pmt2()}, &counters.Pmt2));
  Append(&stream, PackSections(0x0011, {Sdt()}, &counters.Sdt));
  Append(&stream, PackSections(0x0000, {PatSection(1, {{2, 0x200}})}, &counters.Pat));
  return stream;
}

// Programme 1's PMT, a new version, on programme 2's PMT PID: a PID the
// reader listens to, but not the one the PAT names for programme 1.
Bytes PmtOnAnotherPmtPid() {
  Counters counters;
  Bytes stream = Plain(&counters);
  Append(&stream, PackSections(0x0200, {PmtSection(1, 1, 0x101, {{0x03, 0x101, {}}})},
                               &counters.Pmt2));
  return stream;
}

// A new PAT moves programme 1's PMT to 0x300: the map read from 0x100 no
// longer counts, and none has come from 0x300 yet.
Bytes PmtPidMoved() {
  Counters counters;
  Bytes stream = Plain(&counters);
  Append(&stream,
         PackSections(0x0000, {PatSection(1, {{1, 0x300}, {2, 0x200}})}, &counters.Pat));
  return stream;
}

struct ReaderCase {
  const char* Name;
  Bytes (*Stream)();
  size_t Programmes;
  bool FirstHasMap;
  size_t FirstStreams;
  const char* FirstName;  // programme 1's service name, or "" when it has none
  uint64_t BadCrc;
  uint64_t Dropped;
  uint64_t NewVersions;
};

const ReaderCase kReaderCases[] = {
    {"one table per packet", Plain, 2, true, 2, "One", 0, 0, 0},
    {"a bad CRC is counted and the section ignored", BadCrcOnNewVersion, 2, true, 2, "One", 1,
     0, 0},
    {"a new version replaces the old", NewVersion, 1, true, 1, "Two", 0, 0, 1},
    {"a version announced as next waits", NextVersionNotYetCurrent, 2, true, 2, "One", 0, 0, 0},
    {"a section split across packets", SplitAcrossPackets, 2, true, 40, "One", 0, 0, 0},
    {"sections back to back, one across a pointer field", BackToBack, 2, true, 2, "One", 0, 0, 0},
    {"a lost packet drops the section it cut", LostPacketInside, 2, false, 0, "One", 0, 1, 0},
    {"a repeated packet is read once", RepeatedPacketInside, 2, true, 40, "One", 0, 0, 0},
    {"a transport error drops the section", TransportErrorInside, 2, false, 0, "One", 0, 1, 0},
    {"a PMT on a PID the PAT does not name", PmtFromAnotherPid, 2, false, 0, "One", 0, 0, 0},
    {"a section that begins after a pointer field", SectionAfterPointer, 2, true, 2, "One", 0, 0,
     0},
    {"a new PAT version drops every section of the old", PatSectionsReplaced, 1, true, 2, "One",
     0, 0, 1},
    {"versions have 5 bits: 17, then 1 is new", VersionSeventeenThenOne, 1, true, 1, "Two", 0,
     0, 1},
    {"a PMT on another programme's PMT PID", PmtOnAnotherPmtPid, 2, true, 2, "One", 0, 0, 0},
    {"a PAT that moves a PMT to another PID", PmtPidMoved, 2, false, 0, "One", 0, 0, 1},
};

TEST(PsiReader, TableOfStreams) {
  for (const ReaderCase& row : kReaderCases) {
    SCOPED_TRACE(row.Name);
    const Bytes stream = row.Stream();
    ASSERT_EQ(stream.size() % kTsPacketSize, 0u);
    PsiReader reader;
    for (size_t at = 0; at < stream.size(); at += kTsPacketSize) reader.Feed(stream.data() + at);
    const std::vector<Programme> programmes = reader.Programmes();
    ASSERT_EQ(programmes.size(), row.Programmes);
    const Programme& first = programmes[0];
    EXPECT_EQ(first.HaveMap, row.FirstHasMap);
    EXPECT_EQ(first.Map.Streams.size(), row.FirstStreams);
    EXPECT_EQ(first.HaveService ? first.Service.Name : "", row.FirstName);
    EXPECT_EQ(reader.Counts().Sections.BadCrc, row.BadCrc);
    EXPECT_EQ(reader.Counts().Sections.Dropped, row.Dropped);
    EXPECT_EQ(reader.Counts().NewVersions, row.NewVersions);
  }
}

TEST(PsiReader, ProgrammesCarryTheirTables) {
  PsiReader reader;
  const Bytes stream = Plain();
  for (size_t at = 0; at < stream.size(); at += kTsPacketSize) reader.Feed(stream.data() + at);
  const std::vector<Programme> programmes = reader.Programmes();
  ASSERT_EQ(programmes.size(), 2u);
  EXPECT_EQ(programmes[0].Number, 1);
  EXPECT_EQ(programmes[0].PmtPid, 0x100);
  EXPECT_EQ(programmes[0].Map.PcrPid, 0x101);
  EXPECT_EQ(programmes[0].Service.Provider, "Provider A");
  EXPECT_EQ(programmes[0].Service.ServiceType, 0x01);
  EXPECT_EQ(programmes[0].Map.Streams[1].Language, "deu");
  EXPECT_EQ(programmes[1].Number, 2);
  EXPECT_EQ(programmes[1].Service.Name, "Two");
  EXPECT_STREQ(ServiceTypeWords(programmes[1].Service.ServiceType), "digital radio");
  EXPECT_EQ(reader.NetworkPid(), 0x10);
  EXPECT_EQ(reader.PatVersionNumber(), 0);
  EXPECT_EQ(reader.Counts().Sections.Good, 4u);
}

// Every stream type with the descriptors that say what it holds.
TEST(PsiTables, PmtStreamTypesAndLanguages) {
  const struct {
    uint8_t Type;
    Bytes Descriptors;
    const char* Words;  // null: shown by number
    const char* Language;
  } kStreams[] = {
      {0x01, {}, "MPEG-1 video", ""},
      {0x02, {}, "MPEG-2 video", ""},
      {0x1B, {}, "H.264", ""},
      {0x24, {}, "HEVC", ""},
      {0x03, Language("eng"), "MPEG-1 audio", "eng"},
      {0x04, Language("spa"), "MPEG-2 audio", "spa"},
      {0x0F, Language("fra"), "AAC", "fra"},
      {0x11, {}, "AAC (LATM)", ""},
      {0x06, {0x6A, 1, 0x00, 0x0A, 4, 'd', 'e', 'u', 0}, "AC-3", "deu"},
      {0x06, {0x7A, 1, 0x00}, "E-AC-3", ""},
      {0x06, {0x05, 4, 'A', 'C', '-', '3'}, "AC-3", ""},
      {0x81, Language("eng"), "AC-3", "eng"},
      {0x87, {}, "E-AC-3", ""},
      {0x06, {0x56, 5, 'n', 'o', 'r', 0x09, 0x00}, "teletext", "nor"},
      {0x06, {0x59, 8, 'f', 'i', 'n', 0x10, 0, 1, 0, 1}, "DVB subtitles", "fin"},
      {0x06, {}, "private data", ""},
      {0x05, {}, "private sections", ""},
      {0x86, {}, nullptr, ""},
  };
  std::vector<StreamLine> lines;
  for (size_t i = 0; i < sizeof kStreams / sizeof kStreams[0]; ++i) {
    lines.push_back({kStreams[i].Type, static_cast<uint16_t>(0x100 + i), kStreams[i].Descriptors});
  }
  const Bytes section = PmtSection(5, 3, 0x100, lines);
  ProgramMap map;
  ASSERT_TRUE(ParsePmt(section.data(), section.size(), &map));
  EXPECT_EQ(map.ProgramNumber, 5);
  EXPECT_EQ(map.Version, 3);
  ASSERT_EQ(map.Streams.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const char* words = StreamFormatWords(map.Streams[i].Format);
    EXPECT_STREQ(words, kStreams[i].Words);
    EXPECT_EQ(map.Streams[i].Language, kStreams[i].Language);
    EXPECT_EQ(map.Streams[i].Pid, 0x100 + i);
    EXPECT_EQ(map.Streams[i].StreamType, kStreams[i].Type);
  }
}

// Lengths that point past the section: the parsers refuse them.
TEST(PsiTables, LengthsBeyondTheSectionAreRefused) {
  Bytes pmt = PmtSection(1, 0, 0x101, {{0x03, 0x101, Language("eng")}});
  pmt.resize(pmt.size() - 4);  // a new CRC below
  pmt[16] = 0x20;              // the stream's ES_info_length: 32 instead of 6
  SealSection(&pmt);
  ProgramMap map;
  EXPECT_FALSE(ParsePmt(pmt.data(), pmt.size(), &map));

  Bytes sdt = SdtSection(0, {{1, 1, "P", "Name"}});
  sdt.resize(sdt.size() - 4);
  sdt[15] = 0x7F;  // the service's descriptors_loop_length
  SealSection(&sdt);
  ServiceTable table;
  EXPECT_FALSE(ParseSdt(sdt.data(), sdt.size(), &table));
}

TEST(DvbText, CharacterTables) {
  const struct {
    Bytes Text;
    const char* Utf8;
  } kTexts[] = {
      {{'B', 'B', 'C', ' ', 'O', 'n', 'e'}, "BBC One"},
      {{'Z', 0xC8, 'u', 'r', 'i', 'c', 'h'}, "Z\xC3\xBCrich"},             // 6937 diaeresis
      {{'C', 'a', 'f', 0xC2, 'e'}, "Caf\xC3\xA9"},                         // 6937 acute
      {{0x86, 'N', 'e', 'w', 's', 0x87, 0x8A, '2', '4'}, "News 24"},      // emphasis, line break
      {{0x10, 0x00, 0x01, 'K', 0xF6, 'l', 'n'}, "K\xC3\xB6ln"},           // ISO 8859-1
      {{0x05, 'T', 0xFC, 'r'}, "T\xC3\xBCr"},                              // ISO 8859-9
      {{0x15, 'P', 0xC3, 0xA4, 'r'}, "P\xC3\xA4r"},                        // UTF-8
      {{0x15, 'A', 0xC3, 'B', 0xFF}, "A?B?"},                               // broken UTF-8
      {{0x11, 0x04, 0x1F, 0x00, 'x'}, "\xD0\x9Fx"},                        // UCS-2
      {{0x01, 'T', 'V', 0xB0}, "TV?"},                                      // ISO 8859-5
      {{}, ""},
  };
  for (const auto& row : kTexts) {
    EXPECT_EQ(DvbTextToUtf8(row.Text.data(), row.Text.size()), row.Utf8);
  }
}

// The simulator's stream with two programmes reads back as it was made.
TEST(PsiReader, GeneratedStreamWithTwoProgrammes) {
  const Bytes stream = TwoProgrammeStream(2000);
  PsiReader reader;
  for (size_t at = 0; at < stream.size(); at += kTsPacketSize) reader.Feed(stream.data() + at);
  const std::vector<Programme> programmes = reader.Programmes();
  ASSERT_EQ(programmes.size(), 2u);
  EXPECT_EQ(programmes[0].Service.Name, "First");
  EXPECT_EQ(programmes[1].Service.Name, "Second");
  EXPECT_EQ(programmes[1].PmtPid, 0x200);
  ASSERT_EQ(programmes[1].Map.Streams.size(), 1u);
  EXPECT_EQ(programmes[1].Map.Streams[0].Pid, 0x201);
  EXPECT_EQ(programmes[1].Map.PcrPid, 0x201);
  EXPECT_EQ(reader.Counts().Sections.BadCrc, 0u);
  EXPECT_EQ(reader.Counts().Sections.Dropped, 0u);
}

}  // namespace

// The CA PIDs in the programme view: the PMT's ECM PIDs on its programme's
// line and in its JSON entry, the CAT's EMM PID named among the other PIDs.
TEST(ProgrammeView, NamesTheEcmAndEmmPids) {
  const Bytes ca600 = {0x09, 4, 0x0B, 0x00, 0xE6, 0x00};
  const Bytes ca500 = {0x09, 4, 0x0B, 0x00, 0xE5, 0x00};
  Counters counters;
  unsigned pmt = 0, cat = 0, ecm = 0, emm = 0;
  Bytes stream = PackSections(0x0000, {PatSection(0, {{1, 0x100}})}, &counters.Pat);
  for (const Bytes& part :
       {PackSections(0x100, {PmtSection(1, 0, 0x101, {{0x03, 0x101, ca600}})}, &pmt),
        PackSections(0x0001, {MakeSection(0x01, 0xFFFF, 0, ca500)}, &cat),
        PackSections(0x600, {Bytes(20, 0x80)}, &ecm), PackSections(0x500, {Bytes(20, 0x82)}, &emm)}) {
    stream.insert(stream.end(), part.begin(), part.end());
  }
  PsiReader reader;
  StreamTotals totals;
  for (size_t at = 0; at < stream.size(); at += kTsPacketSize) {
    reader.Feed(stream.data() + at);
    ++totals.Packets;
    ++totals.PidPackets[PacketPid(stream.data() + at)];
  }
  EXPECT_EQ(reader.EmmPids(), std::vector<uint16_t>({0x500}));
  const PidRates rates = {&totals, 1.0};
  char buffer[2048] = {};
  FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
  PrintProgrammes(out, reader, rates, -1);
  fclose(out);
  const std::string printed = buffer;
  EXPECT_NE(printed.find("Programme 1: no name in the SDT, PMT 0x0100, PCR 0x0101, ECM 0x0600, "),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("      0x0500  EMM, "), std::string::npos) << printed;
  EXPECT_NE(printed.find("      0x0600  ECM, "), std::string::npos) << printed;
  const std::string json = JsonProgrammeFields(reader, rates, -1).Text();
  EXPECT_NE(json.find("\"ecm_pids\":[1536]"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"pid\":1280,\"name\":\"EMM\""), std::string::npos) << json;
}
