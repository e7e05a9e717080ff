// The TR 101 290 monitor from small streams built here, each packet with
// its time of arrival: for every indicator the cases on both sides of its
// limit (the last that does not fire, the first that does), one error per
// occurrence however long, and the stream's own clock where it has PCRs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tools/tests/psi_builders.h"
#include "tools/ts/tr101290.h"

namespace {

// One packet a millisecond: 1.504 Mbit/s, 27000 ticks a packet.
const double kPacket = 0.001;
const uint64_t kTicksPerPacket = 27000;

const uint16_t kPmtPid = 0x100;
const uint16_t kEsPid = 0x101;  // also carries the PCR

struct Timed {
  Bytes Packet;
  double Arrival;
  int Told = -1;  // a finding told here instead of a packet: its Tr101290
};

class Stream {
 public:
  void Add(double at, const Bytes& packets) {
    for (size_t i = 0; i + kTsPacketSize <= packets.size(); i += kTsPacketSize) {
      Packets.push_back({Bytes(packets.begin() + i, packets.begin() + i + kTsPacketSize), at});
    }
  }
  void Sections(double at, uint16_t pid, const Bytes& section) {
    Add(at, PackSections(pid, {section}, &Counters[pid]));
  }
  void Payload(double at, uint16_t pid) { Add(at, PayloadPacket(pid, &Counters[pid])); }
  // Null packets strictly between two times, `count` of them evenly.
  void Nulls(double from, double to, int count) {
    for (int i = 1; i < count; ++i) {
      Add(from + (to - from) * i / count, PayloadPacket(kPidNull, &Counters[kPidNull]));
    }
  }
  // The checker tells of a finding after the packet before it.
  void Tell(double at, Tr101290 indicator) {
    Packets.push_back({Bytes(), at, static_cast<int>(indicator)});
  }
  void Run(Tr101290Monitor* monitor) const {
    for (const Timed& timed : Packets) {
      if (timed.Told >= 0) {
        monitor->Occurred(static_cast<Tr101290>(timed.Told), timed.Arrival);
      } else {
        monitor->Feed(timed.Packet.data(), timed.Arrival);
      }
    }
    monitor->Finish();
  }

