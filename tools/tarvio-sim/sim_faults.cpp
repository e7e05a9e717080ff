/*
 * Turns the settings of a faulty channel into a timetable and a rewritten byte stream.
 * FaultSchedule merges every pause into one ordered list without overlaps, and its conversions
 * between wall time and stream time walk that list in order; LockLatch adds a memory of unlocks
 * that passed between two reads. FaultedStream queues a mark for each packet fault with the byte
 * count that reveals it, and counts the fault when HandedOver reports that many bytes gone. Its
 * caller asks NextBlock, reads from Data, then calls HandedOver, which also draws the next block
 * length.
 */
#include "tools/tarvio-sim/sim_faults.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "tools/text/number_text.h"
#include "tools/ts/ts_packets.h"

bool SimFaults::ChangesPackets() const {
  return DropEvery != 0 || DupEvery != 0 || NoSyncEvery != 0 || TeiEvery != 0 ||
         CcJumpEvery != 0 || BlockBytesMax != 0;
}

std::string FaultWords(const FaultCounts& counts) {
  // Eight counts of up to 20 digits and some 70 characters of words take about 230 bytes, so
  // nothing is cut off.
  char text[320];
  snprintf(text, sizeof text,
           "dropped %llu duplicated %llu nosync %llu tei %llu ccjump %llu stalls %llu unlocks %llu "
           "afterstop %llu",
           static_cast<unsigned long long>(counts.Dropped),
           static_cast<unsigned long long>(counts.Duplicated),
           static_cast<unsigned long long>(counts.NoSync),
           static_cast<unsigned long long>(counts.Tei),
           static_cast<unsigned long long>(counts.CcJump),
           static_cast<unsigned long long>(counts.Stalls),
           static_cast<unsigned long long>(counts.Unlocks),
           static_cast<unsigned long long>(counts.AfterStop));
  return text;
}

// Times of the faults: seconds from 0 to a little over eleven days.
constexpr double kLongestFaultSeconds = 1e6;

bool ParseWindows(const std::string& text, std::vector<SimWindow>* windows) {
  // Collected apart, so that a bad item leaves the caller's windows untouched.
  std::vector<SimWindow> parsed;
  size_t at = 0;
  for (;;) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(at, comma - at);
    const size_t plus = item.find('+');
    SimWindow window;
    if (plus == std::string::npos ||
        !ParseSeconds(item.substr(0, plus), 0, kLongestFaultSeconds, true, &window.Start) ||
        !ParseSeconds(item.substr(plus + 1), 0, kLongestFaultSeconds, false, &window.Length)) {
      return false;
    }
    parsed.push_back(window);
    // A trailing comma does not end here: "5+2," goes round once more with an empty item, which
    // fails for want of a plus.
    if (comma == text.size()) break;
    at = comma + 1;
  }
  *windows = parsed;
  return true;
}

