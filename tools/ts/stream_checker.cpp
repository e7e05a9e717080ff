#include "tools/ts/stream_checker.h"

#include <string.h>

double PcrBitRate(const StreamTotals& totals) {
  if (totals.PcrTicks == 0) return 0;
  return static_cast<double>(totals.PcrBytes) * 8.0 * static_cast<double>(kPcrClockRate) /
         static_cast<double>(totals.PcrTicks);
}

const char* FindingName(StreamFinding finding) {
  switch (finding) {
    case StreamFinding::PacketsLost:
      return "packets lost";
    case StreamFinding::Duplicate:
      return "duplicate packet";
    case StreamFinding::OutOfOrder:
      return "packet out of order";
    case StreamFinding::SyncLoss:
      return "sync loss";
    case StreamFinding::SyncByteError:
      return "sync byte error";
    case StreamFinding::TransportError:
      return "transport error";
    case StreamFinding::Continuity:
      return "continuity error";
  }
  return "stream fault";
}

uint32_t StreamChecker::PidCount() const {
  uint32_t count = 0;
  for (uint32_t pid = 0; pid < kPidCount; ++pid) count += Result.PidPackets[pid] != 0 ? 1u : 0u;
  return count;
}

StreamChecker::StreamChecker() { memset(LastCounter, -1, sizeof LastCounter); }

void StreamChecker::Seam() {
  memset(LastCounter, -1, sizeof LastCounter);
  memset(LastWasDuplicate, 0, sizeof LastWasDuplicate);
  StampSeam = Result.StampedPackets != 0;
  HavePcr = false;
  Result.SkippedBytes += Held;
  Held = 0;
  Searching = false;
}

void StreamChecker::Tell(StreamFinding finding, int32_t pid, uint64_t count) {
  if (Observer != nullptr) Observer->Found(finding, pid, count);
}

void StreamChecker::Feed(const uint8_t* data, size_t length) {
  Result.Bytes += length;
  while (length > 0) {
    if (Held == 0) {
      // Straight from the block; what cannot be judged yet is held.
      const size_t used = Consume(data, length);
      memcpy(Hold, data + used, length - used);
      Held = length - used;
      return;
    }
    const size_t take = length < sizeof Hold - Held ? length : sizeof Hold - Held;
    memcpy(Hold + Held, data, take);
    Held += take;
    data += take;
    length -= take;
    const size_t used = Consume(Hold, Held);
    memmove(Hold, Hold + used, Held - used);
    Held -= used;
  }
}

// Judging a sync loss takes at most a packet and one byte; with fewer left
// the bytes wait.
size_t StreamChecker::Consume(const uint8_t* data, size_t length) {
  size_t at = 0;
  while (at < length) {
    const size_t left = length - at;
    const bool sync = data[at] == kTsSyncByte;
    if (!Searching) {
      if (sync) {
        if (left < kTsPacketSize) break;
        CheckPacket(data + at);
        at += kTsPacketSize;
        continue;
      }
      if (left <= kTsPacketSize) break;
      if (data[at + kTsPacketSize] == kTsSyncByte) {
        // The next packet is in line: this one lost its sync byte alone.
        ++Result.SyncByteErrors;
        Tell(StreamFinding::SyncByteError, PacketPid(data + at), 1);
        CheckPacket(data + at);
        at += kTsPacketSize;
        continue;
      }
      ++Result.SyncLosses;
      ++Losses;
      Tell(StreamFinding::SyncLoss, -1, 1);
      Searching = true;
    } else if (sync) {
      if (left <= kTsPacketSize) break;
      if (data[at + kTsPacketSize] == kTsSyncByte) {
        Searching = false;
        continue;
      }
    }
    ++Result.SkippedBytes;
    ++at;
  }
  return at;
}

