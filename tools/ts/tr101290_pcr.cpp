// The stream clock, the packets that wait for its next PCR, and the PCRs'
// indicators.
#include <algorithm>

#include "tools/ts/tr101290.h"

namespace {
const double kPcrRepetitionSeconds = 0.04;
// Packets held for the clock's next PCR: a tenth of a second at 240 Mbit/s,
// and no longer than its PCR may be late before its step is a break.
const size_t kHeldPackets = 16384;
const int64_t kHeldTicks = kPcrJump;
// PCRs found off the line while the rate is not yet known.
const size_t kHeldAccuracy = 4096;
}  // namespace

void Tr101290Monitor::Feed(const uint8_t* packet, double arrival) {
  const int64_t at = SecondsToTicks(arrival);
  if (!Holding()) {
    Process(packet, at);
    return;
  }
  uint64_t pcr = 0;
  if (IsClockPcr(packet, &pcr)) {
    Clock.Ahead(PacketIndex + HeldPackets, pcr, PacketDiscontinuity(packet));
    Drain();
    Process(packet, at);
    return;
  }
  Hold(packet, at, -1);
  GiveUpWaiting(at);
}

// The next PCR is too far off to wait for: the packets run on at the last
// rate until it comes.
void Tr101290Monitor::GiveUpWaiting(int64_t now) {
  if (Held.empty() || (HeldPackets < kHeldPackets && now - Held.front().Arrival <= kHeldTicks)) {
    return;
  }
  Overflowed = true;
  Drain();
}

bool Tr101290Monitor::IsClockPcr(const uint8_t* packet, uint64_t* pcr) const {
  return packet[0] == kTsSyncByte && !PacketTransportError(packet) &&
         PacketPid(packet) == ClockPid && ReadPcr(packet, pcr);
}

void Tr101290Monitor::Hold(const uint8_t* packet, int64_t arrival, int32_t occurrence) {
  Held.emplace_back();
  HeldItem& item = Held.back();
  item.Arrival = arrival;
  item.Occurrence = occurrence;
  if (packet != nullptr) {
    std::copy(packet, packet + kTsPacketSize, item.Packet);
    ++HeldPackets;
  }
}

void Tr101290Monitor::Waited(double arrival) { GiveUpWaiting(SecondsToTicks(arrival)); }

void Tr101290Monitor::Drain() {
  // Judging a packet may change the clock's PID: the rest are timed then on
  // the new one's terms, as they would have been without waiting.
  for (const HeldItem& item : Held) {
    if (item.Occurrence >= 0) {
      Fire(static_cast<Tr101290>(item.Occurrence));
    } else {
      Process(item.Packet, item.Arrival);
    }
  }
  // The memory stays for the next interval: bounded by kHeldPackets.
  Held.clear();
  HeldPackets = 0;
}

void Tr101290Monitor::CheckClock(const uint8_t* packet, uint16_t pid, bool hasPcr, uint64_t pcr) {
  if (!hasPcr || pid != ClockPid) return;
  const int64_t time = Clock.TakePcr(PacketIndex, Arrival, Now, pcr, PacketDiscontinuity(packet));
  Now = std::max(Now, time);
  Overflowed = false;
}

void Tr101290Monitor::CheckPcr(const uint8_t* packet, uint16_t pid, uint64_t pcr) {
  PidState& state = Pids[pid];
  // Until the clock's PID has given the time, stream time is the arrival's,
  // which a receiver's blocks and a busy machine stretch: the PCRs' spacing
  // is measured once the time runs on them (on the clock's PID, from its
  // PCR values).
  if (ClockPid < 0 || Clock.Anchored()) {
    Seen(&state.PcrWatch, Tr101290::PcrRepetitionError, kPcrRepetitionSeconds);
  }
  const PcrJudgement judgement =
      PcrTracks[pid].Take(PacketIndex * kTsPacketSize, pcr, PacketDiscontinuity(packet));
  if (judgement.Discontinuity) Fire(Tr101290::PcrDiscontinuityIndicatorError);
  JudgeRate(pid, pcr, judgement.Break);
  if (judgement.Inaccurate) OffTheLine();
}

// The clock's PCRs tell whether the rate is constant. A PCR off the line
// waits for the rate of its span to be judged: it counts when the span
// agrees with the one before, and not when the rate varies.
void Tr101290Monitor::JudgeRate(uint16_t pid, uint64_t pcr, PcrBreak brk) {
  if (pid != ClockPid) return;
  const bool varied = Rate.Kind() == RateKind::Variable;
  const RateSpan span = Rate.Take(PacketIndex * kTsPacketSize, pcr, brk != PcrBreak::None);
  if (span == RateSpan::Open || (span == RateSpan::Unjudged && Rate.Kind() == RateKind::Unknown)) {
    return;
  }
  if (!varied && Rate.Kind() == RateKind::Variable) {
    VariesFrom = TicksToSeconds(Now);
    if (Listener != nullptr) Listener->RateVaries(VariesFrom);
  }
  if (Rate.Kind() != RateKind::Variable) {
    for (const int64_t at : HeldAccuracy) Fire(Tr101290::PcrAccuracyError, at);
  }
  HeldAccuracy.clear();
}

void Tr101290Monitor::OffTheLine() {
  if (Rate.Kind() == RateKind::Variable) return;  // not measured on a variable rate
  if (HeldAccuracy.size() < kHeldAccuracy) {
    HeldAccuracy.push_back(Now);
  } else {
    Fire(Tr101290::PcrAccuracyError);
  }
}

void Tr101290Monitor::ChooseClockPid() {
  int32_t pid = -1;
  if (!Tables.PmtPids().empty()) {
    const auto map = Maps.find(Tables.PmtPids().begin()->first);
    if (map != Maps.end() && map->second.PcrPid != kPidNull) pid = map->second.PcrPid;
  }
  if (pid == ClockPid) return;
  ClockPid = pid;
  Clock.Forget();
  Rate.Forget();
  // Spacings begun on the old time do not run on into the new.
  for (PidState& state : Pids) {
    Arm(&state.PcrWatch, Tr101290::PcrRepetitionError, kPcrRepetitionSeconds, false);
  }
}
