/*
 * Delivers a channel's packets to the receiver's callback from a thread of its own. ChannelStream
 * and ReplaySource supply the packets; Delivery reads them ahead, works out when each is due,
 * applies the faults and hands over blocks. RequestStop ends the stream, after which the thread
 * may park until Release lets it send late blocks or give up, and Join waits for its end. Mutex
 * guards the state shared with the callers, Wake signals its changes, and the callback is called
 * with Mutex free.
 */
#include "tools/tarvio-sim/sim_delivery.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <ratio>

#include "tools/tarvio-sim/sim_pacing.h"

#include "tools/ts/ts_packets.h"

// Packets put back earlier go out first and the generator makes the rest, so a new delivery goes
// on where the last one broke off.
size_t ChannelStream::Read(uint8_t* out, size_t count) {
  std::lock_guard<std::mutex> lock(Mutex);
  const size_t held = Back.size() / kTsPacketSize;
  const size_t again = held < count ? held : count;
  if (again != 0) {
    memcpy(out, Back.data(), again * kTsPacketSize);
    Back.erase(Back.begin(), Back.begin() + static_cast<ptrdiff_t>(again * kTsPacketSize));
  }
  Generator.Fill(out + again * kTsPacketSize, count - again);
  return count;
}

void ChannelStream::PutBack(const uint8_t* packets, size_t count) {
  std::lock_guard<std::mutex> lock(Mutex);
  // Inserted in front, because what Back still holds comes later in the stream.
  Back.insert(Back.begin(), packets, packets + count * kTsPacketSize);
}

ReplaySource::ReplaySource(const std::string& path, bool loop) : Loop(loop) {
  // Fills the counters with -1, meaning nothing sent yet on that PID; FixContinuity tests for it.
  memset(LastCounter, -1, sizeof LastCounter);
  File = fopen(path.c_str(), "rb");
  if (File == nullptr) {
    fprintf(stderr, "tarvio-sim: cannot open %s\n", path.c_str());
    return;
  }
  // The stream begins at the first byte that starts three packets in a row.
  uint8_t head[8192];
  const size_t got = fread(head, 1, sizeof head, File);
  Start = -1;
  for (size_t i = 0; i + 2 * kTsPacketSize < got; ++i) {
    if (head[i] == kTsSyncByte && head[i + kTsPacketSize] == kTsSyncByte &&
        head[i + 2 * kTsPacketSize] == kTsSyncByte) {
      Start = static_cast<long>(i);
      break;
    }
  }
  // A file shorter than three packets is replayed if it begins with a sync byte.
  if (Start < 0 && got >= kTsPacketSize && head[0] == kTsSyncByte) Start = 0;
  // A null File marks the source as unusable from here on, and Read then returns 0.
  if (Start < 0 || fseek(File, Start, SEEK_SET) != 0) {
    fprintf(stderr, "tarvio-sim: no transport stream in %s\n", path.c_str());
    fclose(File);
    File = nullptr;
  }
}

ReplaySource::~ReplaySource() {
  if (File != nullptr) fclose(File);
}

bool ReplaySource::Rewind() {
  if (PacketsThisPass == 0) return false;  // nothing usable: do not spin
  // Back to the first packet, not to byte 0. LastCounter, Offset and NextStamp are left alone,
  // since the next pass has to continue from them.
  if (fseek(File, Start, SEEK_SET) != 0) return false;
  FirstPass = false;
  PacketsThisPass = 0;
  memset(SeenThisPass, 0, sizeof SeenThisPass);
  return true;
}

void ReplaySource::FixContinuity(uint8_t* packet) {
  const uint16_t pid = PacketPid(packet);
  if (pid == kPidNull || ((packet[3] >> 4) & 3u) == 0) return;
  if (!FirstPass && !SeenThisPass[pid] && LastCounter[pid] >= 0) {
    // First packet of this PID in a new pass: continue from the last one sent.
    const unsigned expected =
        (static_cast<unsigned>(LastCounter[pid]) + (PacketHasPayload(packet) ? 1u : 0u)) & 0x0Fu;
    // Example: the last counter sent was 9 and the file starts again at 3 with payload. 10 is
    // expected, so the offset is 7; 3 goes out as 10 and the following 4 as 11. Without payload
    // the counter would repeat 9.
    Offset[pid] = static_cast<uint8_t>((expected - PacketContinuity(packet)) & 0x0Fu);
  }
  SeenThisPass[pid] = true;
  SetPacketContinuity(packet, PacketContinuity(packet) + Offset[pid]);
  LastCounter[pid] = static_cast<int8_t>(PacketContinuity(packet));
}

