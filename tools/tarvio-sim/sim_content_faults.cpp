/*
 * Rewrites transport stream packets in place so that the stream shows chosen content faults, and
 * tallies them. Apply is the way in: it reads the tables while the packet is still whole, turns it
 * into a null packet if a gap covers it, and otherwise corrects its counter and changes its PCR,
 * PTS, section or scrambling bits. The learnt PIDs, the counts of removed packets and the totals
 * carry over from call to call, so packets must be passed once and in stream order.
 */
#include "tools/tarvio-sim/sim_content_faults.h"

#include <stdio.h>
#include <string.h>

#include "tools/text/number_text.h"
#include "tools/ts/pcr_clock.h"
#include "tools/ts/stream_checker.h"
#include "tools/ts/ts_packets.h"

namespace {

bool UnitStart(const uint8_t* packet) { return (packet[1] & 0x40u) != 0; }

// Where the payload begins, or kTsPacketSize when there is none.
size_t PayloadStart(const uint8_t* packet) {
  if (!PacketHasPayload(packet)) return kTsPacketSize;
  // Four header bytes, the length byte and the field it measures: with packet[4] = 7 the payload
  // begins at 12.
  const size_t at = PacketHasAdaptation(packet) ? 5u + packet[4] : 4u;
  return at < kTsPacketSize ? at : kTsPacketSize;
}

// A null packet in the packet's place, with its stamp when it has one.
void MakeNull(uint8_t* packet) {
  // Read before the fill below wipes it out.
  uint32_t stamp = 0;
  const bool stamped = ReadStamp(packet, &stamp);
  memset(packet, 0xFF, kTsPacketSize);
  packet[0] = kTsSyncByte;
  packet[1] = 0x1F;
  packet[2] = 0xFF;
  packet[3] = 0x10;
  if (stamped) WriteStamp(packet + 4, stamp);
}

// The PCR's six bytes out of the adaptation field; what followed them
// moves up, stuffing fills the end.
void RemovePcr(uint8_t* packet) {
  const size_t end = 5u + packet[4];
  // The PCR lies in bytes 6 to 11, so a field ending before 12 has no room for one. The field's
  // length stays as it was, which leaves the payload in place.
  if (end > kTsPacketSize || end < 12) return;
  memmove(packet + 6, packet + 12, end - 12);
  memset(packet + end - 6, 0xFF, 6);
  packet[5] = static_cast<uint8_t>(packet[5] & ~0x10u);
}

// A PES header's PTS (and DTS) turned into stuffing.
bool StripPts(uint8_t* packet) {
  const size_t at = PayloadStart(packet);
  if (!UnitStart(packet) || at + 9 > kTsPacketSize) return false;
  uint8_t* pes = packet + at;
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[7] & 0x80u) == 0) return false;
  // Clears the two PTS/DTS flags. The header length in pes[8] is kept, so the elementary data
  // still begins where it did.
  pes[7] = static_cast<uint8_t>(pes[7] & 0x3Fu);
  const size_t headerEnd = at + 9 + pes[8];
  if (headerEnd <= kTsPacketSize) memset(pes + 9, 0xFF, pes[8]);
  return true;
}

}  // namespace

bool SimContentFaults::Any() const {
  return !PatGaps.empty() || !PmtGaps.empty() || !PidGaps.empty() || CrcEvery != 0 ||
         !PcrGaps.empty() || !PcrJumps.empty() || PcrJitterNs != 0 || !PtsGaps.empty() ||
         ScramblePid >= 0;
}

