// Checks a transport stream as it passes, in blocks of any size: packet
// alignment, packets per PID, continuity counters, and for streams that
// carry stamps (ts_packets.h) that every packet arrived once and in order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/ts/ts_packets.h"

struct StreamTotals {
  uint64_t Bytes = 0;          // everything fed, aligned or not
  uint64_t Packets = 0;        // complete packets that began with the sync byte
  uint64_t SyncLosses = 0;     // times the sync byte was missing where a packet should begin
  uint64_t SkippedBytes = 0;   // bytes dropped while looking for the sync byte again
  uint64_t ContinuityErrors = 0;
  uint64_t DuplicatePackets = 0;  // repeated continuity counter (allowed once by MPEG)
  uint64_t TransportErrors = 0;   // transport_error_indicator set
  // Stamps: only meaningful while StampedPackets is non-zero.
  uint64_t StampedPackets = 0;
  uint32_t FirstStamp = 0;
  uint32_t LastStamp = 0;
  uint64_t StampsMissing = 0;     // numbers skipped: packets lost
  uint64_t StampsOutOfOrder = 0;  // a number at or before the previous one
  // Rate from the PCR of the first PID that carries one: the bytes and the
  // 27 MHz ticks between consecutive PCRs, jumps of a second or more left out.
  int32_t PcrPid = -1;
  uint64_t PcrBytes = 0;
  uint64_t PcrTicks = 0;
  uint64_t PidPackets[kPidCount] = {};
};

// Multiplex rate in bits per second from the PCRs; 0 when unknown.
double PcrBitRate(const StreamTotals& totals);
// The PCR of a packet, in 27 MHz ticks; false when it carries none.
bool ReadPcr(const uint8_t* packet, uint64_t* clock);

class StreamChecker {
 public:
  StreamChecker();
  void Feed(const uint8_t* data, size_t length);
  // Bytes held back as the start of a packet not yet complete.
  size_t PendingBytes() const { return Pending; }
  const StreamTotals& Totals() const { return Result; }
  uint32_t PidCount() const;

 private:
  void CheckPacket(const uint8_t* packet);

  StreamTotals Result;
  uint8_t Partial[kTsPacketSize] = {};
  size_t Pending = 0;
  bool Searching = false;  // looking for a sync byte after a loss
  // Per PID: the last continuity counter, or -1 before the first packet.
  int8_t LastCounter[kPidCount];
  bool LastWasDuplicate[kPidCount] = {};
  bool HavePcr = false;
  uint64_t LastPcr = 0;
  uint64_t LastPcrPacket = 0;
};
