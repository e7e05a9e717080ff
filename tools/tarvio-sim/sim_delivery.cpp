#include "tools/tarvio-sim/sim_delivery.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>

#include "tools/ts/ts_packets.h"

size_t GeneratedSource::Read(uint8_t* out, size_t count) {
  Generator.Fill(out, count);
  return count;
}

ReplaySource::ReplaySource(const std::string& path) {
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
    Offset[pid] = static_cast<uint8_t>((expected - PacketContinuity(packet)) & 0x0Fu);
  }
  SeenThisPass[pid] = true;
  SetPacketContinuity(packet, PacketContinuity(packet) + Offset[pid]);
  LastCounter[pid] = static_cast<int8_t>(PacketContinuity(packet));
}

void ReplaySource::Renumber(uint8_t* packet) {
  const uint8_t* stamp = FindStamp(packet);
  if (stamp == nullptr) return;
  WriteStamp(packet + (stamp - packet), NextStamp++);
}

size_t ReplaySource::Read(uint8_t* out, size_t count) {
  if (File == nullptr) return 0;
  size_t made = 0;
  bool rewound = false;
  while (made < count) {
    uint8_t* packet = out + made * kTsPacketSize;
    if (fread(packet, 1, kTsPacketSize, File) != kTsPacketSize) {
      // End of the file (a trailing part of a packet is dropped): loop.
      if (rewound || !Rewind()) break;
      rewound = true;
      continue;
    }
    rewound = false;
    ++PacketsThisPass;
    FixContinuity(packet);
    Renumber(packet);
    ++made;
  }
  return made;
}

Delivery::Delivery(const DeliverySettings& settings, std::unique_ptr<PacketSource> source)
    : Settings(settings), Source(std::move(source)) {
  if (Settings.BlockPackets == 0) Settings.BlockPackets = 1;
  if (Settings.BitRate == 0) Settings.BitRate = 1;
}

Delivery::~Delivery() {
  RequestStop();
  Join();
}

bool Delivery::Start() {
  try {
    Thread = std::thread(&Delivery::Run, this);
  } catch (...) {
    return false;
  }
  return true;
}

void Delivery::RequestStop() {
  std::lock_guard<std::mutex> lock(Mutex);
  StopWanted = true;
  Wake.notify_all();
}

void Delivery::Join() {
  if (Thread.joinable() && !IsDeliveryThread()) Thread.join();
}

bool Delivery::IsDeliveryThread() const {
  // Asked from the delivery thread too, possibly before the starting thread
  // has stored Thread: the thread's own record of itself is the one to read.
  std::lock_guard<std::mutex> lock(Mutex);
  return RunningId == std::this_thread::get_id();
}

DeliveryCounts Delivery::Counts() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Delivered;
}

// Keeps only the packets of one PID; returns how many remain.
static size_t KeepPid(uint8_t* block, size_t packets, int32_t pid) {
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
  Wake.wait_until(lock, deadline, [this] { return StopWanted; });
  return !StopWanted;
}

bool Delivery::StopRequested() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return StopWanted;
}

void Delivery::Run() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    RunningId = std::this_thread::get_id();
  }
  using Clock = std::chrono::steady_clock;
  using Seconds = std::chrono::duration<double>;
  // A paced delivery hands over full blocks, and what is due at least this
  // often on a channel too slow to fill a block in that time.
  const auto longestHold = std::chrono::milliseconds(10);
  std::vector<uint8_t> block(static_cast<size_t>(Settings.BlockPackets) * kTsPacketSize);
  const Clock::time_point start = Clock::now();
  Clock::time_point lastHandOver = start;
  uint64_t taken = 0;  // packets taken from the source, before the PID filter
  const double packetsPerSecond = static_cast<double>(Settings.BitRate) / (188.0 * 8.0);
  auto timeOfPacket = [&](uint64_t packets) {
    return start + std::chrono::duration_cast<Clock::duration>(
                       Seconds(static_cast<double>(packets) / packetsPerSecond));
  };

  for (;;) {
    size_t count = Settings.BlockPackets;
    if (!Settings.Unthrottled) {
      const Clock::time_point now = Clock::now();
      const double elapsed = Seconds(now - start).count();
      const uint64_t due = static_cast<uint64_t>(elapsed * packetsPerSecond);
      const uint64_t waiting = due > taken ? due - taken : 0;
      if (waiting < Settings.BlockPackets) {
        const Clock::time_point flushAt = lastHandOver + longestHold;
        if (waiting == 0 || now < flushAt) {
          const Clock::time_point fullAt = timeOfPacket(taken + Settings.BlockPackets);
          const Clock::time_point nextAt = timeOfPacket(taken + 1);
          if (!WaitUntil(std::min(fullAt, std::max(flushAt, nextAt)))) return;
          continue;
        }
        count = static_cast<size_t>(waiting);
      }
    }
    if (StopRequested()) return;
    size_t made = Source->Read(block.data(), count);
    if (made == 0) {
      // Nothing to give (an empty replay file): idle until stopped.
      if (!WaitUntil(Clock::now() + std::chrono::milliseconds(100))) return;
      continue;
    }
    taken += made;
    if (Settings.Pid >= 0 && Settings.Pid < 8192) made = KeepPid(block.data(), made, Settings.Pid);
    if (made == 0) continue;
    Settings.Callback(reinterpret_cast<intptr_t>(block.data()),
                      static_cast<intptr_t>(made * kTsPacketSize));
    lastHandOver = Clock::now();
    std::lock_guard<std::mutex> lock(Mutex);
    ++Delivered.Blocks;
    Delivered.Packets += made;
    if (StopWanted) return;
  }
}
