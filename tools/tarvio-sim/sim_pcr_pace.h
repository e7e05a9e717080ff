// Pacing a replayed file by its own PCR (rate=pcr): when each packet of the
// file is due, in 27 MHz ticks from the start of the delivery. Pure
// arithmetic on the packets, so that the schedule can be checked without a
// clock.
//
// One PID's PCR paces the file: the first PID that carries a PCR. A PCR
// packet is due one PCR difference after the previous PCR packet; the
// packets after it are spread at the rate of the recent PCR intervals (at
// first, the rate of the first interval, from scanning the head of the
// file). A PCR that jumps backwards, more than a second forwards, or carries
// the discontinuity flag (a splice, the loop point of the file) re-anchors
// the clock: that packet keeps the time the rate gives it, and the PCR after
// it counts from there. Due times never go backwards; a packet spread too
// late is due at once after the next PCR, which is not delayed by it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/ts/ts_packets.h"

// A longer step forward from one PCR to the next (PcrStep) is a jump.
enum : uint64_t { kLongestPcrStep = kPcrClockRate };
// The rate is measured over at most about this many packets.
enum : uint64_t { kRateWindowPackets = 1u << 20 };
// How far into a file the head scan looks for two PCRs.
enum : uint64_t { kPcrScanPackets = 100000 };  // 18.8 MB

struct PcrPace {
  uint16_t Pid = 0;
  uint64_t Ticks = 0;    // the first PCR interval: its length in 27 MHz ticks ...
  uint64_t Packets = 0;  // ... and the packets from one PCR packet to the next
};

// Looks at the head of a file, packet by packet, for the PID that paces it
// and the rate of its first regular PCR interval.
class PcrHeadScan {
 public:
  // True once the pace is known; later packets are ignored.
  bool Feed(const uint8_t* packet);
  bool Found() const { return Done; }
  const PcrPace& Pace() const { return Result; }

 private:
  PcrPace Result;
  bool Done = false;
  bool HavePid = false;
  bool HavePcr = false;
  uint64_t LastPcr = 0;
  uint64_t SincePcr = 0;  // packets after the last PCR packet
};

class PcrSchedule {
 public:
  explicit PcrSchedule(const PcrPace& pace);
  // The due time of the file's next packet.
  uint64_t Next(const uint8_t* packet);

 private:
  // The time of a packet this many packets after the anchor, at the rate
  // RateTicks / RatePackets: ticks per packet over the recent intervals.
  uint64_t Extrapolate(uint64_t packets) const;

  uint16_t Pid;
  uint64_t RateTicks;
  uint64_t RatePackets;
  uint64_t AnchorTime = 0;  // PCR time of the last PCR packet (at first: the first packet, 0)
  uint64_t SinceAnchor = 0;
  bool HavePcr = false;
  uint64_t LastPcr = 0;
  uint64_t LastDue = 0;
};
