/*
 * Turns the facts of a run into JSON objects, one for a status sample, one for an event and one
 * for the whole run. Each function fills a JsonObject in the order the keys are to appear.
 * JsonSummary joins the larger groups with AddFields, so their keys stand side by side at the top
 * level and must not repeat one another. Times within the capture are kept as seconds since its
 * start, and TimeAt adds them to the start to get the wall-clock time. A value that is not known
 * is mostly written as null, which keeps its key in place.
 */
#include <inttypes.h>
#include <math.h>
#include <stdio.h>

#include "tools/probe/report/probe_json.h"

#include "tools/probe/helper/wall_clock.h"
#include "tools/probe/report/alarm_report.h"
#include "tools/probe/report/files_json.h"
#include "tools/probe/report/probe_report.h"
#include "tools/probe/report/programme_report.h"
#include "tools/probe/report/tr101290_report.h"

namespace {

// The plug-in's texts are single-byte in the system's code page.
std::string Quoted(const std::string& text) { return JsonQuoted(text, HighBytes::Latin1); }
std::string OptionalText(const std::string& text) {
  return JsonOptionalText(text, HighBytes::Latin1);
}

// Strength and quality depend on one flag, SNR and BER on another. A missing figure is written as
// null and not as 0, which would read as a measurement. JsonSample puts these keys beside its own,
// JsonSummary in an object called "signal".
void AddSignal(JsonObject* fields, const SignalFigures& signal) {
  fields->Add("strength_percent", signal.HaveSignal ? JsonSigned(signal.StrengthPercent) : "null");
  fields->Add("quality_percent", signal.HaveSignal ? JsonSigned(signal.QualityPercent) : "null");
  const char* lock = LockWord(signal.Lock);
  fields->Add("lock", lock != nullptr ? Quoted(lock) : "null");
  fields->Add("rf_dbm", signal.HaveRf ? JsonSigned(signal.RfDbm) : "null");
  fields->Add("snr_db", signal.HaveSnrBer ? JsonNumber(signal.SnrDb) : "null");
  fields->Add("ber", signal.HaveSnrBer ? JsonNumber(signal.Ber) : "null");
}

// Returns nullptr for NotStarted and for a number outside the enum, and JsonSummary writes that as
// null. There is no default label, so a compiler that warns about unhandled enum values can point
// to a new one.
const char* EndWord(CaptureEnd end) {
  switch (end) {
    case CaptureEnd::TimeOver:
      return "time over";
    case CaptureEnd::Stopped:
      return "stopped";
    case CaptureEnd::EndOfStream:
      return "end of stream";
    case CaptureEnd::OutputFailed:
      return "output failed";
    case CaptureEnd::ReaderClosed:
      return "reader closed";
    case CaptureEnd::NoData:
      return "no data";
    case CaptureEnd::ProgrammeMissing:
      return "programme missing";
    case CaptureEnd::GaveUp:
      return "gave up re-tuning";
    case CaptureEnd::NotStarted:
      break;
  }
  return nullptr;
}

// Reads facts.Stream without a check, so the caller has to make sure that it is set, as
// JsonSummary does.
JsonObject StreamFields(const RunFacts& facts) {
  const ProbeStreamFigures& stream = *facts.Stream;
  const CaptureTiming& timing = facts.Timing;
  const StreamTotals& totals = stream.Totals;
  JsonObject fields;
  fields.Add("bytes", JsonUnsigned(totals.Bytes));
  fields.Add("packets", JsonUnsigned(totals.Packets));
  fields.Add("blocks", JsonUnsigned(stream.Blocks));
  fields.Add("duration_s", JsonNumber(timing.WallSeconds, "%.3f"));
  const double received = ReceivedBitsPerSecond(totals.Bytes, timing.WallSeconds);
  fields.Add("bitrate_mbps", JsonNumber(received / 1e6, "%.4f"));
  // A rate of 0 or less counts as not measured and becomes null.
  const double pcrRate = PcrBitRate(totals);
  fields.Add("pcr_bitrate_mbps", pcrRate > 0 ? JsonNumber(pcrRate / 1e6, "%.4f") : "null");
  JsonList pids;
  for (uint32_t pid = 0; pid < kPidCount; ++pid) {
    // The index is the PID itself, so the list is in ascending order and holds just the PIDs that
    // had packets.
    if (totals.PidPackets[pid] == 0) continue;
    JsonObject entry;
    entry.Add("pid", JsonUnsigned(pid));
    entry.Add("packets", JsonUnsigned(totals.PidPackets[pid]));
    pids.Add(entry.Text());
  }
  fields.Add("pids", pids.Text());
  fields.Add("continuity_errors", JsonUnsigned(totals.ContinuityErrors));
  fields.Add("continuity_errors_after_loss", JsonUnsigned(totals.ContinuityAfterLoss));
  fields.Add("sync_losses", JsonUnsigned(totals.SyncLosses));
  fields.Add("sync_byte_errors", JsonUnsigned(totals.SyncByteErrors));
  fields.Add("skipped_bytes", JsonUnsigned(totals.SkippedBytes));
  fields.Add("incomplete_bytes", JsonUnsigned(stream.PendingBytes));
  fields.Add("duplicate_packets", JsonUnsigned(totals.DuplicatePackets));
  fields.Add("transport_errors", JsonUnsigned(totals.TransportErrors));
  // Without stamped packets the whole object is null, since a first and last stamp of 0 could be
  // taken for real ones.
  if (totals.StampedPackets != 0) {
    JsonObject stamps;
    stamps.Add("packets", JsonUnsigned(totals.StampedPackets));
    stamps.Add("first", JsonUnsigned(totals.FirstStamp));
    stamps.Add("last", JsonUnsigned(totals.LastStamp));
    stamps.Add("missing", JsonUnsigned(totals.StampsMissing));
    stamps.Add("out_of_order", JsonUnsigned(totals.StampsOutOfOrder));
    fields.Add("stamps", stamps.Text());
  } else {
    fields.Add("stamps", "null");
  }
  fields.Add("written_bytes", JsonUnsigned(facts.Writer.WrittenBytes));
  fields.Add("unwritten_bytes", JsonUnsigned(facts.Writer.UnwrittenBytes));
  fields.Add("bad_blocks", JsonUnsigned(stream.BadBlocks));
  fields.Add("cpu_s", JsonNumber(timing.CpuSeconds, "%.4f"));
  return fields;
}

// The wall-clock time of a moment of the capture.
std::string TimeAt(int64_t startedMs, double seconds) {
  // The cast cuts off what is below a millisecond: 1.2345 s adds 1234 ms.
  const std::string iso = IsoTime(startedMs + static_cast<int64_t>(seconds * 1000));
  return iso.empty() ? "null" : Quoted(iso);
}

// A duration of a re-tune, or null where it never came.
std::string SecondsOrNull(double seconds) {
  // Only a negative time means never; 0 is written as 0.000.
  return seconds >= 0 ? JsonNumber(seconds, "%.3f") : "null";
}

// The re-tunes kept, in order.
std::string RetunesJson(const RetuneLog& retunes) {
  JsonList list;
  for (const RetuneRecord& retune : retunes.Last) {
    JsonObject fields;
    fields.Add("at_s", JsonNumber(retune.AtSeconds, "%.3f"));
    fields.Add("cause", Quoted(RetuneCauseWords(retune.Cause)));
    fields.Add("waited_s", JsonNumber(retune.WaitedSeconds, "%.3f"));
    fields.Add("locked_after_s", SecondsOrNull(retune.LockedAfter));
    fields.Add("data_after_s", SecondsOrNull(retune.DataAfter));
    fields.Add("took_s", JsonNumber(retune.TookSeconds, "%.3f"));
    list.Add(fields.Text());
  }
  return list.Text();
}

// The lines of the log of each kind, those the list left out included:
// {"packets lost":0,"continuity error":3,...,"re-tune":1}.
std::string EventCountsJson(const EventHistory& events) {
  JsonObject counts;
  // One event serves for all the names: EventName takes a whole event, so the loops change its
  // finding or its kind and ask again.
  CaptureEvent event;
  event.Kind = EventKind::StreamFault;
  // Both loops walk the enums by number and stop at a named last value. A finding placed after
  // Continuity or a kind placed after Retune would not be counted until the bound is moved.
  for (int32_t i = 0; i <= static_cast<int32_t>(StreamFinding::Continuity); ++i) {
    event.Finding = static_cast<StreamFinding>(i);
    counts.Add(EventName(event), JsonUnsigned(events.OfFinding(event.Finding)));
  }
  // Starts at 1, so the kind numbered 0 gets no entry of its own here.
  for (int32_t i = 1; i <= static_cast<int32_t>(EventKind::Retune); ++i) {
    event.Kind = static_cast<EventKind>(i);
    counts.Add(EventName(event), JsonUnsigned(events.OfKind(event.Kind)));
  }
  return counts.Text();
}

// Data gaps, lock losses, re-tunes, blocks after the stop and the last
// events.
JsonObject TimelineFields(const RunFacts& facts) {
  const ProbeDeliveryTiming& delivery = facts.Delivery;
  JsonObject fields;
  JsonObject gaps;
  gaps.Add("count", JsonUnsigned(delivery.GapCount));
  gaps.Add("longest_s", JsonNumber(delivery.LongestGap, "%.3f"));
  JsonList gapList;
  // Only the first GapsKept entries are read. The count above is a separate figure, so it need not
  // equal the length of this list.
  for (uint32_t i = 0; i < delivery.GapsKept; ++i) {
    JsonObject gap;
    gap.Add("elapsed_s", JsonNumber(delivery.Gaps[i].Start, "%.3f"));
    gap.Add("time", TimeAt(facts.StartedMs, delivery.Gaps[i].Start));
    gap.Add("length_s", JsonNumber(delivery.Gaps[i].Length, "%.3f"));
    gapList.Add(gap.Text());
  }
  gaps.Add("gaps", gapList.Text());
  fields.Add("data_gaps", gaps.Text());
  JsonObject lock;
  lock.Add("count", JsonUnsigned(facts.Lock.Losses()));
  lock.Add("unlocked_s", JsonNumber(facts.Lock.UnlockedSeconds(), "%.3f"));
  JsonList losses;
  for (const double seconds : facts.Lock.LossTimes()) {
    JsonObject loss;
    loss.Add("elapsed_s", JsonNumber(seconds, "%.3f"));
    loss.Add("time", TimeAt(facts.StartedMs, seconds));
    losses.Add(loss.Text());
  }
  lock.Add("losses", losses.Text());
  fields.Add("lock_losses", lock.Text());
  fields.Add("retunes", RetunesJson(facts.Retunes));
  fields.Add("retune_count", JsonUnsigned(facts.Retunes.Count));
  fields.Add("blocks_after_stop", JsonUnsigned(facts.Stream->BlocksAfterStop));
  JsonList events;
  // The list holds the events that were kept, while event_count and event_counts below come from
  // the history's own counters. Take totals from those, not from the length of the list.
  for (const CaptureEvent& event : facts.Events.Last()) {
    events.Add(JsonEvent(event, facts.StartedMs));
  }
  fields.Add("events", events.Text());
  fields.Add("event_count", JsonUnsigned(facts.Events.Count()));
  fields.Add("event_counts", EventCountsJson(facts.Events));
  AddAlarmJsonFields(facts.Alarms, facts.StartedMs, &fields);
  return fields;
}

}  // namespace

