#include "tools/tarvio-sim/sim_pcr_pace.h"

#include "tools/ts/ts_packets.h"

// A step that can serve as the clock's rate: forward, at most a second, and
// not across a flagged discontinuity.
static bool RegularStep(const uint8_t* packet, uint64_t step) {
  return step > 0 && step <= kLongestPcrStep && !PacketDiscontinuity(packet);
}

bool PcrHeadScan::Feed(const uint8_t* packet) {
  if (Done) return true;
  ++SincePcr;
  uint64_t pcr = 0;
  if (!ReadPcr(packet, &pcr)) return false;
  const uint16_t pid = PacketPid(packet);
  if (!HavePid) {
    Result.Pid = pid;
    HavePid = true;
  } else if (pid != Result.Pid) {
    return false;
  }
  if (HavePcr && RegularStep(packet, PcrStep(LastPcr, pcr))) {
    Result.Ticks = PcrStep(LastPcr, pcr);
    Result.Packets = SincePcr;
    Done = true;
  }
  HavePcr = true;
  LastPcr = pcr;
  SincePcr = 0;
  return Done;
}

PcrSchedule::PcrSchedule(const PcrPace& pace)
    : Pid(pace.Pid), RateTicks(pace.Ticks), RatePackets(pace.Packets != 0 ? pace.Packets : 1) {}

uint64_t PcrSchedule::Extrapolate(uint64_t packets) const {
  // packets * RateTicks / RatePackets, split so that no product leaves 64 bits.
  const uint64_t whole = packets / RatePackets;
  const uint64_t rest = packets % RatePackets;
  return AnchorTime + whole * RateTicks + rest * RateTicks / RatePackets;
}

uint64_t PcrSchedule::Next(const uint8_t* packet) {
  uint64_t time = Extrapolate(SinceAnchor);
  uint64_t pcr = 0;
  const bool carriesPcr = PacketPid(packet) == Pid && ReadPcr(packet, &pcr);
  if (carriesPcr && HavePcr) {
    const uint64_t step = PcrStep(LastPcr, pcr);
    if (RegularStep(packet, step)) {
      time = AnchorTime + step;
      // The rate over the recent intervals, not the last alone: packets
      // come in bursts between PCRs. Halving keeps the products in range.
      RateTicks += step;
      RatePackets += SinceAnchor;  // at least 1: the anchor is the previous PCR packet
      if (RatePackets > kRateWindowPackets) {
        RateTicks /= 2;
        RatePackets = (RatePackets + 1) / 2;
      }
    }
  }
  if (carriesPcr) {
    // The clock follows the PCR itself; a packet held back below does not
    // delay the ones after it.
    HavePcr = true;
    LastPcr = pcr;
    AnchorTime = time;
    SinceAnchor = 1;
  } else {
    ++SinceAnchor;
  }
  // Extrapolated packets may run past the next PCR: due times stay in order.
  const uint64_t due = time > LastDue ? time : LastDue;
  LastDue = due;
  return due;
}
