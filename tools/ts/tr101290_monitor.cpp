// The packet-level indicators (sync, transport errors, scrambling, PIDs
// nobody names, PTS), the watches that measure intervals, and the tallies.
#include <algorithm>

#include "tools/ts/stream_checker.h"
#include "tools/ts/tr101290.h"

namespace {

// Sync is lost after this many bad sync bytes in a row, and regained after
// this many good ones.
const unsigned kSyncLossBytes = 2;
const unsigned kSyncRegainBytes = 5;
const double kUnreferencedSeconds = 0.5;
const double kPtsSeconds = 0.7;

bool Scrambled(const uint8_t* packet) { return (packet[3] & 0xC0u) != 0; }

// The PES header of a packet that begins one carries a PTS.
bool CarriesPts(const uint8_t* packet) {
  if ((packet[1] & 0x40u) == 0 || !PacketHasPayload(packet)) return false;
  size_t at = 4;
  if (PacketHasAdaptation(packet)) at += 1 + packet[4];
  if (at + 9 > kTsPacketSize) return false;
  const uint8_t* pes = packet + at;
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return false;
  // Streams whose PES packets have no optional header.
  switch (pes[3]) {
    case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8: case 0xFF:
      return false;
    default:
      return (pes[7] & 0x80u) != 0;
  }
}

}  // namespace

Tr101290Monitor::Tr101290Monitor(const Tr101290Settings& settings)
    : Settings(settings), Pids(kPidCount) {
  for (const uint16_t pid : {0x00, 0x01, 0x10, 0x11, 0x12, 0x14}) {
    Assemblers[pid] = std::make_unique<SectionAssembler>(pid);
    Assemblers[pid]->PassShortSections();
    Pids[pid].Tables = true;
  }
}

Tr101290Monitor::~Tr101290Monitor() = default;

void Tr101290Monitor::Process(const uint8_t* packet, int64_t arrival) {
  Arrival = arrival;
  Now = std::max(Now, Clock.TimeAt(PacketIndex, Arrival));
  if (!Started) {
    Started = true;
    Now = Arrival;
    Arm(&PatWatch, Tr101290::PatError, 0.5, true);
  }
  if (CheckSync(packet)) {
    if (PacketTransportError(packet)) {
      // What a damaged packet says cannot be trusted, its PID included.
      ScanWatches();
      Fire(Tr101290::TransportError);
    } else {
      CheckPacket(packet, PacketPid(packet));
    }
  }
  ++PacketIndex;
}

bool Tr101290Monitor::CheckSync(const uint8_t* packet) {
  if (Settings.SyncFromOccurred) return packet[0] == kTsSyncByte;
  if (packet[0] == kTsSyncByte) {
    BadRun = 0;
    if (!InSync && ++GoodRun >= kSyncRegainBytes) InSync = true;
    return true;
  }
  GoodRun = 0;
  if (InSync) {
    Fire(Tr101290::SyncByteError);
    if (++BadRun >= kSyncLossBytes) {
      InSync = false;
      Fire(Tr101290::TsSyncLoss);
    }
  }
  return false;
}

void Tr101290Monitor::CheckPacket(const uint8_t* packet, uint16_t pid) {
  uint64_t pcr = 0;
  const bool hasPcr = ReadPcr(packet, &pcr);
  CheckClock(packet, pid, hasPcr, pcr);
  ScanWatches();
  CheckScrambling(packet, pid);
  PidState& state = Pids[pid];
  if (state.PidWatch >= 0) Refresh(state.PidWatch);
  CheckReference(pid);
  if (hasPcr) CheckPcr(packet, pid, pcr);
  if (state.Scrambled) return;  // a payload nobody here can read
  if (state.Tables) {
    FeedSections(packet, pid);
  } else if (CarriesPts(packet)) {
    Seen(&state.PtsWatch, Tr101290::PtsError, kPtsSeconds);
  }
}

void Tr101290Monitor::CheckScrambling(const uint8_t* packet, uint16_t pid) {
  PidState& state = Pids[pid];
  state.Scrambled = Scrambled(packet);
  if (!state.Scrambled) return;
  ++state.ScrambledPackets;
  if (pid == kPidPat) Fire(Tr101290::PatError);
  if (state.PmtWatch >= 0 && Watches[state.PmtWatch].Active) Fire(Tr101290::PmtError);
  if (!HaveCat) Fire(Tr101290::CatError);
}