std::string JsonEvent(const CaptureEvent& event, int64_t startedMs) {
  JsonObject fields;
  fields.Add("event", Quoted(EventName(event)));
  fields.Add("elapsed_s", JsonNumber(event.Seconds, "%.3f"));
  fields.Add("time", TimeAt(startedMs, event.Seconds));
  fields.Add("pid", event.Pid >= 0 ? JsonSigned(event.Pid) : "null");
  // Written only when true, so that a reader can tell an event on several PIDs from one whose null
  // pid has another reason.
  if (event.Pid == kSeveralPids) fields.Add("several_pids", "true");
  fields.Add("count", JsonUnsigned(event.Count));
  // Length has two meanings: the length of the gap here, and the time a re-tune took further down,
  // under the key took_s.
  if (event.Kind == EventKind::DataGap) fields.Add("length_s", JsonNumber(event.Length, "%.3f"));
  if (event.Kind == EventKind::Tr101290Finding) {
    const Tr101290 indicator = static_cast<Tr101290>(event.Indicator);
    fields.Add("indicator", Quoted(Tr101290Name(indicator)));
    fields.Add("priority", JsonSigned(Tr101290Priority(indicator)));
  }
  // A re-tune has two times: elapsed_s comes from Seconds as for other events, and began_s from
  // Began.
  if (event.Kind == EventKind::Retune) {
    fields.Add("began_s", JsonNumber(event.Began, "%.3f"));
    fields.Add("cause", Quoted(RetuneCauseWords(event.Cause)));
    fields.Add("took_s", JsonNumber(event.Length, "%.3f"));
    fields.Add("data_back", JsonBool(event.Outcome == RetuneOutcome::DataBack));
  }
  AddFileEventFields(&fields, event);
  fields.Add("text", Quoted(DescribeEvent(event)));
  return fields.Text();
}

