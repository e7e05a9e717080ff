// The driver's delivery thread: after SetFilter it hands the stream of the
// tuned channel to the filter's callback in blocks, paced at the channel's
// bitrate or as fast as the receiver takes them.
//
// Callback values: the first is the address of the block, the second its
// length in bytes (whole 188-byte packets, unless the channel's faults split
// them). The block is valid only during the call. The callback's result is
// not used. The channel's faults (sim_faults.h) change what is delivered and
// when.
#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/abi.h"
#include "tools/tarvio-sim/sim_clock.h"
#include "tools/tarvio-sim/sim_config.h"
#include "tools/tarvio-sim/sim_dead.h"
#include "tools/tarvio-sim/sim_faults.h"
#include "tools/tarvio-sim/sim_pcr_pace.h"
#include "tools/ts/stream_generator.h"

// Where the packets of a delivery come from.
class PacketSource {
 public:
  virtual ~PacketSource() = default;
  // Writes up to count packets; returns how many (0: nothing to give).
  virtual size_t Read(uint8_t* out, size_t count) = 0;
  // True once the source has given everything it ever will.
  virtual bool Finished() const { return false; }
  // Packets read and not delivered when the delivery stopped: a source that
  // carries on gives them first to the next reader; the others drop them.
  virtual void PutBack(const uint8_t* /*packets*/, size_t /*count*/) {}
};

// A channel's generated stream, kept by the driver for all the channel's
// deliveries: each carries on where the one before stopped, so that a
// retune (the recovery of a dead tuner too) neither repeats nor skips a
// packet; the stamps, continuity counters and PCR run on across the seam.
// Read by one delivery after another (a stopped one may still send its
// afterstop blocks while the next starts), hence its lock.
class ChannelStream {
 public:
  explicit ChannelStream(const GeneratorSettings& settings) : Generator(settings) {}
  size_t Read(uint8_t* out, size_t count);
  // These packets come again, before any other.
  void PutBack(const uint8_t* packets, size_t count);

 private:
  std::mutex Mutex;
  StreamGenerator Generator;
  std::vector<uint8_t> Back;  // put back, in order; at most a block per delivery
};

class GeneratedSource : public PacketSource {
 public:
  explicit GeneratedSource(std::shared_ptr<ChannelStream> stream) : Stream(std::move(stream)) {}
  size_t Read(uint8_t* out, size_t count) override { return Stream->Read(out, count); }
  void PutBack(const uint8_t* packets, size_t count) override { Stream->PutBack(packets, count); }

 private:
  std::shared_ptr<ChannelStream> Stream;
};

// A .ts file. Whole packets only, from the first sync byte; a trailing part
// of a packet is not delivered.
// Once (loop false): every packet unchanged, then the source is finished.
// In a loop: at each pass after the first the continuity counters are
// shifted per PID so that the seam is not a discontinuity; errors inside the
// file stay. Stamped packets (a stream captured from this driver) are
// numbered anew, so that every packet delivered has its own number.
class ReplaySource : public PacketSource {
 public:
  ReplaySource(const std::string& path, bool loop);
  ~ReplaySource() override;
  // The one owner of the file.
  ReplaySource(const ReplaySource&) = delete;
  ReplaySource& operator=(const ReplaySource&) = delete;
  bool IsOpen() const { return File != nullptr; }
  size_t Read(uint8_t* out, size_t count) override;
  bool Finished() const override { return AtEnd; }

 private:
  bool Rewind();
  void FixContinuity(uint8_t* packet);
  void Renumber(uint8_t* packet);

  FILE* File = nullptr;
  long Start = 0;
  bool Loop = true;
  bool AtEnd = false;  // played once, to the end
  bool FirstPass = true;
  uint64_t PacketsThisPass = 0;
  bool SeenThisPass[8192] = {};
  int8_t LastCounter[8192];
  uint8_t Offset[8192] = {};
  uint32_t NextStamp = 0;
};

// The pace of a file from the PCRs at its head; false when the file cannot
// be read or holds no two regular PCRs of one PID in its first
// kPcrScanPackets packets.
bool ScanPcrPace(const std::string& path, PcrPace* pace);

// What went out before the stop, and the faults a receiver can see in it;
// Faults.AfterStop counts the blocks after it.
struct DeliveryCounts {
  uint64_t Blocks = 0;
  uint64_t Packets = 0;  // whole packets
  uint64_t Bytes = 0;
  // Pauses of more than kPauseSeconds before a block (from SetFilter to the
  // first, from one to the next) or before the stop, as this thread saw
  // them: the data gaps a receiver sees, whether a fault made them or the
  // machine was too busy to run the thread.
  uint64_t Pauses = 0;
  // Those of them, and the shorter ones, near kPauseSeconds, which a
  // receiver timing the same stretch a little apart may count either way:
  // within kPauseMargin between blocks, within kEdgeMargin for the first
  // and the last stretch, which a receiver times from before SetFilter and
  // to after DelFilter, around calls a busy machine can make slow.
  uint64_t NearPauses = 0;
  FaultCounts Faults;
  ContentFaultCounts Content;
  uint64_t Dead = 0;       // 1 when the tuner was dead during the delivery (not a dead tune)
  uint64_t DeadTunes = 0;  // 1 when the delivery's tune was one of the dead tunes
  uint64_t Tunes = 0;      // the tunes asked for up to the delivery's, that one included
};