std::string ContentFaultWords(const ContentFaultCounts& counts) {
  char text[320];
  snprintf(text, sizeof text,
           "patgaps %llu pmtgaps %llu pidgaps %llu crc %llu pcrgaps %llu pcrjumps %llu "
           "pcrjitter %llu ptsgaps %llu scrambled %llu",
           static_cast<unsigned long long>(counts.PatGaps),
           static_cast<unsigned long long>(counts.PmtGaps),
           static_cast<unsigned long long>(counts.PidGaps), static_cast<unsigned long long>(counts.Crc),
           static_cast<unsigned long long>(counts.PcrGaps),
           static_cast<unsigned long long>(counts.PcrJumps),
           static_cast<unsigned long long>(counts.PcrJitter),
           static_cast<unsigned long long>(counts.PtsGaps),
           static_cast<unsigned long long>(counts.Scrambled));
  return text;
}

// Cuts the text at its commas: "1,2.5" gives the pieces at 0 and 2, then at = 6 passes the size 5
// and ends the loop. The caller's list is replaced after the last piece has parsed, so a failure
// leaves it untouched.
bool ParseMoments(const std::string& text, std::vector<double>* moments) {
  std::vector<double> parsed;
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    double value = 0;
    if (!ParseDecimalNumber(text.substr(at, comma - at), &value) || value < 0) return false;
    parsed.push_back(value);
    at = comma + 1;
  }
  *moments = parsed;
  return true;
}

bool ContentFaults::Windows::Holds(double seconds, uint64_t* count) {
  for (size_t i = 0; i < List.size(); ++i) {
    // Half open: a window of start 10 and length 2 holds 10.0 but not 12.0. It adds one to the
    // count at the first packet found in it, however many follow.
    if (seconds < List[i].Start || seconds >= List[i].Start + List[i].Length) continue;
    if (!Counted[i]) {
      Counted[i] = true;
      ++*count;
    }
    return true;
  }
  return false;
}

ContentFaults::ContentFaults(const SimContentFaults& settings) : Settings(settings) {
  // The two arrays are matched by index, so their order must stay the same.
  Windows* lists[] = {&PatGaps, &PmtGaps, &PidGaps, &PcrGaps, &PtsGaps};
  const std::vector<SimWindow>* from[] = {&settings.PatGaps, &settings.PmtGaps, &settings.PidGaps,
                                          &settings.PcrGaps, &settings.PtsGaps};
  for (size_t i = 0; i < 5; ++i) {
    lists[i]->List = *from[i];
    lists[i]->Counted.assign(from[i]->size(), false);
  }
  JumpsCounted.assign(settings.PcrJumps.size(), false);
}

void ContentFaults::Learn(const uint8_t* packet) {
  Tables.Feed(packet);
  // Once the stream's PID is known the choice is final; until then the programme list is looked at
  // again, since the PAT may be read well before the PMT.
  if (PmtPid >= 0 && EsPid >= 0) return;
  const std::vector<Programme> programmes = Tables.Programmes();
  if (programmes.empty()) return;
  const Programme& first = programmes.front();
  PmtPid = first.PmtPid;
  if (!first.HaveMap || first.Map.Streams.empty()) return;
  EsPid = first.Map.Streams.front().Pid;
  PcrPid = first.Map.PcrPid;
}

void ContentFaults::Apply(uint8_t* packet, double seconds) {
  const uint16_t pid = PacketPid(packet);
  // Comes before TakeOut and DamageSection, so that the PIDs are learnt from intact tables even
  // during a PAT or PMT gap.
  if (pid == kPidPat || pid == PmtPid || PmtPid < 0) Learn(packet);
  if (TakeOut(packet, pid, seconds)) return;
  if (Removed[pid] != 0 && PacketHasPayload(packet)) {
    // Closes the hole left by removed packets: after two of them, a packet numbered 7 goes out as
    // 5.
    SetPacketContinuity(packet, PacketContinuity(packet) - Removed[pid]);
  }
  if (static_cast<int32_t>(pid) == PcrPid) ChangePcr(packet, seconds);
  if (static_cast<int32_t>(pid) == EsPid && PtsGaps.Holds(seconds, &Totals.PtsGaps)) {
    StripPts(packet);
  }
  if (Settings.CrcEvery != 0 && (pid == kPidPat || pid == PmtPid || pid == kPidSdt)) {
    DamageSection(packet);
  }
  if (static_cast<int32_t>(pid) == Settings.ScramblePid) {
    packet[3] = static_cast<uint8_t>((packet[3] & 0x3Fu) | 0x80u);
    ++Totals.Scrambled;
  }
}

