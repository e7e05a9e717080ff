/*
 * Computes the PSI checksum, and reads and writes PCRs and stamps directly in the caller's bytes.
 * Nothing is kept between calls; the CRC table is constant. ReadStamp relies on FindStamp for the
 * position and decodes the layout that WriteStamp produces.
 */
#include "tools/ts/ts_packets.h"

#include <string.h>

// The byte-wise lookup table, computed at compile time.
struct CrcTable {
  uint32_t Words[256];
};

static constexpr CrcTable BuildCrcTable() {
  CrcTable table{};
  // Each entry is the effect of one byte shifted out of the register's top: for 1, seven shifts
  // reach 0x80000000 and the eighth leaves 0x04C11DB7.
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x80000000u) != 0 ? (value << 1) ^ 0x04C11DB7u : value << 1;
    }
    table.Words[i] = value;
  }
  return table;
}

static constexpr CrcTable kCrcTable = BuildCrcTable();

// Run over a section with its CRC included, the result is 0 when intact. Empty input returns
// 0xFFFFFFFF.
uint32_t Crc32Mpeg(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc = (crc << 8) ^ kCrcTable.Words[((crc >> 24) ^ data[i]) & 0xFFu];
  }
  return crc;
}

bool ReadPcr(const uint8_t* packet, uint64_t* clock) {
  // Seven bytes are the least that hold the flags and a six-byte PCR.
  if (!PacketHasAdaptation(packet) || packet[4] < 7 || (packet[5] & 0x10u) == 0) return false;
  const uint8_t* p = packet + 6;
  const uint64_t base = (static_cast<uint64_t>(p[0]) << 25) | (static_cast<uint64_t>(p[1]) << 17) |
                        (static_cast<uint64_t>(p[2]) << 9) | (static_cast<uint64_t>(p[3]) << 1) |
                        (p[4] >> 7);
  const uint64_t extension = (static_cast<uint64_t>(p[4] & 1u) << 8) | p[5];
  *clock = base * 300 + extension;
  return true;
}

void WritePcr(uint8_t* at, uint64_t clock) {
  // The mask wraps the base at 33 bits, so kPcrWrap itself is written as 0.
  const uint64_t base = (clock / 300) & ((1ull << 33) - 1);
  const uint64_t extension = clock % 300;
  at[0] = static_cast<uint8_t>(base >> 25);
  at[1] = static_cast<uint8_t>(base >> 17);
  at[2] = static_cast<uint8_t>(base >> 9);
  at[3] = static_cast<uint8_t>(base >> 1);
  // 0x7E sets the six reserved bits between base and extension. An extension of 299 (0x12B) puts
  // its ninth bit here and 0x2B in the last byte.
  at[4] = static_cast<uint8_t>(((base & 1u) << 7) | 0x7Eu | (extension >> 8));
  at[5] = static_cast<uint8_t>(extension);
}

void WriteStamp(uint8_t* out, uint32_t stamp) {
  out[0] = 'Q';
  out[1] = 'S';
  out[2] = static_cast<uint8_t>(stamp >> 24);
  out[3] = static_cast<uint8_t>(stamp >> 16);
  out[4] = static_cast<uint8_t>(stamp >> 8);
  out[5] = static_cast<uint8_t>(stamp);
}

static bool IsStamp(const uint8_t* bytes) { return bytes[0] == 'Q' && bytes[1] == 'S'; }

const uint8_t* FindStamp(const uint8_t* packet) {
  if (PacketPid(packet) == kPidNull) {
    const bool payloadOnly = PacketHasPayload(packet) && !PacketHasAdaptation(packet);
    return payloadOnly && IsStamp(packet + 4) ? packet + 4 : nullptr;
  }
  if (!PacketHasAdaptation(packet)) return nullptr;
  // Adaptation field: length, flags, then the optional fields in the order
  // PCR, OPCR, splice countdown, private data.
  const size_t length = packet[4];
  // The field must hold the flags and a private data length, and end within the packet.
  if (length < 2 || 5 + length > kTsPacketSize) return nullptr;
  const uint8_t flags = packet[5];
  if ((flags & 0x02u) == 0) return nullptr;
  size_t at = 6;
  if ((flags & 0x10u) != 0) at += 6;
  if ((flags & 0x08u) != 0) at += 6;
  if ((flags & 0x04u) != 0) at += 1;
  const size_t end = 5 + length;
  // Here at is the private data's length byte, which must be exactly kStampSize. With only a PCR
  // before it, at is 12, so the adaptation length must be at least 14.
  if (at + 1 > end || packet[at] != kStampSize || at + 1 + kStampSize > end) return nullptr;
  return IsStamp(packet + at + 1) ? packet + at + 1 : nullptr;
}

// On false, *stamp is left as it was.
bool ReadStamp(const uint8_t* packet, uint32_t* stamp) {
  const uint8_t* bytes = FindStamp(packet);
  if (bytes == nullptr) return false;
  *stamp = (static_cast<uint32_t>(bytes[2]) << 24) | (static_cast<uint32_t>(bytes[3]) << 16) |
           (static_cast<uint32_t>(bytes[4]) << 8) | bytes[5];
  return true;
}
