/*
 * Puts the result of a capture into words: the device's flags, the summary text and a short
 * verdict. PrintSummary and CaptureProblem read the same stream report and change nothing in it,
 * so their order does not matter. The PCR figures rest on PcrBitRate; a rate of 0 or below counts
 * as unknown, and the parts that need it are then left out.
 */
#include "tools/probe/probe_report.h"

#include <inttypes.h>

#include "tools/probe/status_line.h"

// Matched bits are collected so that whatever no row explains can be shown as a number instead of
// being lost. 0x94 gives "satellite tuner, other bits 0x10".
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
    // A row with several bits needs them all: 0x80 alone is not a satellite tuner and ends up
    // among the other bits.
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

// Playing time from the packet count, at 188 bytes a packet. 1000000 packets at 30080000 bit/s are
// 1504000000 / 30080000 = 50 s. A result of 0 means unknown, and PrintSummary tests for it before
// printing or dividing.
static double StreamSeconds(const ProbeStreamReport& report) {
  const double rate = PcrBitRate(report.Totals);
  if (rate <= 0) return 0;
  return static_cast<double>(report.Totals.Packets) * 188.0 * 8.0 / rate;
}

void PrintSummary(FILE* out, const ProbeStreamReport& report, const CaptureTiming& timing,
                  const SignalFigures& lastSignal) {
  const StreamTotals& totals = report.Totals;
  fprintf(out, "Summary\n");
  fprintf(out, "  Bytes:             %" PRIu64 "\n", totals.Bytes);
  fprintf(out, "  Packets:           %" PRIu64 "\n", totals.Packets);
  fprintf(out, "  Blocks:            %" PRIu64 "\n", report.Blocks);
  const double streamSeconds = StreamSeconds(report);
  // Received time and stream time differ when the stream comes faster or
  // slower than its own clock (a replay, a driver that buffers).
  fprintf(out, "  Duration:          %.2f s from start to stop", timing.WallSeconds);
  if (streamSeconds > 0) fprintf(out, ", %.2f s of stream by PCR", streamSeconds);
  fprintf(out, "\n");
  const double received =
      timing.WallSeconds > 0 ? static_cast<double>(totals.Bytes) * 8.0 / timing.WallSeconds : 0;
  const double pcrRate = PcrBitRate(totals);
  fprintf(out, "  Bitrate:           %s received", FormatBitRate(received, 0).c_str());
  if (pcrRate > 0) fprintf(out, ", %s by PCR", FormatBitRate(pcrRate, 0).c_str());
  fprintf(out, "\n");

  uint32_t pids = 0;
  // All PIDs are counted before the list is printed, so that the end of the list can tell whether
  // some were left out. With 15 PIDs the line gives the 12 lowest, then ", ...".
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
  fprintf(out, "  Continuity errors: %" PRIu64 "\n", totals.ContinuityErrors);
  fprintf(out, "  Sync losses:       %" PRIu64 " (%" PRIu64 " bytes skipped, %u left incomplete)\n",
          totals.SyncLosses, totals.SkippedBytes, static_cast<unsigned>(report.PendingBytes));
  // This line and the next two appear just when there is something to tell, so an undisturbed
  // capture has a shorter summary.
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
  if (report.UnwrittenBytes != 0 || report.BadBlocks != 0) {
    fprintf(out, "  Not written:       %" PRIu64 " bytes, %" PRIu64 " bad blocks\n",
            report.UnwrittenBytes, report.BadBlocks);
  }
  const std::string signal = DescribeSignal(lastSignal);
  fprintf(out, "  Signal (last):     %s\n", signal.empty() ? "no figures from the plug-in" : signal.c_str());
  fprintf(out, "  CPU time:          %.3f s", timing.CpuSeconds);
  if (streamSeconds > 0) {
    // CPU cost against stream time, not waiting time: 0.5 s of CPU for 50 s of stream prints
    // 0.0100.
    fprintf(out, ", %.4f s per second of stream by PCR", timing.CpuSeconds / streamSeconds);
  }
  fprintf(out, "\n");
}

// The first match wins, so the order sets which problem is named when there are several. The empty
// capture has to come first, since without data the later counters could all be 0 and pass. The
// texts are literals; the caller frees nothing.
const char* CaptureProblem(const ProbeStreamReport& report) {
  const StreamTotals& totals = report.Totals;
  if (totals.Bytes == 0) return "no data";
  // What a reader that closed its pipe did not take is not a fault of the stream.
  if ((report.UnwrittenBytes != 0 && report.ReaderClosed == 0) || report.BadBlocks != 0) {
    return "blocks not written";
  }
  // Bytes left over at the end are part of a packet that never became whole, so they count like a
  // lost sync.
  if (totals.SyncLosses != 0 || report.PendingBytes != 0) return "packets not aligned";
  if (totals.ContinuityErrors != 0) return "continuity errors";
  if (totals.TransportErrors != 0) return "transport errors";
  // Without stamped packets the stamp figures say nothing about the stream and are not looked at.
  if (totals.StampedPackets != 0) {
    // The driver numbers every delivery from 0: a later first number means
    // the head of the stream was lost.
    if (totals.FirstStamp != 0 || totals.StampsMissing != 0) return "packets lost";
    if (totals.StampsOutOfOrder != 0) return "packets repeated or out of order";
  }
  // Duplicate packets are printed in the summary but are no problem by this verdict.
  return nullptr;
}