  std::vector<Timed> Packets;
  unsigned Counters[kPidCount] = {};
};

Bytes Pat() { return PatSection(0, {{1, kPmtPid}}); }
Bytes Pmt(const Bytes& esDescriptors = {}) {
  return PmtSection(1, 0, kEsPid, {{0x03, kEsPid, esDescriptors}});
}
Bytes CaDescriptor(uint16_t pid) {
  return {0x09, 4, 0x0B, 0x00, static_cast<uint8_t>(0xE0u | (pid >> 8)), static_cast<uint8_t>(pid)};
}
Bytes Cat(uint16_t emmPid) {
  Bytes section = MakeSection(0x01, 0xFFFF, 0, CaDescriptor(emmPid));
  return section;
}
// A TDT (short form), or a TOT with its CRC.
Bytes Tdt() { return {0x70, 0x70, 0x05, 0xE8, 0x00, 0x12, 0x00, 0x00}; }
Bytes Tot() {
  Bytes section = {0x73, 0x70, 0x00, 0xE8, 0x00, 0x12, 0x00, 0x00, 0xF0, 0x00};
  SealSection(&section);
  return section;
}

// A packet of adaptation field only that carries a PCR.
Bytes PcrPacket(uint16_t pid, uint64_t pcr, bool discontinuity = false) {
  Bytes packet(kTsPacketSize, 0xFF);
  packet[0] = kTsSyncByte;
  packet[1] = static_cast<uint8_t>(pid >> 8);
  packet[2] = static_cast<uint8_t>(pid);
  packet[3] = 0x20;
  packet[4] = 183;
  packet[5] = static_cast<uint8_t>(0x10u | (discontinuity ? 0x80u : 0u));
  WritePcr(packet.data() + 6, pcr);
  return packet;
}

// A packet that begins a PES packet, with a PTS or without.
Bytes PesPacket(uint16_t pid, bool pts, unsigned* counter) {
  Bytes packet = PayloadPacket(pid, counter);
  packet[1] |= 0x40;
  const uint8_t header[] = {0, 0, 1, 0xC0, 0, 0, 0x80, static_cast<uint8_t>(pts ? 0x80 : 0), 5,
                            0x21, 0, 1, 0, 1};
  std::copy(header, header + sizeof header, packet.begin() + 4);
  return packet;
}

Bytes Marked(Bytes packet, uint8_t orMask, size_t at) {
  packet[at] |= orMask;
  return packet;
}

// --- Intervals ---------------------------------------------------------------

struct GapRow {
  const char* Name;
  Tr101290 Indicator;
  double Limit;
  void (*Lead)(Stream*);             // what names the PID first, at 0
  void (*Occur)(Stream*, double at);  // one occurrence of what is timed
};

void NoLead(Stream*) {}
void LeadPat(Stream* s) { s->Sections(0, kPidPat, Pat()); }
void LeadTables(Stream* s) {
  s->Sections(0, kPidPat, Pat());
  s->Sections(0, kPmtPid, Pmt());
}
void OccurPat(Stream* s, double at) { s->Sections(at, kPidPat, Pat()); }
void OccurPmt(Stream* s, double at) { s->Sections(at, kPmtPid, Pmt()); }
void OccurEs(Stream* s, double at) { s->Payload(at, kEsPid); }
void OccurPcr(Stream* s, double at) { s->Add(at, PcrPacket(0x300, SecondsToTicks(at))); }
void OccurPts(Stream* s, double at) { s->Add(at, PesPacket(0x300, true, &s->Counters[0x300])); }
void OccurNit(Stream* s, double at) { s->Sections(at, 0x10, MakeSection(0x40, 1, 0, {0xF0, 0, 0xF0, 0})); }
void OccurSdt(Stream* s, double at) { s->Sections(at, 0x11, SdtSection(0, {{1, 1, "P", "N"}})); }
void OccurEit(Stream* s, double at) { s->Sections(at, 0x12, MakeSection(0x4E, 1, 0, {0, 1, 0, 1, 0, 0x4E})); }
void OccurTdt(Stream* s, double at) { s->Sections(at, 0x14, Tdt()); }
void OccurUnreferenced(Stream* s, double at) { s->Payload(at, 0x300); }

const GapRow kGapRows[] = {
    {"PAT", Tr101290::PatError, 0.5, NoLead, OccurPat},
    {"PMT", Tr101290::PmtError, 0.5, LeadPat, OccurPmt},
    {"PID", Tr101290::PidError, 1.0, LeadTables, OccurEs},  // --pid-timeout 1
    {"PCR", Tr101290::PcrRepetitionError, 0.04, NoLead, OccurPcr},
    {"PTS", Tr101290::PtsError, 0.7, NoLead, OccurPts},
    {"NIT", Tr101290::NitError, 10.0, NoLead, OccurNit},
    {"SDT", Tr101290::SdtError, 2.0, NoLead, OccurSdt},
    {"EIT", Tr101290::EitError, 2.0, NoLead, OccurEit},
    {"TDT", Tr101290::TdtError, 30.0, NoLead, OccurTdt},
    {"unreferenced", Tr101290::UnreferencedPid, 0.5, NoLead, OccurUnreferenced},
};

TEST(Tr101290Test, EachIntervalFiresOnceJustPastItsLimit) {
  Tr101290Settings settings;
  settings.PidTimeout = 1.0;
  for (const GapRow& row : kGapRows) {
    // The gap between two occurrences, and the errors it makes.
    const struct {
      double Gap;
      uint64_t Errors;
    } cases[] = {{kPacket, 0}, {row.Limit, 0}, {row.Limit + kPacket, 1}, {4 * row.Limit, 1}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(row.Name) + " gap " + std::to_string(c.Gap));
      Stream stream;
      row.Lead(&stream);
      row.Occur(&stream, 0);
      stream.Nulls(0, c.Gap, 50);  // time passes packet by packet
      row.Occur(&stream, c.Gap);
      Tr101290Monitor monitor(settings);
      stream.Run(&monitor);
      const Tr101290Tally& tally = monitor.Tally(row.Indicator);
      EXPECT_EQ(tally.Count, c.Errors);
      if (Tr101290IsInterval(row.Indicator)) {
        EXPECT_NEAR(tally.LongestSeconds, c.Gap, 1e-7);
      }
      if (c.Errors > 0) {
        EXPECT_GT(tally.FirstSeconds, row.Limit);
      }
    }
  }
}

// "At least every 0.5 s": an interval of exactly the limit is compliant,
// also when a deadline left early by a refresh makes the monitor look at
// every watch just then (the PAT at 0.25 s leaves 0.5 s as the earliest).
TEST(Tr101290Test, AnIntervalOfExactlyTheLimitIsCompliant) {
  const struct {
    double Third;  // the PAT after those at 0 and 0.25 s
    uint64_t Errors;
  } cases[] = {{0.75, 0}, {0.75 + kPacket, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Third);
    Stream stream;
    for (const double at : {0.0, 0.25, c.Third}) stream.Sections(at, kPidPat, Pat());
    Tr101290Monitor monitor;
    stream.Run(&monitor);
    EXPECT_EQ(monitor.Tally(Tr101290::PatError).Count, c.Errors);
  }
}

// Nothing at all after the last occurrence: the error comes with the
// packets that pass the limit, and the open interval counts at the end.
TEST(Tr101290Test, AnIntervalLeftOpenIsMeasuredAtTheEnd) {
  Stream stream;
  OccurPat(&stream, 0);
  stream.Nulls(0, 3.0, 30);
  Tr101290Monitor monitor;
  stream.Run(&monitor);
  EXPECT_EQ(monitor.Tally(Tr101290::PatError).Count, 1u);
  EXPECT_NEAR(monitor.Tally(Tr101290::PatError).FirstSeconds, 0.6, 1e-7);
  EXPECT_NEAR(monitor.Tally(Tr101290::PatError).LongestSeconds, 2.9, 1e-7);
}

// A receiver's first blocks come late and together (a busy machine): the
// PCRs 30 ms apart by their values arrive 200 ms apart, then in bursts.
// Their spacing is the stream's, not the arrival's.
TEST(Tr101290Test, ThePcrSpacingIsTheStreamsFromTheFirstPcrs) {
  Stream stream;
  LeadTables(&stream);
  for (int i = 0; i < 20; ++i) {
    const double arrival = i == 0 ? 0 : 0.2 + 0.1 * (i / 4);
    stream.Add(arrival, PcrPacket(kEsPid, SecondsToTicks(0.03 * i)));
    stream.Nulls(arrival, arrival, 10);
  }
  Tr101290Monitor monitor;
  stream.Run(&monitor);
  EXPECT_EQ(monitor.Tally(Tr101290::PcrRepetitionError).Count, 0u);
  EXPECT_TRUE(monitor.OnPcrClock());
}