void ReplaySource::Renumber(uint8_t* packet) {
  const uint8_t* stamp = FindStamp(packet);
  if (stamp == nullptr) return;
  // FindStamp gives a const pointer; its distance from the packet's start yields a writable one.
  // The numbers run on across rewinds.
  WriteStamp(packet + (stamp - packet), NextStamp++);
}

size_t ReplaySource::Read(uint8_t* out, size_t count) {
  if (File == nullptr || AtEnd) return 0;
  size_t made = 0;
  bool rewound = false;
  while (made < count) {
    uint8_t* packet = out + made * kTsPacketSize;
    if (fread(packet, 1, kTsPacketSize, File) != kTsPacketSize) {
      // End of the file; a trailing part of a packet is dropped.
      if (!Loop) {
        AtEnd = true;
        break;
      }
      // A second failed read straight after a rewind ends the call instead of looping forever on a
      // file that yields no packet.
      if (rewound || !Rewind()) break;
      rewound = true;
      continue;
    }
    rewound = false;
    ++PacketsThisPass;
    if (Loop) {
      // Played once, the file goes out as it is, byte for byte.
      FixContinuity(packet);
      Renumber(packet);
    }
    ++made;
  }
  return made;
}

// Reads the file through a source of its own that does not loop, so the replay's position is not
// moved and the packets are scanned unchanged. On failure, pace is not written.
bool ScanPcrPace(const std::string& path, PcrPace* pace) {
  ReplaySource file(path, false);
  if (!file.IsOpen()) return false;
  PcrHeadScan scan;
  uint8_t packet[kTsPacketSize];
  for (uint64_t i = 0; i < kPcrScanPackets && file.Read(packet, 1) == 1; ++i) {
    if (scan.Feed(packet)) {
      *pace = scan.Pace();
      return true;
    }
  }
  return false;
}

Delivery::Delivery(const DeliverySettings& settings, std::unique_ptr<PacketSource> source)
    : Settings(settings),
      Schedule(settings.Faults, settings.Tune.DeadFrom),
      Source(std::move(source)) {
  // Zero would leave no room for a packet in the block, and a zero bit rate would be divided by
  // below.
  if (Settings.BlockPackets == 0) Settings.BlockPackets = 1;
  if (Settings.BitRate == 0) Settings.BitRate = 1;
  if (Settings.Faults.ChangesPackets()) Faulted = std::make_unique<FaultedStream>(Settings.Faults);
  if (Settings.Content.Any()) Content = std::make_unique<ContentFaults>(Settings.Content);
  // The content faults' times are the stream's: at its own pace when a
  // file's PCRs set it.
  const bool byPcr = Settings.PaceByPcr && Settings.Pcr.Ticks > 0 && Settings.Pcr.Packets > 0;
  // Seconds per packet, which turn a packet's index into its stream time: 1504 bits at 20000000
  // bits per second take 75.2 microseconds.
  PacketSeconds = byPcr ? static_cast<double>(Settings.Pcr.Ticks) /
                              static_cast<double>(Settings.Pcr.Packets * kPcrClockRate)
                        : static_cast<double>(kTsPacketSize * 8) / static_cast<double>(Settings.BitRate);
}

// The order matters: a thread parked in DeliverLate wakes on Release alone, so joining without it
// could block for good.
Delivery::~Delivery() {
  RequestStop();
  Release(false);
  Join();
}

bool Delivery::Start() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    // Set before the thread exists, so that the wait for the first block is measured from the
    // start.
    LastOut = SinceTune();
  }
  try {
    Thread = std::thread(&Delivery::Run, this);
  } catch (...) {
    return false;
  }
  return true;
}

double Delivery::SinceTune() const {
  return Settings.Clock->Now();
}

// The first call decides; later ones change neither the stop time nor the choice of late blocks.
// StoppedAt also closes the span over which Counts tallies stalls and unlocks.
void Delivery::RequestStop(bool lateBlocks) {
  const double now = SinceTune();
  std::lock_guard<std::mutex> lock(Mutex);
  if (StopWanted) return;
  StopWanted = true;
  LateWanted = lateBlocks && Settings.Faults.AfterStopBlocks != 0;
  StoppedAt = now;
  EndPauseGuarded(now, true);
  Wake.notify_all();
}

