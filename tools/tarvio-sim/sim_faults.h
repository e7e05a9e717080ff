// The faults a simulated channel can be told to have, so that a receiver's
// diagnosis can be shown on the faults it exists to find. Pure: the packet
// faults work on the stream packet by packet, the timed ones on seconds
// after the tune, so that both can be checked without a clock.
//
// Packet faults count the packets delivered from the start of the filter,
// 1, 2, 3, ...: "every Nth" is the Nth, the 2Nth and so on. When two of
// them fall on one packet, the first of drop, nosync, dup, tei and ccjump
// applies and the others pass it by, so that each fault shows on its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <limits>
#include <string>
#include <vector>

// A moment that never comes: the front end of a tune that does not go dead.
constexpr double kNeverDead = std::numeric_limits<double>::infinity();

// A stretch of time, in seconds after the tune.
struct SimWindow {
  double Start = 0;
  double Length = 0;
};

struct SimFaults {
  uint32_t DropEvery = 0;    // drop=N: the packet is not delivered
  uint32_t DupEvery = 0;     // dup=N: delivered twice in a row
  uint32_t NoSyncEvery = 0;  // nosync=N: a wrong sync byte
  uint32_t TeiEvery = 0;     // tei=N: the transport error indicator set
  // ccjump=N: every Nth packet with payload on a PID other than 0x1FFF gets
  // a wrong continuity counter (its PID's counters run on from it).
  uint32_t CcJumpEvery = 0;
  uint32_t BlockBytesMin = 0;  // blockbytes=MIN-MAX; 0: blocks of whole packets
  uint32_t BlockBytesMax = 0;
  std::vector<SimWindow> Stalls;   // no data, the lock kept
  std::vector<SimWindow> Unlocks;  // no lock and no data
  double LateSeconds = 0;          // the lock and the first data come this late
  // dead=T: from T seconds after a tune of the channel the tuner has no lock
  // and delivers nothing until the next tune; once per load of the driver
  // (sim_dead.h). Below 0: never.
  double DeadSeconds = -1;
  uint32_t DeadTunes = 0;          // deadtunes=N: the first N tunes after it stay dead
  uint32_t TuneFails = 0;          // the first N tunes of the channel fail
  uint32_t AfterStopBlocks = 0;    // blocks delivered after DelFilter has returned
  uint64_t Seed = 1;               // for the random choices
  // hold=T[,T...]: the tuner's clock stands still at these seconds after
  // the tune until the gate lets it go on (sim_clock.h).
  std::vector<double> Holds;

  // The delivered bytes differ from the stream: packet faults or split blocks.
  bool ChangesPackets() const;
};

// What a delivery injected, as a receiver can see it by now.
struct FaultCounts {
  uint64_t Dropped = 0;
  uint64_t Duplicated = 0;
  uint64_t NoSync = 0;
  uint64_t Tei = 0;
  uint64_t CcJump = 0;
  uint64_t Stalls = 0;
  uint64_t Unlocks = 0;
  uint64_t AfterStop = 0;
};

// "dropped N duplicated N nosync N tei N ccjump N stalls N unlocks N afterstop N"
std::string FaultWords(const FaultCounts& counts);

// Parses "T+S[,T+S...]" (seconds, decimals allowed) into windows.
bool ParseWindows(const std::string& text, std::vector<SimWindow>* windows);

// Random choices that repeat with the seed on every platform (splitmix64).
class SeededRandom {
 public:
  explicit SeededRandom(uint64_t seed) : State(seed) {}
  uint64_t Next();
  // A number from low to high, both included.
  uint32_t Between(uint32_t low, uint32_t high);

 private:
  uint64_t State;
};

// The timed faults: when the front end is locked and when data flows, in
// seconds after the tune. Stream time runs only while data flows, so that a
// pause delays the stream and loses nothing. From deadFrom on (a dead tuner,
// sim_dead.h) neither comes back: the pause has no end, and a stream time
// beyond it is never reached (both infinite).
class FaultSchedule {
 public:
  FaultSchedule() = default;
  explicit FaultSchedule(const SimFaults& faults, double deadFrom = kNeverDead);

