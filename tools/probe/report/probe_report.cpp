/*
 * Turns the figures of a capture into text: the closing summary, one-line event descriptions, and
 * short lists of damage and delivery notes. PrintSummary works down one RunFacts, leaving the
 * fault counters to PrintStreamFaults and the gaps, lock and re-tunes to PrintTimeline.
 * FormatEventLine puts the time in front of what DescribeEvent says. Moments in seconds count from
 * the start of the capture and become clock times by adding startedMs.
 */
#include "tools/probe/report/probe_report.h"

#include <inttypes.h>

#include "tools/probe/helper/wall_clock.h"
#include "tools/probe/report/alarm_report.h"
#include "tools/probe/report/status_line.h"
#include "tools/probe/report/tr101290_report.h"

// An entry matches only when all its bits are set, as 0x2200 and 0x84 hold two bits each. Bits
// that no matching entry claims follow in hex, so nothing set is dropped: 0x85 gives "satellite
// tuner, DiSEqC switch inputs 1-4", but 0x81 gives "DiSEqC switch inputs 1-4, other bits 0x80".
std::string DescribeFlags(int32_t flags) {
  // The bits the plug-in sets, by the rule that sets them.
  static const struct {
    uint32_t Bit;
    const char* Words;
  } kBits[] = {
      {0x2200, "several tuners, chosen by id"},
      {0x84, "satellite tuner"},
      {0x1, "DiSEqC switch inputs 1-4"},
      {0x2, "second switch command (inputs 5-6)"},
      {0x20, "raw DiSEqC commands"},
      {0x10000, "stream selection (multistream / PLP)"},
  };
  const uint32_t word = static_cast<uint32_t>(flags);
  std::string text;
  uint32_t described = 0;
  for (const auto& bit : kBits) {
    if ((word & bit.Bit) != bit.Bit) continue;
    described |= bit.Bit;
    if (!text.empty()) text += ", ";
    text += bit.Words;
  }
  if ((word & ~described) != 0) {
    char rest[64];
    snprintf(rest, sizeof rest, "%sother bits 0x%x", text.empty() ? "" : ", ",
             word & ~described);
    text += rest;
  }
  return text.empty() ? "none" : text;
}

// Length of the stream by its own clock: 25,000 packets at 37.6 Mbit/s are 37,600,000 bits, so 1
// s. Zero means there is no PCR rate to divide by, and PrintSummary then leaves out the figures
// that rest on it.
static double StreamSeconds(const ProbeStreamFigures& stream) {
  const double rate = PcrBitRate(stream.Totals);
  if (rate <= 0) return 0;
  return static_cast<double>(stream.Totals.Packets) * 188.0 * 8.0 / rate;
}

// "1.00 s (14:03:08), 5.20 s (14:03:12), ..." for the first few moments.
static std::string Moments(const std::vector<double>& seconds, int64_t startedMs) {
  // A moment of 1.5 s gets the clock time of startedMs + 1500. The closing ", ..." appears only
  // when the vector holds more than ten; an empty vector gives an empty string.
  std::string text;
  const size_t shown = seconds.size() < 10 ? seconds.size() : 10;
  // cppcheck-suppress knownConditionTrueFalse ; shown is the vector's size up to 10
  for (size_t i = 0; i < shown; ++i) {
    char moment[64];
    snprintf(moment, sizeof moment, "%s%.2f s (%s)", i == 0 ? "" : ", ", seconds[i],
             ClockTime(startedMs + static_cast<int64_t>(seconds[i] * 1000)).c_str());
    text += moment;
  }
  return text + (seconds.size() > shown ? ", ..." : "");
}