TEST(Tr101290Test, PesWithoutPtsDoesNotRenewThePts) {
  Stream stream;
  stream.Add(0, PesPacket(0x300, true, &stream.Counters[0x300]));
  stream.Add(0.5, PesPacket(0x300, false, &stream.Counters[0x300]));
  stream.Add(1.0, PesPacket(0x300, true, &stream.Counters[0x300]));
  Tr101290Monitor monitor;
  stream.Run(&monitor);
  EXPECT_EQ(monitor.Tally(Tr101290::PtsError).Count, 1u);
}

TEST(Tr101290Test, APidNamedInAPmtIsNeverUnreferenced) {
  Stream stream;
  LeadTables(&stream);
  for (int i = 0; i <= 20; ++i) {
    stream.Payload(i * 0.1, kEsPid);
    if (i % 4 == 0) LeadTables(&stream);
  }
  Tr101290Monitor monitor;
  stream.Run(&monitor);
  EXPECT_EQ(monitor.Tally(Tr101290::UnreferencedPid).Count, 0u);
  EXPECT_EQ(monitor.Tally(Tr101290::PidError).Count, 0u);
}

// --- The stream's own clock -----------------------------------------------------

// The first programme's PCR PID carries a PCR every 20 packets, at the byte
// position's time; everything arrives at once, as from a file.
Stream PcrClockStream(int patGapPackets) {
  Stream stream;
  LeadTables(&stream);
  // The PAT again once two PCRs gave the rate, and after the gap.
  const int first = 23;
  const int last = first + patGapPackets;
  for (int slot = 2; slot < last + 40; ++slot) {
    if (slot == first || slot == last) {
      stream.Sections(0, kPidPat, Pat());
    } else if (slot % 20 == 2) {
      stream.Add(0, PcrPacket(kEsPid, static_cast<uint64_t>(slot) * kTicksPerPacket));
    } else {
      stream.Payload(0, kPidNull);
    }
  }
  return stream;
}

TEST(Tr101290Test, IntervalsAreMeasuredByBytePositionOnThePcrClock) {
  const struct {
    int Packets;
    uint64_t Errors;
  } cases[] = {{500, 0}, {501, 1}};
  for (const auto& c : cases) {
    Tr101290Monitor monitor;
    PcrClockStream(c.Packets).Run(&monitor);
    EXPECT_TRUE(monitor.OnPcrClock());
    EXPECT_EQ(monitor.Tally(Tr101290::PatError).Count, c.Errors) << c.Packets;
    EXPECT_NEAR(monitor.Tally(Tr101290::PatError).LongestSeconds, c.Packets * kPacket, 1e-7);
  }
}

TEST(Tr101290Test, WithoutPcrsTheClockIsArrival) {
  Stream stream;
  LeadTables(&stream);
  Tr101290Monitor monitor;
  stream.Run(&monitor);
  EXPECT_FALSE(monitor.OnPcrClock());
}

// --- PCR steps and accuracy --------------------------------------------------------

TEST(Tr101290Test, PcrStepsOutsideZeroTo100msNeedTheIndicator) {
  const int64_t ms100 = kTicksPerSecond / 10;
  const struct {
    int64_t Step;
    bool Indicator;
    uint64_t Errors;
  } cases[] = {
      {0, false, 0},           {ms100, false, 0},      {ms100 + 1, false, 1},
      {kTicksPerSecond, false, 1}, {kTicksPerSecond, true, 0}, {-27000, false, 1},
  };
  for (const auto& c : cases) {
    Stream stream;
    const uint64_t start = 5 * static_cast<uint64_t>(kTicksPerSecond);
    stream.Add(0, PcrPacket(0x300, start));
    stream.Add(0.02, PcrPacket(0x300, start + static_cast<uint64_t>(c.Step), c.Indicator));
    Tr101290Monitor monitor;
    stream.Run(&monitor);
    EXPECT_EQ(monitor.Tally(Tr101290::PcrDiscontinuityIndicatorError).Count, c.Errors) << c.Step;
  }
}

// A PCR flagged as a discontinuity starts the stream clock afresh from
// where it is: the step it makes (here 90 ms where 20 were due) is not
// followed, and the next PCRs run on from it.
TEST(Tr101290Test, AFlaggedDiscontinuityIsNotFollowedByTheClock) {
  Stream stream;
  stream.Sections(0, kPidPat, Pat());
  stream.Sections(0, kPmtPid, Pmt());
  const uint64_t base = 5 * static_cast<uint64_t>(kTicksPerSecond);
  const uint64_t ms20 = kTicksPerSecond / 50;
  for (int k = 0; k <= 5; ++k) {
    const double at = 0.02 * (k + 1);
    const uint64_t jump = k >= 3 ? 70 * ms20 / 20 : 0;  // 70 ms more from the third on
    stream.Add(at, PcrPacket(kEsPid, base + static_cast<uint64_t>(k) * ms20 + jump, k == 3));
    if (k < 5) stream.Nulls(at, at + 0.02, 20);
  }
  Tr101290Monitor monitor;
  stream.Run(&monitor);
  EXPECT_TRUE(monitor.OnPcrClock());
  EXPECT_NEAR(monitor.NowSeconds(), 0.12, 0.002);
  EXPECT_EQ(monitor.Tally(Tr101290::PcrDiscontinuityIndicatorError).Count, 0u);
}