// The caller holds Mutex. A pause close to the limit on either side is also counted as near, so
// one slightly too long adds to both counts. The edge margin applies to the first and the last
// pause.
void Delivery::EndPauseGuarded(double now, bool edge) {
  const double pause = now - LastOut;
  const double margin = edge ? kEdgeMargin : kPauseMargin;
  if (pause > kPauseSeconds) ++Delivered.Pauses;
  if (pause > kPauseSeconds - margin && pause <= kPauseSeconds + margin) ++Delivered.NearPauses;
  LastOut = now;
}

void Delivery::EndPause() {
  const double now = SinceTune();
  std::lock_guard<std::mutex> lock(Mutex);
  EndPauseGuarded(now, Delivered.Blocks == 0);
}

// True when the thread is parked and waits for Release, false when it has ended. It does neither
// before a stop is requested, so RequestStop has to come first.
bool Delivery::WaitQuiet() {
  std::unique_lock<std::mutex> lock(Mutex);
  Wake.wait(lock, [this] { return Parked || Finished; });
  return Parked && !Finished;
}

void Delivery::Release(bool deliver) {
  std::lock_guard<std::mutex> lock(Mutex);
  // Abandon wins over an earlier permission to deliver, whereas permission replaces only the
  // waiting state and cannot undo an abandon.
  if (!deliver) {
    LateRelease = Late::Abandon;
  } else if (LateRelease == Late::Waiting) {
    LateRelease = Late::Deliver;
  }
  Wake.notify_all();
}

void Delivery::Join() {
  // A thread cannot join itself: called from within the callback, this returns at once and the
  // thread is still running.
  if (Thread.joinable() && !IsDeliveryThread()) Thread.join();
}

bool Delivery::IsDeliveryThread() const {
  // Asked from the delivery thread too, possibly before the starting thread
  // has stored Thread: the thread's own record of itself is the one to read.
  std::lock_guard<std::mutex> lock(Mutex);
  return RunningId == std::this_thread::get_id();
}

DeliveryCounts Delivery::Counts() const {
  const double now = SinceTune();
  std::lock_guard<std::mutex> lock(Mutex);
  DeliveryCounts counts = Delivered;
  const double until = StoppedAt >= 0 ? StoppedAt : now;
  counts.Faults.Stalls = Schedule.StallsDuring(StartedAt, until);
  counts.Faults.Unlocks = Schedule.UnlocksDuring(StartedAt, until);
  // A dead tune's front end is dead from its start: counted as such, not
  // as the tuner going dead.
  counts.DeadTunes = Settings.Tune.DeadTune ? 1 : 0;
  counts.Dead = Settings.Tune.DeadTune ? 0 : Schedule.DeadDuring(StartedAt, until);
  counts.Tunes = Settings.Tune.Number;
  return counts;
}

// Keeps only the packets of one PID; returns how many remain.
static size_t KeepPid(uint8_t* block, size_t packets, int32_t pid) {
  // A value outside the PID range 0 to 8191 means no filter.
  if (pid < 0 || pid >= 8192) return packets;
  size_t kept = 0;
  for (size_t i = 0; i < packets; ++i) {
    uint8_t* packet = block + i * kTsPacketSize;
    if (PacketPid(packet) != pid) continue;
    if (kept != i) memmove(block + kept * kTsPacketSize, packet, kTsPacketSize);
    ++kept;
  }
  return kept;
}

bool Delivery::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(Mutex);
  // The condition guards against spurious wake-ups. The result is true when the deadline passed
  // and false when a stop came first.
  Wake.wait_until(lock, deadline, [this] { return StopWanted; });
  return !StopWanted;
}

bool Delivery::StopRequested() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return StopWanted;
}

bool Delivery::Ended() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return SourceDone;
}

// Stream time since DeliverStream began, in 27 MHz ticks. Schedule translates from wall time, and
// SecondsOfTicks goes the opposite way.
uint64_t Delivery::StreamTicks() const {
  const double seconds = Schedule.StreamSeconds(SinceTune()) - StreamAtStart;
  return seconds > 0 ? static_cast<uint64_t>(seconds * static_cast<double>(kPcrClockRate)) : 0;
}

double Delivery::SecondsOfTicks(uint64_t ticks) const {
  const double seconds = static_cast<double>(ticks) / static_cast<double>(kPcrClockRate);
  return Schedule.WallSeconds(StreamAtStart + seconds);
}

bool Delivery::WaitUntilAfterTune(double seconds) {
  if (isfinite(seconds)) {
    return WaitUntil(Settings.Clock->MomentOf(seconds));
  }
  // A pause without end has no moment to wait for, so only a stop ends this wait.
  std::unique_lock<std::mutex> lock(Mutex);
  Wake.wait(lock, [this] { return StopWanted; });
  return false;
}