// Continuity errors and sync losses are printed even at zero, so a reader sees that they were
// counted; the other counters appear only when they have something to report.
static void PrintStreamFaults(FILE* out, const ProbeStreamFigures& stream) {
  const StreamTotals& totals = stream.Totals;
  fprintf(out, "  Continuity errors: %" PRIu64, totals.ContinuityErrors);
  if (totals.ContinuityAfterLoss != 0) {
    fprintf(out, " (%" PRIu64 " after lost packets)", totals.ContinuityAfterLoss);
  }
  fprintf(out, "\n");
  fprintf(out, "  Sync losses:       %" PRIu64 " (%" PRIu64 " bytes skipped, %u left incomplete)",
          totals.SyncLosses, totals.SkippedBytes, static_cast<unsigned>(stream.PendingBytes));
  if (totals.SyncByteErrors != 0) {
    fprintf(out, ", sync byte errors %" PRIu64 " (packets in line, checked)", totals.SyncByteErrors);
  }
  fprintf(out, "\n");
  if (totals.DuplicatePackets != 0 || totals.TransportErrors != 0) {
    fprintf(out, "  Duplicates:        %" PRIu64 ", transport errors %" PRIu64 "\n",
            totals.DuplicatePackets, totals.TransportErrors);
  }
  if (totals.StampedPackets != 0) {
    fprintf(out,
            "  Packet stamps:     %" PRIu64 ", first %" PRIu32 ", last %" PRIu32
            ", missing %" PRIu64 ", out of order %" PRIu64 "\n",
            totals.StampedPackets, totals.FirstStamp, totals.LastStamp, totals.StampsMissing,
            totals.StampsOutOfOrder);
  }
}

// "Re-tunes:          3 (no lock 2, no data 1), 1 failed; the last at 12.04 s"
static void PrintRetunes(FILE* out, const RetuneLog& retunes) {
  if (retunes.Count == 0) return;
  const uint64_t* by = retunes.ByCause;
  fprintf(out, "  Re-tunes:          %" PRIu64 " (no lock %" PRIu64 ", no data %" PRIu64 ")",
          retunes.Count, by[static_cast<int>(RetuneCause::NoLock)],
          by[static_cast<int>(RetuneCause::NoData)]);
  if (retunes.Failed != 0) fprintf(out, ", %" PRIu64 " failed", retunes.Failed);
  // back() needs an element, so the list itself is tested and Count is not relied on.
  if (!retunes.Last.empty()) fprintf(out, "; the last at %.2f s", retunes.Last.back().AtSeconds);
  fprintf(out, "\n");
}

// The pauses in the delivery, the lock, the re-tunes, and what came after
// the stop.
static void PrintTimeline(FILE* out, const RunFacts& facts) {
  const ProbeDeliveryTiming& delivery = facts.Delivery;
  std::vector<double> starts;
  // Start times exist only for the GapsKept entries, while GapCount is the total, so fewer times
  // than gaps may be listed.
  for (uint32_t i = 0; i < delivery.GapsKept; ++i) starts.push_back(delivery.Gaps[i].Start);
  fprintf(out, "  Data gaps:         %" PRIu64, delivery.GapCount);
  if (delivery.GapCount != 0) {
    fprintf(out, ", the longest %.2f s; at %s", delivery.LongestGap,
            Moments(starts, facts.StartedMs).c_str());
  }
  fprintf(out, "\n");
  fprintf(out, "  Lock lost:         %" PRIu64, facts.Lock.Losses());
  if (facts.Lock.UnlockedSeconds() > 0) {
    fprintf(out, ", %.1f s without lock", facts.Lock.UnlockedSeconds());
  }
  if (facts.Lock.Losses() != 0) {
    fprintf(out, "; at %s", Moments(facts.Lock.LossTimes(), facts.StartedMs).c_str());
  }
  fprintf(out, "\n");
  PrintRetunes(out, facts.Retunes);
  PrintAlarms(out, facts.Alarms);
  if (facts.Stream->BlocksAfterStop != 0) {
    fprintf(out, "  Blocks after stop: %" PRIu64 " (neither checked nor written)\n",
            facts.Stream->BlocksAfterStop);
  }
}