TEST(Tr101290Test, PcrAcrossTheWrapIsNoDiscontinuity) {
  Stream stream;
  stream.Add(0, PcrPacket(0x300, kPcrWrap - 1000));
  stream.Add(0.02, PcrPacket(0x300, 26000));
  Tr101290Monitor monitor;
  stream.Run(&monitor);
  EXPECT_EQ(monitor.Tally(Tr101290::PcrDiscontinuityIndicatorError).Count, 0u);
}

// PCRs every 20 packets at the byte position's time; one of them is off.
TEST(Tr101290Test, APcrMoreThan500nsOffItsBytePositionIsInaccurate) {
  const struct {
    int64_t Offset;  // ticks: 13 are 481 ns, 14 are 519 ns
    uint64_t Errors;
  } cases[] = {{0, 0}, {13, 0}, {-13, 0}, {14, 1}, {-14, 1}, {270, 1}};
  for (const auto& c : cases) {
    Stream stream;
    for (int i = 0; i < 30; ++i) {
      const uint64_t exact = 1000000 + static_cast<uint64_t>(i) * 20 * kTicksPerPacket;
      const int64_t offset = i == 15 ? c.Offset : 0;
      stream.Add(i * 0.02, PcrPacket(0x300, exact + static_cast<uint64_t>(offset)));
      for (int k = 0; k < 19; ++k) stream.Payload(i * 0.02, kPidNull);
    }
    Tr101290Monitor monitor;
    stream.Run(&monitor);
    EXPECT_EQ(monitor.Tally(Tr101290::PcrAccuracyError).Count, c.Errors) << c.Offset;
  }
}

// --- Variable rates and breaks of the time base -------------------------------------

// The tables, then a PCR on the clock's PID every `step` ticks by value,
// interval k carrying counts[k] packets (its PCR's among them) and a last
// PCR closing them; everything arrives at 0, as from a file. The PAT
// comes again at the middle packet of each interval `pats` names.
Stream RatedStream(const std::vector<int>& counts, int64_t step, const std::vector<int>& pats) {
  Stream stream;
  LeadTables(&stream);
  const uint64_t base = 10 * static_cast<uint64_t>(kTicksPerSecond);
  for (size_t k = 0; k <= counts.size(); ++k) {
    stream.Add(0, PcrPacket(kEsPid, base + k * static_cast<uint64_t>(step)));
    if (k == counts.size()) break;
    for (int i = 1; i < counts[k]; ++i) {
      const bool pat = i == counts[k] / 2 &&
                       std::find(pats.begin(), pats.end(), static_cast<int>(k)) != pats.end();
      if (pat) {
        stream.Sections(0, kPidPat, Pat());
      } else {
        stream.Payload(0, kPidNull);
      }
    }
  }
  return stream;
}

// The multiplex rate doubles, halves, or both, between PCRs 30 ms apart:
// each packet is timed between the PCR before it and the one after it, so
// the PCRs' spacing is their values' and the PAT's (in the middle of the
// second and the fifth interval) is 3 intervals exactly.
TEST(Tr101290Test, BetweenPcrsEachPacketIsTimedOnTheLineToTheNext) {
  const int64_t ms30 = 3 * kTicksPerSecond / 100;
  const struct {
    const char* Name;
    std::vector<int> Counts;
  } rows[] = {
      {"doubles", {10, 10, 10, 20, 20, 20}},
      {"halves", {20, 20, 20, 10, 10, 10}},
      {"doubles and halves", {10, 20, 10, 20, 10, 20}},
      {"grows tenfold", {10, 10, 100, 100, 10, 10}},
  };
  for (const auto& row : rows) {
    Tr101290Monitor monitor;
    RatedStream(row.Counts, ms30, {1, 4}).Run(&monitor);
    EXPECT_TRUE(monitor.OnPcrClock()) << row.Name;
    const Tr101290Tally& pcr = monitor.Tally(Tr101290::PcrRepetitionError);
    EXPECT_EQ(pcr.Count, 0u) << row.Name;
    EXPECT_NEAR(pcr.LongestSeconds, 0.03, 1e-9) << row.Name;
    EXPECT_NEAR(monitor.Tally(Tr101290::PatError).LongestSeconds, 0.09, 1e-9) << row.Name;
  }
}

