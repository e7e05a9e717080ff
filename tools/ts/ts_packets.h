// MPEG transport-stream packets: the constants, the header fields, the PCR
// and its clock, the PSI checksum and the packet stamp that the simulated
// driver writes and the probe reads back.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : size_t { kTsPacketSize = 188 };
enum : uint8_t { kTsSyncByte = 0x47 };
enum : uint16_t { kPidPat = 0x0000, kPidCat = 0x0001, kPidSdt = 0x0011, kPidNull = 0x1FFF, kPidCount = 8192 };

// CRC-32 of MPEG-2 PSI sections (polynomial 0x04C11DB7, initial value
// 0xFFFFFFFF, no reflection, no final inversion).
uint32_t Crc32Mpeg(const uint8_t* data, size_t length);

inline uint16_t PacketPid(const uint8_t* packet) {
  return static_cast<uint16_t>(((packet[1] & 0x1Fu) << 8) | packet[2]);
}
inline unsigned PacketContinuity(const uint8_t* packet) { return packet[3] & 0x0Fu; }
inline bool PacketHasPayload(const uint8_t* packet) { return (packet[3] & 0x10u) != 0; }
inline bool PacketHasAdaptation(const uint8_t* packet) { return (packet[3] & 0x20u) != 0; }
inline bool PacketTransportError(const uint8_t* packet) { return (packet[1] & 0x80u) != 0; }
// The discontinuity indicator of the adaptation field: the continuity
// counter and the PCR may jump here (a splice, the seam of a loop).
inline bool PacketDiscontinuity(const uint8_t* packet) {
  return PacketHasAdaptation(packet) && packet[4] > 0 && (packet[5] & 0x80u) != 0;
}

// The PCR counts the 27 MHz system clock and wraps at 2^33 * 300 ticks.
enum : uint64_t { kPcrClockRate = 27000000, kPcrWrap = (1ull << 33) * 300 };
// The PCR of a packet, in 27 MHz ticks; false when it carries none.
bool ReadPcr(const uint8_t* packet, uint64_t* clock);
// Writes the six bytes of a PCR (base and extension) in an adaptation field.
void WritePcr(uint8_t* at, uint64_t clock);
// The forward step from one PCR to the next, across the wrap.
inline uint64_t PcrStep(uint64_t from, uint64_t to) { return (to + kPcrWrap - from) % kPcrWrap; }

// Every packet of a generated stream carries a 32-bit serial number, the
// stamp, so a receiver can prove that each packet arrived once and in order.
// It is the tag "QS" and the number, big-endian: in the transport-private
// data of the adaptation field, or at the start of a null packet's payload
// (whose content is free).
enum : size_t { kStampSize = 6 };

// Writes the six stamp bytes.
void WriteStamp(uint8_t* out, uint32_t stamp);
// Finds the stamp of a packet; false when the packet carries none.
bool ReadStamp(const uint8_t* packet, uint32_t* stamp);
// Where the stamp of a packet lies (its tag included), or null.
const uint8_t* FindStamp(const uint8_t* packet);

// Continuity counter of a packet rewritten in place.
inline void SetPacketContinuity(uint8_t* packet, unsigned counter) {
  packet[3] = static_cast<uint8_t>((packet[3] & 0xF0u) | (counter & 0x0Fu));
}
