#include "tools/ts/psi_sections.h"

#include <string.h>

#include "tools/ts/ts_packets.h"

// The largest section_length the standard allows (private sections).
enum : size_t { kMaxSectionLength = 4093 };

bool ReadSectionHeader(const uint8_t* section, size_t length, SectionHeader* header) {
  if (length < kMinLongSection || (section[1] & 0x80u) == 0) return false;
  header->TableId = section[0];
  header->Extension = static_cast<uint16_t>((section[3] << 8) | section[4]);
  header->Version = static_cast<uint8_t>((section[5] >> 1) & 0x1Fu);
  header->Current = (section[5] & 0x01u) != 0;
  header->Number = section[6];
  header->LastNumber = section[7];
  return true;
}

void SectionAssembler::Abandon(SectionCounts* counts) {
  if (Collecting) ++counts->Dropped;
  Collecting = false;
  Have = 0;
}

// Adds bytes to the section begun; returns how many it took. At the end of
// the section it is checked and handed on, and collecting stops.
size_t SectionAssembler::Collect(const uint8_t* data, size_t length, SectionSink* sink,
                                 SectionCounts* counts) {
  size_t used = 0;
  while (used < length) {
    // The header's three bytes first, then the rest its length names.
    const bool header = Have < 3;
    const size_t total =
        header ? 3 : 3 + (static_cast<size_t>(Buffer[1] & 0x0Fu) << 8 | Buffer[2]);
    if (total > 3 + kMaxSectionLength) {
      Abandon(counts);
      return length;
    }
    const size_t want = total - Have;
    const size_t take = want < length - used ? want : length - used;
    memcpy(Buffer + Have, data + used, take);
    Have += take;
    used += take;
    if (header || Have < total) continue;
    Collecting = false;
    Have = 0;
    if ((Buffer[1] & 0x80u) == 0) {  // short form: no CRC of the long form's
      if (ShortToo) sink->OnSection(Pid, Buffer, total);
      return used;
    }
    if (total < kMinLongSection || Crc32Mpeg(Buffer, total) != 0) {
      ++counts->BadCrc;
      return used;
    }
    ++counts->Good;
    sink->OnSection(Pid, Buffer, total);
    return used;
  }
  return used;
}

void SectionAssembler::Feed(const uint8_t* packet, SectionSink* sink, SectionCounts* counts) {
  if (packet[0] != kTsSyncByte) return;
  if ((packet[1] & 0x80u) != 0) {
    // A damaged packet: what it carries cannot be trusted, nor what follows.
    Abandon(counts);
    LastCounter = -1;
    return;
  }
  if (!PacketHasPayload(packet)) return;
  size_t at = 4;
  if (PacketHasAdaptation(packet)) at += 1 + packet[4];
  if (at >= kTsPacketSize) return;
  const int counter = static_cast<int>(PacketContinuity(packet));
  if (LastCounter >= 0 && counter == LastCounter) return;  // a repeated packet
  if (LastCounter >= 0 && counter != ((LastCounter + 1) & 0x0F)) Abandon(counts);
  LastCounter = counter;

  const uint8_t* payload = packet + at;
  size_t length = kTsPacketSize - at;
  if ((packet[1] & 0x40u) == 0) {
    if (Collecting) Collect(payload, length, sink, counts);
    return;
  }
  // The pointer field: the bytes before the first new section end the
  // section begun in earlier packets.
  const size_t pointer = payload[0];
  ++payload;
  --length;
  if (pointer > length) {
    Abandon(counts);
    return;
  }
  if (Collecting) {
    Collect(payload, pointer, sink, counts);
    Abandon(counts);
  }
  payload += pointer;
  length -= pointer;
  // Sections follow each other up to stuffing (0xFF) or the packet's end.
  while (length > 0 && payload[0] != 0xFF) {
    Collecting = true;
    Have = 0;
    const size_t used = Collect(payload, length, sink, counts);
    if (Collecting) break;  // goes on in the next packet
    payload += used;
    length -= used;
  }
}

void SealSection(std::vector<uint8_t>* section) {
  std::vector<uint8_t>& bytes = *section;
  const size_t sectionLength = bytes.size() - 3 + 4;
  bytes[1] = static_cast<uint8_t>((bytes[1] & 0xF0u) | ((sectionLength >> 8) & 0x0Fu));
  bytes[2] = static_cast<uint8_t>(sectionLength);
  const uint32_t crc = Crc32Mpeg(bytes.data(), bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(crc >> shift));
}