// PCRs 20 packets apart at the byte position's time, ten of them; the
// tenth's step is the row's (late, flagged, backwards, a jump), and it and
// ten more go on at the byte position's time from there. A line kept across a
// jump finds every PCR after it off; one started afresh finds none.
TEST(Tr101290Test, TheAccuracyLineStartsAfreshOnlyWhereTheTimeBaseBreaks) {
  const int64_t second = kTicksPerSecond;
  const struct {
    const char* Name;
    int Packets;     // per interval
    int64_t Offset;  // from the tenth PCR on, beyond the byte position's time
    bool Flagged;
    int64_t Jitter;  // ticks, alternately added and taken off each PCR
    uint64_t Discontinuities;
    uint64_t Inaccurate;
  } rows[] = {
      {"on the line", 20, 0, false, 0, 0, 0},
      {"every step 101 ms, on the line", 101, 0, false, 0, 20, 0},
      // From the third PCR on, each is judged and found 2 us off.
      {"every step 101 ms, 2 us of jitter", 101, 0, false, 54, 20, 19},
      {"flagged, half a second on", 20, second / 2, true, 0, 0, 0},
      {"backwards by a second", 20, -second, false, 0, 1, 0},
      {"a jump of 2 s", 20, 2 * second, false, 0, 1, 0},
      {"half a second late: kept", 20, second / 2, false, 0, 1, 11},
  };
  for (const auto& row : rows) {
    Stream stream;
    for (int i = 0; i <= 20; ++i) {
      int64_t pcr = 100 * second + static_cast<int64_t>(i) * row.Packets * static_cast<int64_t>(kTicksPerPacket);
      if (i >= 10) pcr += row.Offset;
      pcr += i % 2 == 0 ? row.Jitter : -row.Jitter;
      stream.Add(0, PcrPacket(0x300, static_cast<uint64_t>(pcr), row.Flagged && i == 10));
      for (int k = 1; k < row.Packets && i < 20; ++k) stream.Payload(0, kPidNull);
    }
    Tr101290Monitor monitor;
    stream.Run(&monitor);
    EXPECT_EQ(monitor.Tally(Tr101290::PcrDiscontinuityIndicatorError).Count, row.Discontinuities)
        << row.Name;
    EXPECT_EQ(monitor.Tally(Tr101290::PcrAccuracyError).Count, row.Inaccurate) << row.Name;
  }
}

class RateListener final : public Tr101290Listener {
 public:
  void Fired(Tr101290, double) override {}
  void RateVaries(double seconds) override { Said.push_back(seconds); }
  std::vector<double> Said;
};

// Two seconds of PCRs 20 ms apart on the clock's PID, the 50th 100 ticks
// off its byte position. The rate is judged over half-second spans: one
// that varies takes PCR_accuracy out of the measures (the PCR off the line
// included, found before it was known); jitter alone does not, nor a span
// that lost packets.
TEST(Tr101290Test, AVariableRateIsFoundAndItsAccuracyNotMeasured) {
  const struct {
    const char* Name;
    int Later;      // packets per interval from the second second on (20 before)
    int64_t Jitter;  // ticks, alternately added and taken off each PCR
    bool Lose;      // ten packets of the second span lost, a continuity error told
    bool Variable;
    double From;    // when it was found
  } rows[] = {
      {"constant", 20, 0, false, false, 0},
      {"doubles after a second", 40, 0, false, true, 1.5},
      {"1 % more after a second", 20, 0, false, false, 0},
      {"constant, 50 us of jitter", 20, 1350, false, false, 0},
      {"constant, ten packets lost", 20, 0, true, false, 0},
  };
  for (const auto& row : rows) {
    Stream stream;
    LeadTables(&stream);
    uint64_t pcr = 100 * static_cast<uint64_t>(kTicksPerSecond);
    for (int i = 0; i <= 100; ++i) {
      const int packets = i < 50 ? 20 : row.Later;
      const int64_t off = (i == 50 ? 100 : 0) + (i % 2 == 0 ? row.Jitter : -row.Jitter);
      stream.Add(0, PcrPacket(kEsPid, static_cast<uint64_t>(static_cast<int64_t>(pcr) + off)));
      const bool lose = row.Lose && i == 30;
      if (lose) stream.Tell(0, Tr101290::ContinuityCountError);
      for (int k = 1; k < packets - (lose ? 10 : 0); ++k) stream.Payload(0, kPidNull);
      pcr += 20 * kTicksPerPacket;
    }
    Tr101290Monitor monitor;
    RateListener listener;
    monitor.SetListener(&listener);
    stream.Run(&monitor);
    EXPECT_EQ(monitor.VariableRate(), row.Variable) << row.Name;
    if (row.Variable) {
      ASSERT_EQ(listener.Said.size(), 1u) << row.Name;
      EXPECT_NEAR(listener.Said[0], row.From, 0.021) << row.Name;
      EXPECT_EQ(monitor.Tally(Tr101290::PcrAccuracyError).Count, 0u) << row.Name;
    } else {
      EXPECT_TRUE(listener.Said.empty()) << row.Name;
      EXPECT_GE(monitor.Tally(Tr101290::PcrAccuracyError).Count, 1u) << row.Name;
    }
  }
}

// --- Sync ---------------------------------------------------------------------------

TEST(Tr101290Test, SyncIsLostAfterTwoBadSyncBytesAndRegainedAfterFive) {
  const struct {
    const char* Pattern;  // one packet each: g good, b bad sync byte
    uint64_t ByteErrors;
    uint64_t Losses;
  } cases[] = {
      {"gggggbggg", 1, 0},      {"gggggbbggg", 2, 1},      {"bbbbgggggg", 0, 0},
      {"gggggbbggggbb", 2, 1},  {"gggggbbgggggbb", 4, 2}, {"gggggbgbgbg", 3, 0},
  };
  for (const auto& c : cases) {
    Stream stream;
    for (const char* p = c.Pattern; *p != 0; ++p) {
      Bytes packet = PayloadPacket(kPidNull, &stream.Counters[kPidNull]);
      if (*p == 'b') packet[0] = 0x48;
      stream.Add(0, packet);
    }
    Tr101290Monitor monitor;
    stream.Run(&monitor);
    EXPECT_EQ(monitor.Tally(Tr101290::SyncByteError).Count, c.ByteErrors) << c.Pattern;
    EXPECT_EQ(monitor.Tally(Tr101290::TsSyncLoss).Count, c.Losses) << c.Pattern;
  }
}