void PrintSummary(FILE* out, const RunFacts& facts) {
  const ProbeStreamFigures& stream = *facts.Stream;
  const CaptureTiming& timing = facts.Timing;
  const StreamTotals& totals = stream.Totals;
  fprintf(out, "Summary\n");
  fprintf(out, "  Started:           %s\n", IsoTime(facts.StartedMs).c_str());
  fprintf(out, "  Bytes:             %" PRIu64 "\n", totals.Bytes);
  fprintf(out, "  Packets:           %" PRIu64 "\n", totals.Packets);
  fprintf(out, "  Blocks:            %" PRIu64 "\n", stream.Blocks);
  const double streamSeconds = StreamSeconds(stream);
  // Received time and stream time differ when the stream comes faster or
  // slower than its own clock (a replay, a driver that buffers).
  fprintf(out, "  Duration:          %.2f s from start to stop", timing.WallSeconds);
  if (streamSeconds > 0) fprintf(out, ", %.2f s of stream by PCR", streamSeconds);
  fprintf(out, "\n");
  const double received = ReceivedBitsPerSecond(totals.Bytes, timing.WallSeconds);
  const double pcrRate = PcrBitRate(totals);
  fprintf(out, "  Bitrate:           %s received", FormatBitRate(received, 0).c_str());
  if (pcrRate > 0) fprintf(out, ", %s by PCR", FormatBitRate(pcrRate, 0).c_str());
  fprintf(out, "\n");

  // All PIDs with packets are counted first because the listing below stops at 12: of 15 PIDs it
  // shows twelve and then ", ...".
  uint32_t pids = 0;
  for (uint32_t pid = 0; pid < kPidCount; ++pid) pids += totals.PidPackets[pid] != 0 ? 1u : 0u;
  fprintf(out, "  PIDs:              %u", static_cast<unsigned>(pids));
  uint32_t shown = 0;
  for (uint32_t pid = 0; pid < kPidCount && shown < 12; ++pid) {
    if (totals.PidPackets[pid] == 0) continue;
    fprintf(out, "%s0x%04x (%" PRIu64 ")", shown == 0 ? ": " : ", ", static_cast<unsigned>(pid),
            totals.PidPackets[pid]);
    ++shown;
  }
  fprintf(out, "%s\n", pids > shown ? ", ..." : "");
  PrintStreamFaults(out, stream);
  PrintTimeline(out, facts);
  if (facts.Writer.UnwrittenBytes != 0 || stream.BadBlocks != 0) {
    fprintf(out, "  Not written:       %" PRIu64 " bytes, %" PRIu64 " bad blocks\n",
            facts.Writer.UnwrittenBytes, stream.BadBlocks);
  }
  PrintFilesLine(out, facts.Files);
  // Last() is asked only when there is a sample; otherwise default figures are described.
  const std::string signal =
      DescribeSignal(facts.Samples.Empty() ? SignalFigures{} : facts.Samples.Last().Signal);
  fprintf(out, "  Signal (last):     %s\n",
          signal.empty() ? "no figures from the plug-in" : signal.c_str());
  fprintf(out, "  CPU time:          %.3f s", timing.CpuSeconds);
  // The test also keeps the division from a zero stream time. 0.5 s of CPU for 10 s of stream
  // gives 0.0500.
  if (streamSeconds > 0) {
    fprintf(out, ", %.4f s per second of stream by PCR", timing.CpuSeconds / streamSeconds);
  }
  fprintf(out, "\n");
  fprintf(out, "  Ended:             %s\n", IsoTime(facts.EndedMs).c_str());
}

// The order of the rows is the order of the words in the result. An empty result alone does not
// tell an intact stream from an absent one; Bytes does.
std::string StreamDamage(const ProbeStreamFigures& stream, const ProbeOutputState& writer) {
  const StreamTotals& totals = stream.Totals;
  if (totals.Bytes == 0) return "";
  const bool stamped = totals.StampedPackets != 0;
  // What a reader that closed its pipe did not take is not a fault of the
  // stream. A packet cut short by the stop is not one either.
  const struct {
    // Bad blocks count even when a closed reader excuses the unwritten bytes. Continuity errors
    // count only beyond those that follow a loss: 7 errors with 7 after losses add nothing, 8 with
    // 7 do.
    bool Seen;
    const char* Words;
  } kinds[] = {
      {(writer.UnwrittenBytes != 0 && writer.ReaderClosed == 0) || stream.BadBlocks != 0,
       "blocks not written"},
      {totals.SyncLosses != 0, "sync losses"},
      {totals.SyncByteErrors != 0, "sync byte errors"},
      // The driver numbers every delivery from 0: a later first number
      // means the head of the stream was lost.
      {stamped && (totals.FirstStamp != 0 || totals.StampsMissing != 0), "packets lost"},
      {totals.DuplicatePackets != 0, "duplicate packets"},
      {totals.StampsOutOfOrder != 0, "packets out of order"},
      {totals.TransportErrors != 0, "transport errors"},
      // Those after lost packets are the loss seen again.
      {totals.ContinuityErrors > totals.ContinuityAfterLoss, "continuity errors"},
  };
  std::string text;
  for (const auto& kind : kinds) {
    if (!kind.Seen) continue;
    if (!text.empty()) text += ", ";
    text += kind.Words;
  }
  return text;
}