uint64_t SeededRandom::Next() {
  uint64_t z = (State += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t SeededRandom::Between(uint32_t low, uint32_t high) {
  if (high <= low) return low;
  // Widened before the 1 is added: from 0 to 0xFFFFFFFF the range is 2^32, where 32 bits would
  // wrap to 0 and divide by it.
  const uint64_t range = static_cast<uint64_t>(high - low) + 1;
  return low + static_cast<uint32_t>(Next() % range);
}

// --- the timed faults ------------------------------------------------------

static double EndOf(const SimWindow& window) { return window.Start + window.Length; }

static bool Inside(const SimWindow& window, double seconds) {
  return seconds >= window.Start && seconds < EndOf(window);
}

static uint64_t Overlapping(const std::vector<SimWindow>& windows, double from, double to) {
  uint64_t count = 0;
  for (const SimWindow& window : windows) {
    // Both comparisons are strict, so touching is not overlapping: a stall 10+2 counts for 11 to
    // 20 but not for 12 to 20.
    if (window.Start < to && EndOf(window) > from) ++count;
  }
  return count;
}

FaultSchedule::FaultSchedule(const SimFaults& faults, double deadFrom)
    : Stalls(faults.Stalls), Unlocks(faults.Unlocks), Late(faults.LateSeconds),
      DeadFrom(deadFrom) {
  std::vector<SimWindow> all = Stalls;
  all.insert(all.end(), Unlocks.begin(), Unlocks.end());
  if (Late > 0) all.push_back(SimWindow{0, Late});
  if (isfinite(DeadFrom)) all.push_back(SimWindow{DeadFrom, kNeverDead});
  std::sort(all.begin(), all.end(),
            [](const SimWindow& a, const SimWindow& b) { return a.Start < b.Start; });
  // Overlapping and touching pauses are one.
  for (const SimWindow& window : all) {
    if (!Paused.empty() && window.Start <= EndOf(Paused.back())) {
      // The later end wins: 10+5 and 12+6 become 10+8, while 12+1 would leave 10+5 as it is. An
      // infinite end stays infinite.
      const double end = std::max(EndOf(Paused.back()), EndOf(window));
      Paused.back().Length = end - Paused.back().Start;
    } else {
      Paused.push_back(window);
    }
  }
}

bool FaultSchedule::Locked(double seconds) const {
  if (seconds < Late || seconds >= DeadFrom) return false;
  // Stalls are not consulted, so the lock holds through them although Delivering is false.
  for (const SimWindow& window : Unlocks) {
    if (Inside(window, seconds)) return false;
  }
  return true;
}

bool FaultSchedule::Delivering(double seconds) const { return PauseEnd(seconds) == seconds; }

double FaultSchedule::PauseEnd(double seconds) const {
  for (const SimWindow& window : Paused) {
    // Merged pauses never touch, so this end lies in no other pause and needs no second look.
    if (Inside(window, seconds)) return EndOf(window);
  }
  return seconds;
}

double FaultSchedule::StreamSeconds(double seconds) const {
  double stream = seconds;
  for (const SimWindow& window : Paused) {
    if (window.Start >= seconds) break;
    // Only the part of a pause already past is taken off: with a pause 10+2, moment 11 gives 10
    // and moment 15 gives 13.
    stream -= std::min(seconds, EndOf(window)) - window.Start;
  }
  return stream;
}

double FaultSchedule::WallSeconds(double streamSeconds) const {
  // Each pause that begins before the moment pushes it back by its length.
  double wall = streamSeconds;
  for (const SimWindow& window : Paused) {
    // Compared with the moment as pushed back so far, not with streamSeconds: with pauses 10+2 and
    // 13+1, stream time 11.5 moves to 13.5, which now lies past the second start, and so to 14.5.
    if (window.Start >= wall) break;
    wall += window.Length;
  }
  return wall;
}

uint64_t FaultSchedule::StallsDuring(double from, double to) const {
  return Overlapping(Stalls, from, to);
}

uint64_t FaultSchedule::UnlocksDuring(double from, double to) const {
  return Overlapping(Unlocks, from, to);
}

uint64_t FaultSchedule::DeadDuring(double from, double to) const {
  // Without a dead tuner the window starts at infinity, which is below no end, so the count is 0.
  return Overlapping({SimWindow{DeadFrom, kNeverDead}}, from, to);
}

LockLatch::LockLatch(const SimFaults& faults, double deadFrom)
    : Schedule(faults, deadFrom), Unlocks(faults.Unlocks) {
  std::sort(Unlocks.begin(), Unlocks.end(),
            [](const SimWindow& a, const SimWindow& b) { return a.Start < b.Start; });
}

// With an unlock 10+2, reads at 9 and 13 give true and false, and the next one true. A read at 11
// shows the loss itself and uses it up, so 13 then gives true.
bool LockLatch::Read(double seconds) {
  bool latched = false;
  // Every unlock begun by now is shown by this read: one still under way by
  // the schedule, one over already by the latch.
  for (; NextUnseen < Unlocks.size() && Unlocks[NextUnseen].Start <= seconds; ++NextUnseen) {
    if (EndOf(Unlocks[NextUnseen]) <= seconds) latched = true;
  }
  return !latched && Schedule.Locked(seconds);
}

// --- the packet faults -----------------------------------------------------

// The wrong sync byte: the right one with every bit turned.
enum : uint8_t { kWrongSyncByte = kTsSyncByte ^ 0xFF };

FaultedStream::FaultedStream(const SimFaults& faults)
    : Settings(faults), Lengths(faults.Seed), Jumps(faults.Seed ^ 0x6A09E667F3BCC909ull) {
  if (Settings.BlockBytesMax != 0) {
    Wanted = Lengths.Between(Settings.BlockBytesMin, Settings.BlockBytesMax);
  }
}

void FaultedStream::Add(const uint8_t* packets, size_t count) {
  for (size_t i = 0; i < count; ++i) AddPacket(packets + i * kTsPacketSize);
}

// Made is not reduced when HandedOver erases bytes, so marks stay comparable with Out.
void FaultedStream::Append(const uint8_t* packet) {
  Bytes.insert(Bytes.end(), packet, packet + kTsPacketSize);
  Made += kTsPacketSize;
}

// A jump of 1 to 14: never 0 (no jump) nor 15, which would repeat the
// previous counter and look like a duplicate.
void FaultedStream::JumpCounter(uint8_t* packet) {
  const uint16_t pid = PacketPid(packet);
  const unsigned jump = Jumps.Between(1, 14);
  CounterShift[pid] = static_cast<uint8_t>((CounterShift[pid] + jump) & 0x0Fu);
  // AddPacket has already applied the PID's earlier shift to this copy, so only the new jump is
  // added.
  SetPacketContinuity(packet, PacketContinuity(packet) + jump);
}

void FaultedStream::AddPacket(const uint8_t* packet) {
  ++In;
  auto every = [this](uint32_t n) { return n != 0 && In % n == 0; };
  const uint16_t pid = PacketPid(packet);
  const bool payload = pid != kPidNull && PacketHasPayload(packet);
  // Counted before the drop is decided: a dropped packet still takes its turn for ccjump, and a
  // jump due on it is not made up later.
  if (payload) ++PayloadPackets;
  const bool jump = payload && Settings.CcJumpEvery != 0 &&
                    PayloadPackets % Settings.CcJumpEvery == 0;
  if (every(Settings.DropEvery)) {
    // Seen when the next packet delivered arrives.
    Note(Made + kTsPacketSize, Fault::Dropped);
    return;
  }
  uint8_t copy[kTsPacketSize];
  memcpy(copy, packet, sizeof copy);
  // Once a PID's counter has jumped, its later packets run on from there.
  if (pid != kPidNull) SetPacketContinuity(copy, PacketContinuity(copy) + CounterShift[pid]);
  if (every(Settings.NoSyncEvery)) {
    copy[0] = kWrongSyncByte;
    Append(copy);
    // For the first packet of a stream the mark is at 189, so a stop after 188 bytes does not
    // count it.
    Note(Made + 1, Fault::NoSync);
  } else if (every(Settings.DupEvery)) {
    Append(copy);
    Append(copy);
    Note(Made, Fault::Duplicated);
  } else if (every(Settings.TeiEvery)) {
    copy[1] |= 0x80;
    Append(copy);
    Note(Made, Fault::Tei);
  } else if (jump) {
    JumpCounter(copy);
    Append(copy);
    Note(Made, Fault::CcJump);
  } else {
    Append(copy);
  }
}

size_t FaultedStream::NextBlock() const {
  if (Settings.BlockBytesMax == 0) return Size();
  // Wanted stays fixed until HandedOver, so asking again while bytes gather gives the same length.
  return Size() >= Wanted ? Wanted : 0;
}

void FaultedStream::HandedOver(size_t length) {
  // Keeps Front within Bytes and Out from passing Made.
  if (length > Size()) length = Size();
  Front += length;
  Out += length;
  while (!Marks.empty() && Marks.front().At <= Out) {
    switch (Marks.front().What) {
      case Fault::Dropped:
        ++Committed.Dropped;
        break;
      case Fault::Duplicated:
        ++Committed.Duplicated;
        break;
      case Fault::NoSync:
        ++Committed.NoSync;
        break;
      case Fault::Tei:
        ++Committed.Tei;
        break;
      case Fault::CcJump:
        ++Committed.CcJump;
        break;
    }
    Marks.pop_front();
  }
  // The bytes handed over are dropped once they are half of what is held.
  if (Front >= Bytes.size() / 2) {
    Bytes.erase(Bytes.begin(), Bytes.begin() + static_cast<ptrdiff_t>(Front));
    Front = 0;
  }
  if (Settings.BlockBytesMax != 0) {
    Wanted = Lengths.Between(Settings.BlockBytesMin, Settings.BlockBytesMax);
  }
}