TEST(Tr101290Test, SyncFromOccurredCountsOnlyWhatItIsTold) {
  Stream stream;
  for (const char* p = "gggggbbggggg"; *p != 0; ++p) {
    Bytes packet = PayloadPacket(kPidNull, &stream.Counters[kPidNull]);
    if (*p == 'b') packet[0] = 0x48;
    stream.Add(0, packet);
  }
  Tr101290Settings settings;
  settings.SyncFromOccurred = true;
  Tr101290Monitor monitor(settings);
  stream.Run(&monitor);
  EXPECT_EQ(monitor.Tally(Tr101290::SyncByteError).Count, 0u);
  EXPECT_EQ(monitor.Tally(Tr101290::TsSyncLoss).Count, 0u);
  monitor.Occurred(Tr101290::SyncByteError, 0);
  monitor.Occurred(Tr101290::TsSyncLoss, 0);
  EXPECT_EQ(monitor.Tally(Tr101290::SyncByteError).Count, 1u);
  EXPECT_EQ(monitor.Tally(Tr101290::TsSyncLoss).Count, 1u);
}

// --- One packet or section each ----------------------------------------------------

struct OccurrenceRow {
  const char* Name;
  Tr101290 Indicator;
  uint64_t Errors;
  void (*Build)(Stream*);
};

Bytes BadCrc(Bytes section) {
  section.back() ^= 0x01;
  return section;
}

const OccurrenceRow kOccurrenceRows[] = {
    {"transport error bit", Tr101290::TransportError, 2,
     [](Stream* s) {
       for (int i = 0; i < 2; ++i) s->Add(0, Marked(PayloadPacket(kEsPid, &s->Counters[kEsPid]), 0x80, 1));
     }},
    {"good tables", Tr101290::CrcError, 0,
     [](Stream* s) {
       LeadTables(s);
       s->Sections(0, 0x11, SdtSection(0, {{1, 1, "P", "N"}}));
       s->Sections(0, 0x14, Tot());
     }},
    {"PAT with a bad CRC", Tr101290::CrcError, 1, [](Stream* s) { s->Sections(0, 0, BadCrc(Pat())); }},
    {"PMT with a bad CRC", Tr101290::CrcError, 1,
     [](Stream* s) {
       LeadPat(s);
       s->Sections(0, kPmtPid, BadCrc(Pmt()));
     }},
    {"SDT with a bad CRC", Tr101290::CrcError, 1,
     [](Stream* s) { s->Sections(0, 0x11, BadCrc(SdtSection(0, {{1, 1, "P", "N"}}))); }},
    {"TOT with a bad CRC", Tr101290::CrcError, 1, [](Stream* s) { s->Sections(0, 0x14, BadCrc(Tot())); }},
    {"a bad CRC off the tables' PIDs", Tr101290::CrcError, 0,
     [](Stream* s) { s->Sections(0, 0x300, BadCrc(Pat())); }},
    {"PID 0 with another table", Tr101290::PatError, 1,
     [](Stream* s) { s->Sections(0, 0, Pmt()); }},
    {"PID 0 scrambled", Tr101290::PatError, 1,
     [](Stream* s) { s->Add(0, Marked(PackSections(0, {Pat()}, &s->Counters[0]), 0x80, 3)); }},
    {"PMT PID scrambled", Tr101290::PmtError, 1,
     [](Stream* s) {
       LeadPat(s);
       s->Add(0, Marked(PackSections(kPmtPid, {Pmt()}, &s->Counters[kPmtPid]), 0x80, 3));
     }},
    {"scrambled without a CAT", Tr101290::CatError, 2,
     [](Stream* s) {
       for (int i = 0; i < 2; ++i) s->Add(0, Marked(PayloadPacket(kEsPid, &s->Counters[kEsPid]), 0xC0, 3));
     }},
    {"scrambled after a CAT", Tr101290::CatError, 0,
     [](Stream* s) {
       s->Sections(0, 1, Cat(0x500));
       s->Add(0, Marked(PayloadPacket(kEsPid, &s->Counters[kEsPid]), 0x80, 3));
     }},
    {"PID 1 with another table", Tr101290::CatError, 1, [](Stream* s) { s->Sections(0, 1, Pat()); }},
    {"PID 0x11 with an EIT", Tr101290::SdtError, 1,
     [](Stream* s) { s->Sections(0, 0x11, MakeSection(0x4E, 1, 0, {0, 1, 0, 1, 0, 0x4E})); }},
    {"PID 0x10 with an SDT", Tr101290::NitError, 1,
     [](Stream* s) { s->Sections(0, 0x10, SdtSection(0, {{1, 1, "P", "N"}})); }},
};

TEST(Tr101290Test, OneErrorPerDamagedPacketOrSection) {
  for (const OccurrenceRow& row : kOccurrenceRows) {
    Stream stream;
    row.Build(&stream);
    Tr101290Monitor monitor;
    stream.Run(&monitor);
    EXPECT_EQ(monitor.Tally(row.Indicator).Count, row.Errors) << row.Name;
  }
}