std::string CaptureNotes(const ProbeStreamFigures& stream, const ProbeDeliveryTiming& delivery,
                         const LockTracker& lock, const RetuneLog& retunes) {
  std::string text;
  // Zero counts are skipped, so the separator depends on the text so far and not on the position
  // of the note.
  auto add = [&text](const char* words, uint64_t count) {
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += words + std::to_string(count);
  };
  add("data gaps: ", delivery.GapCount);
  add("lock lost: ", lock.Losses());
  add("re-tunes: ", retunes.Count);
  add("blocks after stop: ", stream.BlocksAfterStop);
  return text;
}

// Every cause but NoLock reads as "no data", so a new cause needs a branch here and a figure in
// PrintRetunes.
const char* RetuneCauseWords(RetuneCause cause) {
  return cause == RetuneCause::NoLock ? "no lock" : "no data";
}

// "re-tune at 3.00 s (no lock): data back after 0.62 s"
static std::string DescribeRetune(const CaptureEvent& event) {
  char text[160];
  // The wording for success stands unless the outcome is one of the two failures. Length is then
  // the time the attempt ran, as in "re-tune at 8.00 s (no data): failed, no lock in 5.00 s".
  const char* outcome = "data back after";
  if (event.Outcome == RetuneOutcome::NoLock) outcome = "failed, no lock in";
  if (event.Outcome == RetuneOutcome::NoData) outcome = "failed, locked but no data in";
  snprintf(text, sizeof text, "re-tune at %.2f s (%s): %s %.2f s", event.Began,
           RetuneCauseWords(event.Cause), outcome, event.Length);
  return text;
}

// Kinds that break out of the switch get the PID and the repeat count appended below; kinds that
// return are complete as they stand and skip both.
std::string DescribeEvent(const CaptureEvent& event) {
  char text[160];
  const unsigned long long count = event.Count;
  switch (event.Kind) {
    case EventKind::StreamFault:
      // The count is part of this sentence already; going on would give "5 packets lost, 5 times".
      if (event.Finding == StreamFinding::PacketsLost) {
        snprintf(text, sizeof text, "%llu packet%s lost", count, count == 1 ? "" : "s");
        return text;
      }
      snprintf(text, sizeof text, "%s", EventName(event));
      break;
    case EventKind::DataGap:
      // For three gaps in one event, with no PID, the finished text is "data gap of 1.20 s (the
      // longest of them), 3 times".
      snprintf(text, sizeof text, "data gap of %.2f s%s", event.Length,
               count > 1 ? " (the longest of them)" : "");
      break;
    case EventKind::NoData:
      snprintf(text, sizeof text, "no data since %.2f s", event.Seconds);
      break;
    case EventKind::LockLost:
    case EventKind::LockRegained:
      return EventName(event);
    case EventKind::Retune:
      return DescribeRetune(event);
    case EventKind::FileOpened:
    case EventKind::FileDeleted:
    case EventKind::FileNotDeleted:
      return DescribeFileEvent(event);
    case EventKind::Tr101290Finding:
      return Tr101290EventWords(static_cast<Tr101290>(event.Indicator));
    case EventKind::VariableRate:
      return kVariableRateWords;
  }
  // Copied out here because the buffer is used again for the PID.
  std::string words = text;
  // Tested before the range so that the marker is not printed as a PID number. Any other negative
  // Pid means that none is named.
  if (event.Pid == kSeveralPids) {
    words += ", several PIDs";
  } else if (event.Pid >= 0) {
    snprintf(text, sizeof text, ", PID 0x%04x", static_cast<unsigned>(event.Pid));
    words += text;
  }
  if (count > 1) words += ", " + std::to_string(count) + " times";
  return words;
}

// Seconds is an offset from startedMs, the wall-clock start in milliseconds: an event at 2.50 s
// shows the clock time of startedMs + 2500.
std::string FormatEventLine(const CaptureEvent& event, int64_t startedMs) {
  char line[256];
  snprintf(line, sizeof line, "Event:     %.2f s  %s  %s", event.Seconds,
           ClockTime(startedMs + static_cast<int64_t>(event.Seconds * 1000)).c_str(),
           DescribeEvent(event).c_str());
  return line;
}