  bool Locked(double seconds) const;
  bool Delivering(double seconds) const;
  // The end of the pause that the moment lies in, or the moment itself.
  double PauseEnd(double seconds) const;
  // Seconds of data flow from the tune up to the moment.
  double StreamSeconds(double seconds) const;
  // The first moment at which the stream time reaches streamSeconds.
  double WallSeconds(double streamSeconds) const;
  // How many stalls, and unlocks, overlap the stretch from one moment to another.
  uint64_t StallsDuring(double from, double to) const;
  uint64_t UnlocksDuring(double from, double to) const;
  // 1 when the tuner is dead at some moment of the stretch, else 0.
  uint64_t DeadDuring(double from, double to) const;

 private:
  std::vector<SimWindow> Paused;  // late, stalls, unlocks and the dead merged, in order
  std::vector<SimWindow> Stalls;
  std::vector<SimWindow> Unlocks;
  double Late = 0;
  double DeadFrom = kNeverDead;
};

// The lock as the tuner's status reads show it. A loss of lock stays latched
// until a read has shown it, as a demodulator's status register holds it:
// a receiver whose reads come late (a loaded machine) still sees every
// unlock, once.
class LockLatch {
 public:
  LockLatch() = default;
  explicit LockLatch(const SimFaults& faults, double deadFrom = kNeverDead);

  // The lock shown by a read at the moment; reads come in order of time.
  bool Read(double seconds);

 private:
  FaultSchedule Schedule;
  std::vector<SimWindow> Unlocks;  // in order of start
  size_t NextUnseen = 0;           // the first unlock no read has shown yet
};

// The packet faults and the split into blocks: the stream goes in packet by
// packet, the delivered bytes come out. Each fault is counted once the bytes
// that show it to a receiver have been handed over: a lost packet with the
// packet after it, a wrong sync byte with the first byte after the packet
// (where the next sync byte should be), the others with the packet itself.
// So the counts at a stop after any byte are what a receiver can see.
class FaultedStream {
 public:
  explicit FaultedStream(const SimFaults& faults);

  // The next packets of the stream, in order.
  void Add(const uint8_t* packets, size_t count);
  const uint8_t* Data() const { return Bytes.data() + Front; }
  size_t Size() const { return Bytes.size() - Front; }
  // The length of the next block to hand over; 0 while fewer bytes are held.
  // Without blockbytes: everything held.
  size_t NextBlock() const;
  // The first `length` bytes have been handed over.
  void HandedOver(size_t length);

  const FaultCounts& Counts() const { return Committed; }
  uint64_t BytesOut() const { return Out; }

 private:
  enum class Fault : uint8_t { Dropped, Duplicated, NoSync, Tei, CcJump };
  struct Mark {
    uint64_t At;  // counted once this many bytes have gone out
    Fault What;
  };
  void AddPacket(const uint8_t* packet);
  void Append(const uint8_t* packet);
  void Note(uint64_t at, Fault what) { Marks.push_back(Mark{at, what}); }
  void JumpCounter(uint8_t* packet);

  SimFaults Settings;
  SeededRandom Lengths;
  SeededRandom Jumps;
  std::vector<uint8_t> Bytes;
  size_t Front = 0;   // bytes of Bytes already handed over
  uint64_t In = 0;    // packets of the stream taken
  uint64_t Out = 0;   // bytes handed over
  uint64_t Made = 0;  // bytes ever appended
  uint64_t PayloadPackets = 0;  // with payload on a PID other than 0x1FFF, for ccjump
  size_t Wanted = 0;  // the length of the next block (blockbytes)
  std::deque<Mark> Marks;  // in the order of At
  FaultCounts Committed;
  uint8_t CounterShift[8192] = {};
};
