// The section reader and the one-programme filter over any packets: nothing
// is read or written outside the packets, the sections and the tables, the
// texts come out as valid UTF-8, and the PAT and SDT the filter writes are
// whole sections with good CRCs, however broken the tables it read.
//
// Input: the first byte chooses the form of the rest and the programme the
// filter keeps. Bit 0 clear: the rest is packets as they come (every 188
// bytes, the sync byte put in). Bit 0 set: the rest is sections, each a PID
// (2 bytes), a length (2 bytes) and that many bytes of section up to its
// CRC, which is filled in (and its section_length), so that the tables'
// parsers see sections that pass the check; they are packed back to back
// into the packets of their PID. Bits 1-3: the programme number to keep
// (0: the service named "A").
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/probe/helper/programme_filter.h"
#include "tools/tests/psi_builders.h"
#include "tools/ts/psi_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

bool ValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    if (lead >= 0x80 && (lead < 0xC2 || lead > 0xF4)) return false;
    if (i + extra > text.size() - 1) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += 1 + extra;
  }
  return true;
}

Bytes RawPackets(const uint8_t* data, size_t size) {
  Bytes stream;
  for (size_t at = 0; at + kTsPacketSize <= size; at += kTsPacketSize) {
    stream.insert(stream.end(), data + at, data + at + kTsPacketSize);
    stream[stream.size() - kTsPacketSize] = kTsSyncByte;
  }
  return stream;
}

Bytes SectionPackets(const uint8_t* data, size_t size) {
  Bytes stream;
  unsigned counters[kPidCount] = {};
  size_t at = 0;
  while (at + 4 <= size) {
    const uint16_t pid = static_cast<uint16_t>(((data[at] << 8) | data[at + 1]) & 0x1FFF);
    size_t length = static_cast<size_t>((data[at + 2] << 8) | data[at + 3]) % 1100;
    at += 4;
    if (length > size - at) length = size - at;
    if (length < 3) break;
    Bytes section(data + at, data + at + length);
    at += length;
    SealSection(&section);
    Append(&stream, PackSections(pid, {section}, &counters[pid]));
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const Bytes stream =
      (mode & 1) != 0 ? SectionPackets(data + 1, size - 1) : RawPackets(data + 1, size - 1);
  const int32_t number = (mode >> 1) & 0x07;

  PsiReader reader;
  ProgrammeFilter filter(number != 0 ? number : -1, number != 0 ? "" : "A");
  Bytes out;
  uint8_t kept[ProgrammeFilter::kMaxOutPackets * kTsPacketSize];
  for (size_t at = 0; at < stream.size(); at += kTsPacketSize) {
    reader.Feed(stream.data() + at);
    const size_t count = filter.Pass(stream.data() + at, kept);
    Check(count <= ProgrammeFilter::kMaxOutPackets);
    out.insert(out.end(), kept, kept + count * kTsPacketSize);
  }

  Check(reader.NetworkPid() < static_cast<int>(kPidCount));
  for (const Programme& programme : reader.Programmes()) {
    Check(ValidUtf8(programme.Service.Name) && ValidUtf8(programme.Service.Provider));
    Check(programme.PmtPid < kPidCount);
    ServiceTypeWords(programme.Service.ServiceType);
    for (const ElementaryStream& stream : programme.Map.Streams) {
      Check(stream.Pid < kPidCount && stream.Language.size() <= 3);
      StreamFormatWords(stream.Format);
    }
  }
  for (const ServiceEntry& service : reader.Services()) Check(ValidUtf8(service.Name));

  // What the filter wrote on PIDs 0 and 0x11 is its own: whole sections,
  // each with a good CRC.
  class Sink final : public SectionSink {
   public:
    void OnSection(uint16_t, const uint8_t*, size_t) override {}
  } sink;
  SectionAssembler pat(kPidPat);
  SectionAssembler sdt(kPidSdt);
  SectionCounts counts;
  for (size_t at = 0; at < out.size(); at += kTsPacketSize) {
    const uint8_t* packet = out.data() + at;
    Check(packet[0] == kTsSyncByte);
    if (PacketPid(packet) == kPidPat) pat.Feed(packet, &sink, &counts);
    if (PacketPid(packet) == kPidSdt) sdt.Feed(packet, &sink, &counts);
  }
  Check(counts.BadCrc == 0 && counts.Dropped == 0);
  return 0;
}