bool ContentFaults::TakeOut(uint8_t* packet, uint16_t pid, double seconds) {
  const bool out = (pid == kPidPat && PatGaps.Holds(seconds, &Totals.PatGaps)) ||
                   (pid == PmtPid && PmtGaps.Holds(seconds, &Totals.PmtGaps)) ||
                   (pid == EsPid && PidGaps.Holds(seconds, &Totals.PidGaps));
  if (!out) return false;
  // Done before MakeNull overwrites the header. Packets without payload do not advance the counter
  // and are not tallied.
  if (PacketHasPayload(packet)) Removed[pid] = static_cast<uint8_t>((Removed[pid] + 1) & 0x0Fu);
  MakeNull(packet);
  return true;
}

void ContentFaults::ChangePcr(uint8_t* packet, double seconds) {
  uint64_t pcr = 0;
  if (!ReadPcr(packet, &pcr)) return;
  // A removed PCR returns before the jump and jitter steps, so a jump due inside a gap is counted
  // at the first PCR after it.
  if (PcrGaps.Holds(seconds, &Totals.PcrGaps)) {
    RemovePcr(packet);
    return;
  }
  uint64_t ahead = 0;
  for (size_t i = 0; i < Settings.PcrJumps.size(); ++i) {
    if (seconds < Settings.PcrJumps[i]) continue;
    // Jumps add up: after two moments have passed, the PCR runs two steps ahead.
    ahead += kTicksPerSecond;
    if (!JumpsCounted[i]) {
      JumpsCounted[i] = true;
      ++Totals.PcrJumps;
    }
  }
  // From the third PCR on: a receiver fits the rate to the first two.
  ++Pcrs;
  int64_t moved = 0;
  if (Settings.PcrJitterNs != 0 && Pcrs > 2) {
    // Nanoseconds to 27 MHz ticks, rounded: 500 ns is 13.5 ticks and gives 14.
    const int64_t ticks = (static_cast<int64_t>(Settings.PcrJitterNs) * 27 + 500) / 1000;
    moved = Pcrs % 2 == 0 ? ticks : -ticks;
    ++Totals.PcrJitter;
  }
  if (ahead == 0 && moved == 0) return;
  const int64_t wrap = static_cast<int64_t>(kPcrWrap);
  const int64_t changed = static_cast<int64_t>(pcr + ahead) + moved;
  // The remainder of a negative number is negative in C++, hence the second step: a PCR of 5 moved
  // by -14 becomes the wrap less 9.
  WritePcr(packet + 6, static_cast<uint64_t>((changed % wrap + wrap) % wrap));
}

void ContentFaults::DamageSection(uint8_t* packet) {
  const size_t at = PayloadStart(packet);
  if (!UnitStart(packet) || at + 4 > kTsPacketSize) return;
  // The first payload byte says how many bytes to skip before the section that starts here.
  const size_t start = at + 1 + packet[at];
  if (start + 3 > kTsPacketSize || packet[start] == 0xFF) return;
  const size_t length = 3 + ((static_cast<size_t>(packet[start + 1] & 0x0Fu) << 8) | packet[start + 2]);
  // A section that runs on into the next packet is passed over and does not count towards N.
  if (start + length > kTsPacketSize) return;
  if (++Sections % Settings.CrcEvery != 0) return;
  // The last byte of the section belongs to its CRC; inverting it makes the check fail while the
  // table's content stays intact.
  packet[start + length - 1] ^= 0xFF;
  ++Totals.Crc;
}