// A pause longer than this is one a receiver calls a data gap.
constexpr double kPauseSeconds = 0.5;
constexpr double kPauseMargin = 0.1;
constexpr double kEdgeMargin = 0.3;

struct DeliverySettings {
  StreamDataCallbackType Callback = nullptr;
  int32_t Pid = 8192;  // 8192: every packet; else that PID alone
  uint64_t BitRate = 20000000;
  bool Unthrottled = false;
  bool PaceByPcr = false;  // the source's own PCR sets the pace, not BitRate
  PcrPace Pcr;
  uint32_t BlockPackets = 348;
  SimFaults Faults;
  SimContentFaults Content;
  // The timed faults count on the tune's clock.
  std::shared_ptr<SimClock> Clock = std::make_shared<SimClock>();
  TuneFate Tune;  // the tune's number and whether (and when) it goes dead
};

class Delivery {
 public:
  Delivery(const DeliverySettings& settings, std::unique_ptr<PacketSource> source);
  ~Delivery();  // stops and waits

  bool Start();
  // Asks the thread to stop; it makes no callback after the one in progress.
  // With lateBlocks (and afterstop=N on the channel) the thread then waits,
  // to deliver N more blocks once released. The first request decides.
  void RequestStop(bool lateBlocks = false);
  // After a stop request: waits until no callback runs; true when the
  // thread is then waiting to deliver late blocks, false when it has ended.
  bool WaitQuiet();
  // Lets a thread waiting with late blocks deliver them (or, with deliver
  // false, end without them).
  void Release(bool deliver);
  // Waits until the thread has ended. Not from the delivery thread itself,
  // and not while it waits to be released.
  void Join();
  bool IsDeliveryThread() const;
  DeliveryCounts Counts() const;
  // True once a finite source has been delivered to its end: the callback
  // of the last block has returned, and no other follows.
  bool Ended() const;

 private:
  enum class Late { Waiting, Deliver, Abandon };
  // Packets read ahead from the source, with the time each is due (27 MHz
  // ticks of stream time, never decreasing); the first held go next.
  struct ReadAhead {
    explicit ReadAhead(const DeliverySettings& settings);
    std::vector<uint8_t> Block;
    std::vector<uint64_t> Due;
    size_t Held = 0;
    bool Drained = false;  // the last read gave less than asked
    uint64_t Taken = 0;    // packets taken from the source, before the PID filter
    std::unique_ptr<PcrSchedule> Pcr;  // with PaceByPcr
  };
  void Run();
  void RunStream();
  void ReadMore(ReadAhead* ahead);
  // Hands over the first count packets held.
  void HandOverHeld(ReadAhead* ahead, size_t count);
  // Nothing held: at the end of a finite source the stream has ended (it
  // idles until stopped); otherwise it waits a while. False when stopped.
  bool IdleWithoutData();
  void DeliverLate();
  void HandOver(uint8_t* block, size_t packets);
  // The blocks the faulted stream has ready; with last, also what is left.
  void HandOverFaulted(bool last);
  double SinceTune() const;  // on the tune's clock
  // Stream time stands still while a fault pauses the data: the 27 MHz
  // ticks of the stream from the start of the delivery to a moment, and the
  // moment (seconds after the tune) a tick of it is reached.
  uint64_t StreamTicks() const;  // now
  double SecondsOfTicks(uint64_t ticks) const;
  // Waits until a pause of the data is over; false when a stop came first.
  bool WaitOutPause();
  // False when a stop was asked for before the deadline.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  // The same for a moment in seconds after the tune; one that never comes
  // (a dead tuner's) waits for the stop alone.
  bool WaitUntilAfterTune(double seconds);
  // Hands the stream over until the stop; what is left read ahead stays in ahead.
  void DeliverStream(ReadAhead* ahead);
  bool StopRequested() const;
  // A block goes out now, or the stop came: ends the stretch without data.
  // edge: the first stretch (from the start) or the last (to the stop).
  void EndPauseGuarded(double now, bool edge);
  void EndPause();

  DeliverySettings Settings;
  FaultSchedule Schedule;
  std::unique_ptr<FaultedStream> Faulted;  // only with faults that change packets
  std::unique_ptr<ContentFaults> Content;  // only with faults of the content
  double PacketSeconds = 0;  // of stream time, for the content faults
  uint64_t PacketsHanded = 0;  // before the PID filter; the delivery thread's
  std::unique_ptr<PacketSource> Source;
  std::thread Thread;  // touched by the thread that starts and joins only
  mutable std::mutex Mutex;
  std::thread::id RunningId;  // set by the delivery thread itself, under Mutex
  std::condition_variable Wake;
  bool StopWanted = false;
  bool LateWanted = false;
  bool Parked = false;    // waiting to deliver late blocks
  bool Finished = false;  // the thread has made its last callback
  Late LateRelease = Late::Waiting;
  bool SourceDone = false;
  double StreamAtStart = 0;  // stream seconds at the start; the delivery thread's
  double StartedAt = 0;  // seconds after the tune
  double StoppedAt = -1;
  double LastOut = 0;  // seconds after the tune: the start, or the last block handed over
  DeliveryCounts Delivered;
};