// The checker tells of a finding right after the packet that showed it: it
// is dated at that packet's stream time. On the PCR clock the packets wait
// for the next PCR and the finding with them; the PCRs are 20 packets and
// 20 ms apart, everything arriving at 5 s as from a file.
TEST(Tr101290Test, AFindingIsDatedAtItsPacket) {
  const struct {
    const char* Name;
    bool Pcrs;
    int After;  // packets before it is told (the PAT, the PMT, a null, the first PCR, ...)
    double Dated;
  } rows[] = {
      {"before any packet", true, 0, 5.0},
      {"after the first PCR", true, 4, 5.0},
      {"between two PCRs", true, 4 + 20 + 5, 5.025},
      {"on the second PCR", true, 4 + 20, 5.02},
      {"after the last PCR", true, 4 + 60, 5.06},
      {"on arrival, without PCRs", false, 4 + 20 + 5, 5.0},
  };
  for (const auto& row : rows) {
    Stream stream;
    LeadTables(&stream);
    stream.Packets.clear();  // again at 5 s
    stream.Sections(5, kPidPat, Pat());
    stream.Sections(5, kPmtPid, Pmt());
    stream.Payload(5, kPidNull);
    for (int k = 0; k <= 3; ++k) {
      const uint64_t pcr = 100 * kTicksPerPacket + static_cast<uint64_t>(k) * 20 * kTicksPerPacket;
      stream.Add(5, row.Pcrs ? PcrPacket(kEsPid, pcr) : PayloadPacket(kEsPid, &stream.Counters[kEsPid]));
      for (int i = 1; i < 20 && k < 3; ++i) stream.Payload(5, kPidNull);
    }
    stream.Packets.insert(stream.Packets.begin() + row.After,
                          {Bytes(), 5, static_cast<int>(Tr101290::ContinuityCountError)});
    Tr101290Monitor monitor;
    stream.Run(&monitor);
    EXPECT_EQ(monitor.Tally(Tr101290::ContinuityCountError).Count, 1u) << row.Name;
    EXPECT_NEAR(monitor.Tally(Tr101290::ContinuityCountError).FirstSeconds, row.Dated, 1e-9)
        << row.Name;
  }
}

// The packets after the clock's last PCR wait for the next one; when none
// comes (the delivery stalls), they are judged once they have waited a
// second, as when the next packet comes.
TEST(Tr101290Test, PacketsThatWaitForAPcrInVainAreJudgedAfterASecond) {
  Stream stream;
  LeadTables(&stream);
  for (int k = 0; k < 2; ++k) {
    stream.Add(2, PcrPacket(kEsPid, static_cast<uint64_t>(k) * 20 * kTicksPerPacket));
    for (int i = 1; i < 20; ++i) stream.Payload(2, kPidNull);
  }
  stream.Tell(2, Tr101290::ContinuityCountError);
  Tr101290Monitor monitor;
  for (const Timed& timed : stream.Packets) {
    if (timed.Told >= 0) {
      monitor.Occurred(static_cast<Tr101290>(timed.Told), timed.Arrival);
    } else {
      monitor.Feed(timed.Packet.data(), timed.Arrival);
    }
  }
  const Tr101290Tally& found = monitor.Tally(Tr101290::ContinuityCountError);
  monitor.Waited(3.0);
  EXPECT_EQ(found.Count, 0u) << "a second: still waiting";
  monitor.Waited(3.01);
  EXPECT_EQ(found.Count, 1u);
  EXPECT_NEAR(found.FirstSeconds, 2.039, 1e-9) << "at its packet";
}

// --- Scrambling and conditional access ---------------------------------------------

TEST(Tr101290Test, ScramblingStateAndTheCaPidsAreReported) {
  Stream stream;
  stream.Sections(0, kPidPat, Pat());
  stream.Sections(0, kPmtPid, Pmt(CaDescriptor(0x600)));
  stream.Sections(0, 1, Cat(0x500));
  for (int i = 0; i < 3; ++i) stream.Add(0, Marked(PayloadPacket(kEsPid, &stream.Counters[kEsPid]), 0x80, 3));
  stream.Payload(0, 0x102);
  stream.Add(0, Marked(PayloadPacket(0x102, &stream.Counters[0x102]), 0xC0, 3));
  stream.Payload(0, 0x102);
  Tr101290Monitor monitor;
  stream.Run(&monitor);
  const std::vector<ScrambledPid> pids = monitor.ScrambledPids();
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_EQ(pids[0].Pid, kEsPid);
  EXPECT_EQ(pids[0].Packets, 3u);
  EXPECT_TRUE(pids[0].ScrambledNow);
  EXPECT_EQ(pids[1].Pid, 0x102);
  EXPECT_FALSE(pids[1].ScrambledNow);
  EXPECT_EQ(monitor.EmmPids(), std::vector<uint16_t>({0x500}));
  EXPECT_EQ(monitor.EcmPids(), std::vector<uint16_t>({0x600}));
}