void StreamChecker::CheckPacket(const uint8_t* packet) {
  ++Result.Packets;
  if (Watcher != nullptr) Watcher(WatcherContext, packet);
  const uint16_t pid = PacketPid(packet);
  ++Result.PidPackets[pid];
  if (PacketTransportError(packet)) {
    ++Result.TransportErrors;
    Tell(StreamFinding::TransportError, pid, 1);
  }
  const bool repeated = CheckStamp(packet, pid);
  CheckPcr(packet, pid);
  // A packet delivered twice where the counter cannot tell (a null packet).
  if (!CheckContinuity(packet, pid) && repeated) {
    ++Result.DuplicatePackets;
    Tell(StreamFinding::Duplicate, pid, 1);
  }
  LossesAtLast[pid] = Losses;
}

bool StreamChecker::CheckStamp(const uint8_t* packet, uint16_t pid) {
  uint32_t stamp = 0;
  if (!ReadStamp(packet, &stamp)) return false;
  // Unsigned differences: the numbers wrap at 32 bits. A repeated number is
  // a duplicate, which the counter rule counts; it is not out of order.
  const uint32_t step = stamp - Result.LastStamp;
  const bool first = Result.StampedPackets == 0;
  ++Result.StampedPackets;
  Result.LastStamp = stamp;
  if (first) {
    Result.FirstStamp = stamp;
    return false;
  }
  if (StampSeam) {
    // A driver numbers each delivery afresh: nothing to compare with.
    StampSeam = false;
    return false;
  }
  if (step > 0x80000000u) {
    ++Result.StampsOutOfOrder;
    Tell(StreamFinding::OutOfOrder, pid, 1);
  } else if (step > 1) {
    Result.StampsMissing += step - 1;
    ++Losses;
    Tell(StreamFinding::PacketsLost, -1, step - 1);
  }
  return step == 0;
}

void StreamChecker::CheckPcr(const uint8_t* packet, uint16_t pid) {
  uint64_t pcr = 0;
  if ((Result.PcrPid >= 0 && Result.PcrPid != pid) || !ReadPcr(packet, &pcr)) return;
  Result.PcrPid = pid;
  if (HavePcr) {
    // Jumps of a second or more, and steps back, are left out.
    const uint64_t ticks = PcrStep(LastPcr, pcr);
    if (ticks > 0 && ticks < kPcrClockRate) {
      Result.PcrTicks += ticks;
      Result.PcrBytes += (Result.Packets - LastPcrPacket) * kTsPacketSize;
    }
  }
  HavePcr = true;
  LastPcr = pcr;
  LastPcrPacket = Result.Packets;
}

void StreamChecker::ContinuityError(uint16_t pid) {
  ++Result.ContinuityErrors;
  if (LossesAtLast[pid] != Losses) ++Result.ContinuityAfterLoss;
  Tell(StreamFinding::Continuity, pid, 1);
}

bool StreamChecker::CheckContinuity(const uint8_t* packet, uint16_t pid) {
  // Null packets carry no meaningful counter; adaptation_field_control 00
  // is reserved and such packets are discarded by decoders.
  const unsigned control = (packet[3] >> 4) & 0x3u;
  if (pid == kPidNull || control == 0) return false;
  const int counter = static_cast<int>(PacketContinuity(packet));
  // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c): signed on purpose, -1 is none yet
  const int last = LastCounter[pid];
  LastCounter[pid] = static_cast<int8_t>(counter);
  if (last < 0) return false;
  if (PacketDiscontinuity(packet)) return false;
  if (!PacketHasPayload(packet)) {
    // Without payload the counter does not advance.
    if (counter != last) ContinuityError(pid);
    return false;
  }
  if (counter == last) {
    // One repetition is allowed; a second in a row is an error.
    if (LastWasDuplicate[pid]) {
      ContinuityError(pid);
    } else {
      ++Result.DuplicatePackets;
      Tell(StreamFinding::Duplicate, pid, 1);
    }
    LastWasDuplicate[pid] = true;
    return true;
  }
  LastWasDuplicate[pid] = false;
  if (counter != ((last + 1) & 0x0F)) ContinuityError(pid);
  return false;
}