bool Delivery::WaitOutPause() {
  return WaitUntilAfterTune(Schedule.PauseEnd(SinceTune()));
}

// Time of a packet at a constant bitrate: once all its bits have come in.
static uint64_t TicksAtRate(uint64_t packetIndex, uint64_t bitRate) {
  // bits * 27 MHz / bitrate, split so that no product leaves 64 bits.
  const uint64_t bits = (packetIndex + 1) * (kTsPacketSize * 8);
  // Whole seconds and the remainder are converted apart. At 20000000 bits per second packet 0 has
  // 1504 bits: 0 seconds plus 2030 ticks. Starting from the index instead of adding up durations
  // keeps the rounding from accumulating.
  return bits / bitRate * kPcrClockRate + bits % bitRate * kPcrClockRate / bitRate;
}

// Filters the first packets of the block and hands them to the callback.
void Delivery::HandOver(uint8_t* block, size_t packets) {
  if (Content != nullptr) {
    // Applied as the packets go out, so that the counts are of what went.
    for (size_t i = 0; i < packets; ++i) {
      // Runs before the PID filter, since the faults need the PAT and PMT and a time that counts
      // the filtered packets too.
      Content->Apply(block + i * kTsPacketSize, static_cast<double>(PacketsHanded++) * PacketSeconds);
    }
    std::lock_guard<std::mutex> lock(Mutex);
    Delivered.Content = Content->Counts();
  }
  const size_t kept = KeepPid(block, packets, Settings.Pid);
  if (kept == 0) return;
  if (Faulted != nullptr) {
    Faulted->Add(block, kept);
    HandOverFaulted(false);
    return;
  }
  const size_t length = kept * kTsPacketSize;
  // Ends the pause before the callback, so a block that the filter emptied leaves it running.
  EndPause();
  Settings.Callback(reinterpret_cast<intptr_t>(block), static_cast<intptr_t>(length));
  std::lock_guard<std::mutex> lock(Mutex);
  ++Delivered.Blocks;
  Delivered.Packets += kept;
  Delivered.Bytes += length;
}

void Delivery::HandOverFaulted(bool last) {
  for (;;) {
    size_t length = Faulted->NextBlock();
    // NextBlock gives 0 while no block is ready; on the last call the remainder goes out as a
    // shorter one.
    if (length == 0 && last) length = Faulted->Size();
    if (length == 0 || StopRequested()) return;
    EndPause();
    Settings.Callback(reinterpret_cast<intptr_t>(Faulted->Data()), static_cast<intptr_t>(length));
    Faulted->HandedOver(length);
    std::lock_guard<std::mutex> lock(Mutex);
    ++Delivered.Blocks;
    Delivered.Bytes = Faulted->BytesOut();
    Delivered.Packets = Delivered.Bytes / kTsPacketSize;
    // Faulted's counts replace the whole structure, so the tally that DeliverLate keeps is carried
    // over by hand.
    const uint64_t afterStop = Delivered.Faults.AfterStop;
    Delivered.Faults = Faulted->Counts();
    Delivered.Faults.AfterStop = afterStop;
  }
}

void Delivery::Run() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    RunningId = std::this_thread::get_id();
    StartedAt = SinceTune();
  }
  RunStream();
  DeliverLate();
  std::lock_guard<std::mutex> lock(Mutex);
  // Set after the last callback; this is what releases a caller in WaitQuiet when no late blocks
  // were wanted.
  Finished = true;
  Parked = false;
  Wake.notify_all();
}

// A faulty driver's blocks after the stop: the stream goes on for
// AfterStopBlocks blocks once the thread is released, unpaced.
void Delivery::DeliverLate() {
  {
    std::unique_lock<std::mutex> lock(Mutex);
    if (!LateWanted) return;
    Parked = true;
    Wake.notify_all();
    Wake.wait(lock, [this] { return LateRelease != Late::Waiting; });
    Parked = false;
    if (LateRelease == Late::Abandon) return;
  }
  std::vector<uint8_t> block(Settings.BlockPackets * kTsPacketSize);
  uint32_t sent = 0;
  // A PID filter may find nothing in a block; the search is bounded.
  for (uint32_t reads = 0; sent < Settings.Faults.AfterStopBlocks && reads < 1000; ++reads) {
    // Reads go on after the packets that RunStream put back. These blocks skip HandOver, so
    // neither the content faults nor Faulted touch them.
    const size_t made = Source->Read(block.data(), Settings.BlockPackets);
    if (made == 0) break;
    const size_t kept = KeepPid(block.data(), made, Settings.Pid);
    if (kept == 0) continue;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      // Asked again before each callback, so that Release(false) also ends a run of late blocks
      // already under way.
      if (LateRelease == Late::Abandon) return;
    }
    Settings.Callback(reinterpret_cast<intptr_t>(block.data()),
                      static_cast<intptr_t>(kept * kTsPacketSize));
    ++sent;
    std::lock_guard<std::mutex> lock(Mutex);
    ++Delivered.Faults.AfterStop;
  }
}

