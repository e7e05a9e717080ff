// The run as JSON: plain text building, one object per line.
#include <inttypes.h>
#include <math.h>
#include <stdio.h>

#include "tools/probe/helper/wall_clock.h"
#include "tools/probe/report/probe_report.h"
#include "tools/probe/report/programme_report.h"

namespace {

// The plug-in's texts are single-byte in the system's code page: bytes
// above 0x7F are written as the characters of the same number (Latin-1).
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Number(double value, const char* format = "%.6g") {
  if (!isfinite(value)) return "null";
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

std::string Unsigned(uint64_t value) {
  char text[32];
  snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
}

std::string Signed(int64_t value) {
  char text[32];
  snprintf(text, sizeof text, "%" PRId64, value);
  return text;
}

// "name":value pairs, separated by commas.
struct Fields {
  std::string Text;
  void Add(const char* name, const std::string& value) {
    if (!Text.empty()) Text += ',';
    Text += Quoted(name) + ':' + value;
  }
  std::string Object() const { return '{' + Text + '}'; }
};

void AddSignal(Fields* fields, const SignalFigures& signal) {
  fields->Add("strength_percent", signal.HaveSignal ? Signed(signal.StrengthPercent) : "null");
  fields->Add("quality_percent", signal.HaveSignal ? Signed(signal.QualityPercent) : "null");
  const char* lock = LockWord(signal.Lock);
  fields->Add("lock", lock != nullptr ? Quoted(lock) : "null");
  fields->Add("rf_dbm", signal.HaveRf ? Signed(signal.RfDbm) : "null");
  fields->Add("snr_db", signal.HaveSnrBer ? Number(signal.SnrDb) : "null");
  fields->Add("ber", signal.HaveSnrBer ? Number(signal.Ber) : "null");
}

std::string OptionalText(const std::string& text) { return text.empty() ? "null" : Quoted(text); }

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
    case CaptureEnd::NotStarted:
      break;
  }
  return nullptr;
}

std::string StreamFields(const ProbeStreamReport& report, const CaptureTiming& timing) {
  const StreamTotals& totals = report.Totals;
  Fields fields;
  fields.Add("bytes", Unsigned(totals.Bytes));
  fields.Add("packets", Unsigned(totals.Packets));
  fields.Add("blocks", Unsigned(report.Blocks));
  fields.Add("duration_s", Number(timing.WallSeconds, "%.3f"));
  const double received =
      timing.WallSeconds > 0 ? static_cast<double>(totals.Bytes) * 8.0 / timing.WallSeconds : 0;
  fields.Add("bitrate_mbps", Number(received / 1e6, "%.4f"));
  const double pcrRate = PcrBitRate(totals);
  fields.Add("pcr_bitrate_mbps", pcrRate > 0 ? Number(pcrRate / 1e6, "%.4f") : "null");
  std::string pids;
  for (uint32_t pid = 0; pid < kPidCount; ++pid) {
    if (totals.PidPackets[pid] == 0) continue;
    Fields entry;
    entry.Add("pid", Unsigned(pid));
    entry.Add("packets", Unsigned(totals.PidPackets[pid]));
    if (!pids.empty()) pids += ',';
    pids += entry.Object();
  }
  fields.Add("pids", '[' + pids + ']');
  fields.Add("continuity_errors", Unsigned(totals.ContinuityErrors));
  fields.Add("continuity_errors_after_loss", Unsigned(totals.ContinuityAfterLoss));
  fields.Add("sync_losses", Unsigned(totals.SyncLosses));
  fields.Add("sync_byte_errors", Unsigned(totals.SyncByteErrors));
  fields.Add("skipped_bytes", Unsigned(totals.SkippedBytes));
  fields.Add("incomplete_bytes", Unsigned(report.PendingBytes));
  fields.Add("duplicate_packets", Unsigned(totals.DuplicatePackets));
  fields.Add("transport_errors", Unsigned(totals.TransportErrors));
  if (totals.StampedPackets != 0) {
    Fields stamps;
    stamps.Add("packets", Unsigned(totals.StampedPackets));
    stamps.Add("first", Unsigned(totals.FirstStamp));
    stamps.Add("last", Unsigned(totals.LastStamp));
    stamps.Add("missing", Unsigned(totals.StampsMissing));
    stamps.Add("out_of_order", Unsigned(totals.StampsOutOfOrder));
    fields.Add("stamps", stamps.Object());
  } else {
    fields.Add("stamps", "null");
  }
  fields.Add("unwritten_bytes", Unsigned(report.UnwrittenBytes));
  fields.Add("bad_blocks", Unsigned(report.BadBlocks));
  fields.Add("cpu_s", Number(timing.CpuSeconds, "%.4f"));
  return fields.Text;
}

// One more item of a list, after a comma.
void Append(std::string* list, const std::string& item) {
  if (!list->empty()) *list += ',';
  *list += item;
}

// The wall-clock time of a moment of the capture.
std::string TimeAt(int64_t startedMs, double seconds) {
  const std::string iso = IsoTime(startedMs + static_cast<int64_t>(seconds * 1000));
  return iso.empty() ? "null" : Quoted(iso);
}