TEST(Tr101290Test, NamesArePrioritisedAndReadBack) {
  size_t perPriority[4] = {};
  for (size_t i = 0; i < kTr101290Count; ++i) {
    Tr101290 indicator;
    ASSERT_TRUE(Tr101290FromName(Tr101290Name(Tr101290At(i)), &indicator));
    EXPECT_EQ(indicator, Tr101290At(i));
    ++perPriority[Tr101290Priority(indicator)];
  }
  EXPECT_EQ(perPriority[1], 6u);
  EXPECT_EQ(perPriority[2], 7u);
  EXPECT_EQ(perPriority[3], 5u);
  Tr101290 indicator;
  EXPECT_FALSE(Tr101290FromName("PAT_Error", &indicator));
}

}  // namespace

// --- Which tables count, and which PIDs they name ----------------------------

// Each row a stream of 1 s whose tables a monitor that broke the rule named
// would read otherwise: PMTs and payloads every 0.1 s from 0 to 1 s.
struct TableRuleRow {
  const char* Name;
  void (*Build)(Stream*, double at);  // what comes at each tenth of a second
  Tr101290 Indicator;
  uint64_t Errors;
};

Bytes PatOf(const std::vector<PatLine>& lines, uint8_t version = 0, bool current = true) {
  return PatSection(version, lines, current);
}

// Only table_id 0x02 on a PMT PID renews its PMT: the other sections there
// do not, so the gap from 0 to 1 s is an error.
void OtherTablesOnThePmtPid(Stream* s, double at) {
  if (at == 0) s->Sections(0, kPidPat, PatOf({{1, kPmtPid}}));
  if (at == 0 || at >= 1.0) s->Sections(at, kPmtPid, Pmt());
  if (at > 0 && at < 1.0) s->Sections(at, kPmtPid, MakeSection(0x03, 1, 0, {}));
}

// A PAT that is not yet current names a PMT PID that never comes: not applied.
void PatNotCurrent(Stream* s, double at) {
  if (at == 0) s->Sections(0, kPidPat, PatOf({{1, kPmtPid}}));
  if (at == 0.1) s->Sections(at, kPidPat, PatOf({{1, 0x200}}, 1, false));
  s->Sections(at, kPmtPid, Pmt());
}

// A new PAT version drops programme 2: its PMT is no longer needed.
void NewPatVersion(Stream* s, double at) {
  if (at == 0) {
    s->Sections(0, kPidPat, PatOf({{1, kPmtPid}, {2, 0x200}}));
    s->Sections(0, 0x200, PmtSection(2, 0, 0x201, {{0x03, 0x201, {}}}));
  }
  if (at == 0.1) s->Sections(at, kPidPat, PatOf({{1, kPmtPid}}, 1));
  s->Sections(at, kPmtPid, Pmt());
}

// Programme 1's map sent on programme 2's PMT PID, after its own, names
// 0x102, which stays unreferenced: only the map on the PID the PAT gives
// counts (taking the other, the last map read would name it).
void PmtOnAnotherProgrammesPid(Stream* s, double at) {
  if (at == 0) s->Sections(0, kPidPat, PatOf({{1, kPmtPid}, {2, 0x200}}));
  s->Sections(at, kPmtPid, Pmt());
  s->Sections(at, 0x200, PmtSection(1, 0, 0x102, {{0x03, 0x102, {}}}));
  s->Payload(at, 0x102);
}

// The PCR on a PID of its own, which carries no elementary stream.
void PcrPidOfItsOwn(Stream* s, double at) {
  if (at == 0) s->Sections(0, kPidPat, PatOf({{1, kPmtPid}}));
  s->Sections(at, kPmtPid, PmtSection(1, 0, 0x1FF, {{0x03, kEsPid, {}}}));
  s->Payload(at, kEsPid);
  s->Add(at, PcrPacket(0x1FF, SecondsToTicks(at)));
}

// The EMM PID that the CAT names.
void EmmPidOfTheCat(Stream* s, double at) {
  if (at == 0) s->Sections(0, 0x0001, Cat(0x1F0));
  s->Payload(at, 0x1F0);
}

const TableRuleRow kTableRules[] = {
    {"OnlyAPmtRenewsThePmt", OtherTablesOnThePmtPid, Tr101290::PmtError, 1},
    {"APatNotCurrentIsNotApplied", PatNotCurrent, Tr101290::PmtError, 0},
    {"ANewPatVersionReplacesTheProgrammes", NewPatVersion, Tr101290::PmtError, 0},
    {"AMapCountsOnlyOnItsOwnPid", PmtOnAnotherProgrammesPid, Tr101290::UnreferencedPid, 1},
    {"APcrPidOfItsOwnIsReferenced", PcrPidOfItsOwn, Tr101290::UnreferencedPid, 0},
    {"TheCatsEmmPidIsReferenced", EmmPidOfTheCat, Tr101290::UnreferencedPid, 0},
};

TEST(Tr101290Test, TheTablesRulesDecideWhatMustComeAndWhatIsNamed) {
  for (const TableRuleRow& row : kTableRules) {
    SCOPED_TRACE(row.Name);
    Stream stream;
    for (int tenth = 0; tenth <= 10; ++tenth) {
      const double at = tenth / 10.0;
      row.Build(&stream, at);
      if (tenth < 10) stream.Nulls(at, at + 0.1, 20);
    }
    Tr101290Monitor monitor(Tr101290Settings{});
    stream.Run(&monitor);
    EXPECT_EQ(monitor.Tally(row.Indicator).Count, row.Errors);
  }
}
