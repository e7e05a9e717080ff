// The stream clock and the PCRs' indicators.
#include <algorithm>

#include "tools/ts/tr101290.h"

namespace {
const double kPcrRepetitionSeconds = 0.04;
}  // namespace

void Tr101290Monitor::CheckClock(const uint8_t* packet, uint16_t pid, bool hasPcr, uint64_t pcr) {
  if (!hasPcr || pid != ClockPid) return;
  const int64_t time = Clock.TakePcr(PacketIndex, Arrival, Now, pcr, PacketDiscontinuity(packet));
  Now = std::max(Now, time);
}

void Tr101290Monitor::CheckPcr(const uint8_t* packet, uint16_t pid, uint64_t pcr) {
  PidState& state = Pids[pid];
  // Until the clock's PID has given the multiplex rate, stream time is the
  // arrival's, which a receiver's blocks and a busy machine stretch: the
  // PCRs' spacing is measured once the time runs on them.
  if (ClockPid < 0 || Clock.Rated()) {
    Seen(&state.PcrWatch, Tr101290::PcrRepetitionError, kPcrRepetitionSeconds);
  }
  const PcrJudgement judgement =
      PcrTracks[pid].Take(PacketIndex * kTsPacketSize, pcr, PacketDiscontinuity(packet));
  if (judgement.Discontinuity) Fire(Tr101290::PcrDiscontinuityIndicatorError);
  if (judgement.Inaccurate) Fire(Tr101290::PcrAccuracyError);
}

void Tr101290Monitor::ChooseClockPid() {
  int32_t pid = -1;
  if (!PmtPids.empty()) {
    const auto map = Maps.find(PmtPids.begin()->first);
    if (map != Maps.end() && map->second.PcrPid != kPidNull) pid = map->second.PcrPid;
  }
  if (pid == ClockPid) return;
  ClockPid = pid;
  Clock.Forget();
  // Spacings begun on the old time do not run on into the new.
  for (PidState& state : Pids) {
    Arm(&state.PcrWatch, Tr101290::PcrRepetitionError, kPcrRepetitionSeconds, false);
  }
}