std::string JsonSample(const StatusSample& sample, int64_t startedMs) {
  JsonObject fields;
  fields.Add("time", TimeAt(startedMs, sample.ElapsedSeconds));
  fields.Add("elapsed_s", JsonNumber(sample.ElapsedSeconds, "%.3f"));
  fields.Add("bytes", JsonUnsigned(sample.Bytes));
  // Bits to megabits per second: 38014706 is written as 38.0147.
  fields.Add("mbps", JsonNumber(sample.BitsPerSecond / 1e6, "%.4f"));
  AddSignal(&fields, sample.Signal);
  return fields.Text();
}

std::string JsonSummary(const RunFacts& facts) {
  JsonObject fields;
  // The time at which the summary is made, hence the offset of 0; the capture's own start and end
  // follow further down.
  fields.Add("time", TimeAt(WallNowMilliseconds(), 0));
  fields.Add("plugin", OptionalText(facts.Plugin));
  fields.Add("source", OptionalText(facts.Source));
  fields.Add("device_id", JsonSigned(facts.DeviceId));
  fields.Add("device", OptionalText(facts.Device));
  // The number alone could not say that there was no device, so an empty device name decides it.
  fields.Add("flags", facts.Device.empty() ? "null" : JsonSigned(facts.Flags));
  fields.Add("silent", facts.Silent ? "true" : "false");
  fields.Add("tuning_arguments", Quoted(facts.TuningArguments));
  // -1 stands for no stream id; 0 is an id like the others and is written.
  fields.Add("stream_id", facts.StreamId != -1 ? JsonSigned(facts.StreamId) : "null");
  fields.Add("tuned", OptionalText(facts.Tuned));
  fields.Add("output", OptionalText(facts.Output));
  fields.Add("pids_written", OptionalText(facts.Pids));
  const char* end = EndWord(facts.End);
  fields.Add("end", end != nullptr ? Quoted(end) : "null");
  fields.Add("locked_after_s", facts.LockedAfter >= 0 ? JsonNumber(facts.LockedAfter, "%.3f") : "null");
  fields.Add("channel", OptionalText(facts.Channel));
  fields.Add("metrics_url", OptionalText(facts.MetricsUrl));
  // StreamFields and TimelineFields dereference Stream, so both conditions are needed. Without a
  // capture the keys of this block are absent, not null, and a reader has to allow for that.
  if (facts.Captured && facts.Stream != nullptr) {
    fields.Add("started", TimeAt(facts.StartedMs, 0));
    fields.Add("ended", TimeAt(facts.EndedMs, 0));
    fields.AddFields(StreamFields(facts));
    fields.AddFields(TimelineFields(facts));
    fields.AddFields(FilesJsonFields(facts.Files));
    if (facts.Tables != nullptr) {
      // Holds a pointer into facts.Stream and not a copy of the totals; it is used within this
      // block, while facts is still alive.
      const PidRates rates = {&facts.Stream->Totals, facts.Timing.WallSeconds};
      fields.AddFields(JsonProgrammeFields(*facts.Tables, rates, facts.ProgrammeWritten));
    }
    if (facts.HaveTr101290) fields.AddFields(Tr101290JsonFields(facts.Tr101290));
  }
  // Last() is asked for only when there is a sample. The signal is taken from the samples, so it
  // can be present even where the block above was left out.
  if (!facts.Samples.Empty()) {
    JsonObject last;
    AddSignal(&last, facts.Samples.Last().Signal);
    fields.Add("signal", last.Text());
  } else {
    fields.Add("signal", "null");
  }
  // Any exit status but 0 reads as FAILED; exit_status below keeps the number itself.
  fields.Add("result", Quoted(facts.ExitStatus == 0 ? "OK" : "FAILED"));
  fields.Add("message", Quoted(facts.Result));
  fields.Add("exit_status", JsonSigned(facts.ExitStatus));
  JsonList warnings;
  // With no warnings the list is written as [], so the key can be read as a list in either case.
  for (const std::string& warning : facts.Warnings) warnings.Add(Quoted(warning));
  fields.Add("warnings", warnings.Text());
  return fields.Text();
}