Delivery::ReadAhead::ReadAhead(const DeliverySettings& settings)
    : Block(settings.BlockPackets * kTsPacketSize), Due(settings.BlockPackets) {
  if (settings.PaceByPcr) Pcr = std::make_unique<PcrSchedule>(settings.Pcr);
}

void Delivery::ReadMore(ReadAhead* ahead) {
  const size_t held = ahead->Held;
  const size_t wanted = Settings.BlockPackets - held;
  const size_t made = Source->Read(ahead->Block.data() + held * kTsPacketSize, wanted);
  for (size_t i = held; i < held + made && !Settings.Unthrottled; ++i) {
    const uint8_t* packet = ahead->Block.data() + i * kTsPacketSize;
    const uint64_t index = ahead->Taken + (i - held);
    // Due times are worked out once, as a packet is read, and stored beside it: the PCR schedule
    // advances with each call and must see the packets in order.
    ahead->Due[i] = ahead->Pcr != nullptr ? ahead->Pcr->Next(packet)
                                          : TicksAtRate(index, Settings.BitRate);
  }
  ahead->Taken += made;
  ahead->Held += made;
  // A short read means that the source has no more for now, which lets a partly filled block go
  // out.
  ahead->Drained = made < wanted;
}

void Delivery::HandOverHeld(ReadAhead* ahead, size_t count) {
  HandOver(ahead->Block.data(), count);
  const size_t left = ahead->Held - count;
  if (left != 0) {
    memmove(ahead->Block.data(), ahead->Block.data() + count * kTsPacketSize, left * kTsPacketSize);
    // Due times move with their packets; otherwise the rest would be paced by the times of packets
    // already sent.
    memmove(ahead->Due.data(), ahead->Due.data() + count, left * sizeof ahead->Due[0]);
  }
  ahead->Held = left;
}

bool Delivery::IdleWithoutData() {
  if (Source->Finished()) {
    // Everything delivered: the stream has ended. Idle until stopped.
    if (Faulted != nullptr) HandOverFaulted(true);
    std::unique_lock<std::mutex> lock(Mutex);
    SourceDone = true;
    Wake.wait(lock, [this] { return StopWanted; });
    return false;
  }
  // Nothing to give (an empty replay file): idle until stopped.
  return WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
}

void Delivery::RunStream() {
  ReadAhead ahead(Settings);
  DeliverStream(&ahead);
  // What was read ahead and not handed over: the channel's next delivery
  // starts with it.
  Source->PutBack(ahead.Block.data(), ahead.Held);
}


void Delivery::DeliverStream(ReadAhead* ahead) {
  // The zero point for StreamTicks and SecondsOfTicks, so it must be set before pacing begins.
  StreamAtStart = Schedule.StreamSeconds(SinceTune());
  uint64_t lastHandOver = 0;  // stream ticks
  for (;;) {
    if (StopRequested()) return;
    if (!Schedule.Delivering(SinceTune())) {
      // Stalled, unlocked, not locked yet or dead: nothing until it is over.
      if (!WaitOutPause()) return;
      // Starts over instead of going on, as another fault may begin where this one ended.
      continue;
    }
    if (ahead->Held < Settings.BlockPackets && !Source->Finished()) ReadMore(ahead);
    if (ahead->Held == 0) {
      if (!IdleWithoutData()) return;
      continue;
    }
    size_t count = ahead->Held;
    if (!Settings.Unthrottled) {
      const bool full = ahead->Held == Settings.BlockPackets || ahead->Drained;
      const PaceDecision next = DecidePace(ahead->Due.data(), ahead->Held, full,
                                           StreamTicks(), lastHandOver);
      // Nothing is due yet. After the wait the whole decision is made anew, with fresh stream
      // time.
      if (next.HandOver == 0) {
        if (!WaitUntilAfterTune(SecondsOfTicks(next.WaitUntil))) return;
        continue;
      }
      count = next.HandOver;
    }
    // A stop may have come while reading or pacing; checking here keeps a new block from being
    // started after it.
    if (StopRequested()) return;
    HandOverHeld(ahead, count);
    lastHandOver = StreamTicks();
  }
}