// Data gaps, lock losses, blocks after the stop and the first events.
std::string TimelineFields(const RunFacts& facts) {
  const ProbeStreamReport& report = *facts.Report;
  Fields fields;
  Fields gaps;
  gaps.Add("count", Unsigned(report.GapCount));
  gaps.Add("longest_s", Number(report.LongestGap, "%.3f"));
  std::string list;
  for (uint32_t i = 0; i < report.GapsKept; ++i) {
    Fields gap;
    gap.Add("elapsed_s", Number(report.Gaps[i].Start, "%.3f"));
    gap.Add("time", TimeAt(facts.StartedMs, report.Gaps[i].Start));
    gap.Add("length_s", Number(report.Gaps[i].Length, "%.3f"));
    Append(&list, gap.Object());
  }
  gaps.Add("gaps", '[' + list + ']');
  fields.Add("data_gaps", gaps.Object());
  Fields lock;
  lock.Add("count", Unsigned(facts.Lock.Losses()));
  lock.Add("unlocked_s", Number(facts.Lock.UnlockedSeconds(), "%.3f"));
  list.clear();
  for (const double seconds : facts.Lock.LossTimes()) {
    Fields loss;
    loss.Add("elapsed_s", Number(seconds, "%.3f"));
    loss.Add("time", TimeAt(facts.StartedMs, seconds));
    Append(&list, loss.Object());
  }
  lock.Add("losses", '[' + list + ']');
  fields.Add("lock_losses", lock.Object());
  fields.Add("blocks_after_stop", Unsigned(report.BlocksAfterStop));
  list.clear();
  for (const CaptureEvent& event : facts.Events) {
    Append(&list, JsonEvent(event, facts.StartedMs));
  }
  fields.Add("events", '[' + list + ']');
  fields.Add("event_count", Unsigned(facts.EventCount));
  return fields.Text;
}

}  // namespace

std::string JsonEvent(const CaptureEvent& event, int64_t startedMs) {
  Fields fields;
  fields.Add("event", Quoted(EventName(event)));
  fields.Add("elapsed_s", Number(event.Seconds, "%.3f"));
  fields.Add("time", TimeAt(startedMs, event.Seconds));
  fields.Add("pid", event.Pid >= 0 ? Signed(event.Pid) : "null");
  if (event.Pid == kSeveralPids) fields.Add("several_pids", "true");
  fields.Add("count", Unsigned(event.Count));
  if (event.Kind == EventKind::DataGap) fields.Add("length_s", Number(event.Length, "%.3f"));
  fields.Add("text", Quoted(DescribeEvent(event)));
  return fields.Object();
}

std::string JsonSample(const StatusSample& sample, int64_t startedMs) {
  Fields fields;
  fields.Add("time", TimeAt(startedMs, sample.ElapsedSeconds));
  fields.Add("elapsed_s", Number(sample.ElapsedSeconds, "%.3f"));
  fields.Add("bytes", Unsigned(sample.Bytes));
  fields.Add("mbps", Number(sample.BitsPerSecond / 1e6, "%.4f"));
  AddSignal(&fields, sample.Signal);
  return fields.Object();
}

std::string JsonSummary(const RunFacts& facts) {
  Fields fields;
  fields.Add("time", TimeAt(WallNowMilliseconds(), 0));
  fields.Add("plugin", OptionalText(facts.Plugin));
  fields.Add("source", OptionalText(facts.Source));
  fields.Add("device_id", Signed(facts.DeviceId));
  fields.Add("device", OptionalText(facts.Device));
  fields.Add("flags", facts.Device.empty() ? "null" : Signed(facts.Flags));
  fields.Add("silent", facts.Silent ? "true" : "false");
  fields.Add("tuning_arguments", Quoted(facts.TuningArguments));
  fields.Add("stream_id", facts.StreamId != -1 ? Signed(facts.StreamId) : "null");
  fields.Add("tuned", OptionalText(facts.Tuned));
  fields.Add("output", OptionalText(facts.Output));
  fields.Add("pids_written", OptionalText(facts.Pids));
  const char* end = EndWord(facts.End);
  fields.Add("end", end != nullptr ? Quoted(end) : "null");
  fields.Add("locked_after_s", facts.LockedAfter >= 0 ? Number(facts.LockedAfter, "%.3f") : "null");
  fields.Add("channel", OptionalText(facts.Channel));
  if (facts.Captured && facts.Report != nullptr) {
    fields.Add("started", TimeAt(facts.StartedMs, 0));
    fields.Add("ended", TimeAt(facts.EndedMs, 0));
    fields.Text += ',' + StreamFields(*facts.Report, facts.Timing);
    fields.Text += ',' + TimelineFields(facts);
    if (facts.Tables != nullptr) {
      const PidRates rates = {&facts.Report->Totals, facts.Timing.WallSeconds};
      fields.Text += ',' + JsonProgrammeFields(*facts.Tables, rates, facts.ProgrammeWritten);
    }
  }
  if (!facts.Samples.empty()) {
    Fields last;
    AddSignal(&last, facts.Samples.back().Signal);
    fields.Add("signal", last.Object());
  } else {
    fields.Add("signal", "null");
  }
  fields.Add("result", Quoted(facts.ExitStatus == 0 ? "OK" : "FAILED"));
  fields.Add("message", Quoted(facts.Result));
  fields.Add("exit_status", Signed(facts.ExitStatus));
  std::string warnings;
  for (const std::string& warning : facts.Warnings) {
    if (!warnings.empty()) warnings += ',';
    warnings += Quoted(warning);
  }
  fields.Add("warnings", '[' + warnings + ']');
  return fields.Object();
}