void Tr101290Monitor::CheckReference(uint16_t pid) {
  PidState& state = Pids[pid];
  if (pid < 0x20 || pid == kPidNull || state.Referenced) {
    state.UnreferencedSince = -1;
    state.UnreferencedCounted = false;
    return;
  }
  if (state.UnreferencedSince < 0) {
    state.UnreferencedSince = Now;
  } else if (!state.UnreferencedCounted &&
             Now - state.UnreferencedSince > SecondsToTicks(kUnreferencedSeconds)) {
    state.UnreferencedCounted = true;
    Fire(Tr101290::UnreferencedPid);
  }
}

void Tr101290Monitor::Occurred(Tr101290 indicator, double arrival) {
  if (!Held.empty()) {
    Hold(nullptr, 0, static_cast<int32_t>(indicator));
  } else {
    Fire(indicator, Started ? Now : SecondsToTicks(arrival));
  }
}

void Tr101290Monitor::Fire(Tr101290 indicator, int64_t at) {
  // Packets may have been lost: the rate of this stretch proves nothing.
  if (indicator == Tr101290::ContinuityCountError || indicator == Tr101290::TsSyncLoss ||
      indicator == Tr101290::SyncByteError) {
    Rate.Damage();
  }
  Tr101290Tally& tally = Tallies[static_cast<size_t>(indicator)];
  const double seconds = TicksToSeconds(at);
  // A PCR off the line is told once its span's rate is judged: after
  // findings later than it, at its own time.
  if (tally.Count == 0 || seconds < tally.FirstSeconds) tally.FirstSeconds = seconds;
  if (tally.Count == 0 || seconds > tally.LastSeconds) tally.LastSeconds = seconds;
  ++tally.Count;
  if (Listener != nullptr) Listener->Fired(indicator, seconds);
}

void Tr101290Monitor::Arm(int32_t* watch, Tr101290 indicator, double limitSeconds, bool active) {
  if (*watch < 0) {
    if (!active) return;
    Watch fresh;
    fresh.Indicator = indicator;
    fresh.Limit = SecondsToTicks(limitSeconds);
    Watches.push_back(fresh);
    *watch = static_cast<int32_t>(Watches.size() - 1);
  }
  Watch& armed = Watches[static_cast<size_t>(*watch)];
  if (armed.Active == active) return;
  armed.Active = active;
  armed.Last = Now;
  armed.Late = false;
  if (active) NextDeadline = std::min(NextDeadline, armed.Last + armed.Limit);
}

void Tr101290Monitor::Measure(const Watch& watch) {
  Tr101290Tally& tally = Tallies[static_cast<size_t>(watch.Indicator)];
  tally.LongestSeconds = std::max(tally.LongestSeconds, TicksToSeconds(Now - watch.Last));
}

void Tr101290Monitor::Refresh(int32_t index) {
  Watch& watch = Watches[static_cast<size_t>(index)];
  if (!watch.Active) return;
  Measure(watch);
  watch.Last = Now;
  watch.Late = false;
  NextDeadline = std::min(NextDeadline, watch.Last + watch.Limit);
}

void Tr101290Monitor::Seen(int32_t* watch, Tr101290 indicator, double limitSeconds) {
  if (*watch >= 0 && Watches[static_cast<size_t>(*watch)].Active) {
    Refresh(*watch);
  } else {
    Arm(watch, indicator, limitSeconds, true);
  }
}

// Each watch whose limit passed counts once per interval. Refreshed
// watches leave the earliest deadline early, which only costs a scan.
void Tr101290Monitor::ScanWatches() {
  if (Now <= NextDeadline) return;
  NextDeadline = INT64_MAX;
  for (Watch& watch : Watches) {
    if (!watch.Active || watch.Late) continue;
    const int64_t deadline = watch.Last + watch.Limit;
    if (Now > deadline) {
      watch.Late = true;
      Fire(watch.Indicator);
    } else {
      NextDeadline = std::min(NextDeadline, deadline);
    }
  }
}

void Tr101290Monitor::Finish() {
  Drain();
  // The last span was not judged: what was off the line in it counts.
  for (const int64_t at : HeldAccuracy) Fire(Tr101290::PcrAccuracyError, at);
  HeldAccuracy.clear();
  for (const Watch& watch : Watches) {
    if (watch.Active) Measure(watch);
  }
}

std::vector<ScrambledPid> Tr101290Monitor::ScrambledPids() const {
  std::vector<ScrambledPid> pids;
  for (size_t pid = 0; pid < Pids.size(); ++pid) {
    if (Pids[pid].ScrambledPackets == 0) continue;
    ScrambledPid entry;
    entry.Pid = static_cast<uint16_t>(pid);
    entry.Packets = Pids[pid].ScrambledPackets;
    entry.ScrambledNow = Pids[pid].Scrambled;
    pids.push_back(entry);
  }
  return pids;
}
