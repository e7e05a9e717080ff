// Checks a transport stream as it passes, in blocks of any size: packet
// alignment, packets per PID, continuity counters, and for streams that
// carry stamps (ts_packets.h) that every packet arrived once and in order.
// Every packet is counted once, by what happened to it.
//
// Alignment: where a packet should begin without the sync byte, and the byte
// one packet further on is a sync byte, the packet is in line and only its
// sync byte is damaged: a sync byte error, and the packet is checked as any
// other. Otherwise the sync is lost: the bytes are skipped up to a sync byte
// that another one follows a packet later. So the bytes at the end of a
// block may wait for the next block to be judged.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/ts/ts_packets.h"

struct StreamTotals {
  uint64_t Bytes = 0;          // everything fed, aligned or not
  uint64_t Packets = 0;        // complete packets in line, those with a damaged sync byte included
  uint64_t SyncByteErrors = 0;  // packets in line whose sync byte alone is damaged
  uint64_t SyncLosses = 0;     // times the alignment was lost
  uint64_t SkippedBytes = 0;   // bytes dropped while looking for the sync byte again
  uint64_t ContinuityErrors = 0;
  // Of those, the ones on a PID since whose previous packet packets were
  // lost (a gap in the stamps, or a sync loss): explained by the loss.
  uint64_t ContinuityAfterLoss = 0;
  // A repeated continuity counter (allowed once by MPEG), or a repeated
  // stamp where the counter does not tell (null packets). Not also out of
  // order: nothing was reordered.
  uint64_t DuplicatePackets = 0;
  uint64_t TransportErrors = 0;   // transport_error_indicator set
  // Stamps: only meaningful while StampedPackets is non-zero.
  uint64_t StampedPackets = 0;
  uint32_t FirstStamp = 0;
  uint32_t LastStamp = 0;
  uint64_t StampsMissing = 0;     // numbers skipped: packets lost
  uint64_t StampsOutOfOrder = 0;  // a number before the previous one
  // Rate from the PCR of the first PID that carries one: the bytes and the
  // 27 MHz ticks between consecutive PCRs, jumps of a second or more left out.
  int32_t PcrPid = -1;
  uint64_t PcrBytes = 0;
  uint64_t PcrTicks = 0;
  uint64_t PidPackets[kPidCount] = {};
};

// What the checker finds, one finding at a time, as it finds it. The one
// list of the stream's faults: the capture's events name them by it.
enum class StreamFinding : int32_t {
  PacketsLost,
  Duplicate,
  OutOfOrder,
  SyncLoss,
  SyncByteError,
  TransportError,
  Continuity,
};

// "packets lost", "sync byte error", ...
const char* FindingName(StreamFinding finding);

class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  // pid: -1 where the finding has none; count: the packets lost, else 1.
  virtual void Found(StreamFinding finding, int32_t pid, uint64_t count) = 0;
};

// Multiplex rate in bits per second from the PCRs; 0 when unknown.
double PcrBitRate(const StreamTotals& totals);

// Shown each whole packet in line (one with a damaged sync byte too).
typedef void (*PacketObserver)(void* context, const uint8_t* packet);

class StreamChecker {
 public:
  StreamChecker();
  // Shows every packet to watcher from now on; null: nobody.
  void SetPacketObserver(PacketObserver watcher, void* context) {
    Watcher = watcher;
    WatcherContext = context;
  }
  void Feed(const uint8_t* data, size_t length);
  // Bytes held back: the start of a packet not yet complete, or bytes that
  // wait for the next block to be judged after a sync loss.
  size_t PendingBytes() const { return Held; }
  const StreamTotals& Totals() const { return Result; }
  uint32_t PidCount() const;
  // The stream breaks here (a re-tune): the next packet begins a new
  // stretch. Counters, stamps and PCRs are not compared across the seam,
  // and the bytes held back from before it (a packet it cut short) are
  // skipped. The totals go on.
  void Seam();
  // Told of every finding from now on; null: nobody.
  void SetObserver(StreamObserver* observer) { Observer = observer; }

 private:
  // Checks what can be judged of `length` bytes; returns how many it used.
  size_t Consume(const uint8_t* data, size_t length);
  void CheckPacket(const uint8_t* packet);
  // The stamp's step from the previous one; true when it repeats it.
  bool CheckStamp(const uint8_t* packet, uint16_t pid);
  void CheckPcr(const uint8_t* packet, uint16_t pid);
  // True when the counter rule saw the packet as a repetition.
  bool CheckContinuity(const uint8_t* packet, uint16_t pid);
  void ContinuityError(uint16_t pid);
  void Tell(StreamFinding finding, int32_t pid, uint64_t count);

  StreamTotals Result;
  StreamObserver* Observer = nullptr;
  // Bytes carried from one block to the next: enough to judge a sync loss.
  uint8_t Hold[2 * kTsPacketSize] = {};
  size_t Held = 0;
  bool Searching = false;  // looking for a sync byte after a loss
  uint32_t Losses = 0;     // times packets were lost so far
  // Per PID: the last continuity counter, or -1 before the first packet.
  int8_t LastCounter[kPidCount];
  bool LastWasDuplicate[kPidCount] = {};
  uint32_t LossesAtLast[kPidCount] = {};  // Losses at the PID's last packet
  PacketObserver Watcher = nullptr;  // shown every packet
  void* WatcherContext = nullptr;
  bool HavePcr = false;
  bool StampSeam = false;  // the next stamp begins a new stretch
  uint64_t LastPcr = 0;
  uint64_t LastPcrPacket = 0;
};
