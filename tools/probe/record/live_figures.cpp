/*
 * Gathers the run's separate records into one flat LiveFigures and reads a frequency from the
 * tuner's text. The two Take functions copy the helper's counters and the capture loop's records;
 * they write different fields, so either may come first. FinalFigures calls both on a finished
 * run's facts, then adds the TR 101 290 counts and the byte rate.
 */
#include "tools/probe/record/live_figures.h"

#include <math.h>
#include <string.h>

#include "tools/text/number_text.h"

uint64_t TunedFrequencyHertz(const std::string& tuned) {
  size_t end = 0;
  while (end < tuned.size() && strchr("0123456789.", tuned[end]) != nullptr) ++end;
  // "474.000MHz, BW: 8MHz" gives the number 474.000 and the rest "MHz, BW: 8MHz", so 474000000
  // comes back. One space before the unit is skipped, as in "330.000 MHz"; a second would leave
  // the unit unmatched and give 0.
  double value = 0;
  if (end == 0 || !ParseDecimalNumber(std::string_view(tuned).substr(0, end), &value)) return 0;
  size_t unit = end;
  if (unit < tuned.size() && tuned[unit] == ' ') ++unit;
  const std::string_view rest = std::string_view(tuned).substr(unit);
  double scale = 0;
  // rfind from position 0 tests only the beginning, so a unit further on in the text cannot match.
  if (rest.rfind("GHz", 0) == 0) scale = 1e9;
  if (rest.rfind("MHz", 0) == 0) scale = 1e6;
  if (rest.rfind("kHz", 0) == 0 || rest.rfind("KHz", 0) == 0) scale = 1e3;
  // A value of more than 1 THz is no tuner's.
  if (scale == 0 || value * scale > 1e12) return 0;
  // Rounded, not cut: a decimal fraction times the scale can land just below the whole hertz.
  return static_cast<uint64_t>(llround(value * scale));
}

void TakeHelperFigures(const ProbeStreamFigures& stream, const ProbeOutputState& output,
                       const ProbeDeliveryTiming& timing, LiveFigures* figures) {
  const StreamTotals& totals = stream.Totals;
  figures->Packets = totals.Packets;
  figures->Bytes = totals.Bytes;
  figures->ContinuityErrors = totals.ContinuityErrors;
  figures->LostPackets = totals.StampsMissing;
  figures->DuplicatePackets = totals.DuplicatePackets;
  figures->OutOfOrderPackets = totals.StampsOutOfOrder;
  figures->SyncLosses = totals.SyncLosses;
  figures->SyncByteErrors = totals.SyncByteErrors;
  figures->TransportErrors = totals.TransportErrors;
  figures->DataGaps = timing.GapCount;
  figures->WrittenBytes = output.WrittenBytes;
  figures->FilesStarted = output.FilesStarted;
  // The helper gives the block's age, the metrics want its moment: at 20 s with an age of 1.5 s
  // this is 18.5. A negative age means no block and stays -1.
  figures->LastDataSeconds =
      timing.LastBlockAgeSeconds >= 0 ? timing.Seconds - timing.LastBlockAgeSeconds : -1;
}

void TakeCaptureRecords(const LockTracker& lock, const RetuneLog& retunes,
                        const SampleHistory& samples, const AlarmLog& alarms,
                        LiveFigures* figures) {
  figures->LockLosses = lock.Losses();
  figures->Retunes = retunes.Count;
  figures->HaveSample = !samples.Empty();
  if (figures->HaveSample) figures->Signal = samples.Last().Signal;
  for (size_t i = 0; i < kAlarmCount; ++i) {
    figures->AlarmRaised[i] = alarms.Raised[i];
    figures->AlarmsRaised[i] = alarms.RaisedCount[i];
  }
}

LiveFigures FinalFigures(const LiveIdentity& identity, const RunFacts& facts) {
  LiveFigures figures;
  figures.Identity = identity;
  // Stream is dereferenced below, so a run without a capture returns here with its identity and
  // the defaults: zero counters and no last data.
  if (!facts.Captured || facts.Stream == nullptr) return figures;
  figures.StartedMs = facts.StartedMs;
  figures.Seconds = facts.Timing.WallSeconds;
  TakeHelperFigures(*facts.Stream, facts.Writer, facts.Delivery, &figures);
  TakeCaptureRecords(facts.Lock, facts.Retunes, facts.Samples, facts.Alarms, &figures);
  if (facts.HaveTr101290) {
    for (size_t i = 0; i < kTr101290Count; ++i) {
      figures.Tr101290Counts[i] = facts.Tr101290.Tallies[i].Count;
    }
  }
  figures.BytesPerSecond =
      ReceivedBitsPerSecond(facts.Stream->Totals.Bytes, facts.Timing.WallSeconds) / 8.0;
  return figures;
}
