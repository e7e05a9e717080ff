// The run as JSON: plain text building, one object per line.
#include <inttypes.h>
#include <math.h>
#include <stdio.h>

#include "tools/probe/probe_report.h"

namespace {

// The plug-in's texts are single-byte in the system's code page: bytes
// above 0x7F are written as the characters of the same number (Latin-1).
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // A plain char may be signed: 0xE9 would then turn negative, pass the test for control
    // characters and come out with eight hex digits instead of four.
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
  // JSON has no form for infinity or NaN. The format must take exactly one double.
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
  // Held without braces, so that the members can either be wrapped by Object or be spliced into
  // another object, as JsonSummary does with the stream's figures.
  std::string Text;
  // Only the name is quoted here. The value goes in as it stands, so it must already be valid
  // JSON: a number, null, true, false, or text from Quoted or Object.
  void Add(const char* name, const std::string& value) {
    if (!Text.empty()) Text += ',';
    Text += Quoted(name) + ':' + value;
  }
  std::string Object() const { return '{' + Text + '}'; }
};

void AddSignal(Fields* fields, const SignalFigures& signal) {
  // The keys are written in any case; a figure the plug-in did not report becomes null, which
  // keeps a measured 0 distinct from no reading.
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
    // Has no word of its own: the null pointer makes JsonSummary write null for the end.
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
  // 2,500,000 bytes in 10 s are 20,000,000 bits, so 2,000,000 bit/s, written below as 2.0000. With
  // no time passed the rate is 0 instead of a division by zero.
  const double received =
      timing.WallSeconds > 0 ? static_cast<double>(totals.Bytes) * 8.0 / timing.WallSeconds : 0;
  fields.Add("bitrate_mbps", Number(received / 1e6, "%.4f"));
  const double pcrRate = PcrBitRate(totals);
  // A rate of 0 stands for none measured and must not look like a figure.
  fields.Add("pcr_bitrate_mbps", pcrRate > 0 ? Number(pcrRate / 1e6, "%.4f") : "null");
  std::string pids;
  // Ascending by PID and only those that occurred, so the array stays short and may be empty.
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
  fields.Add("sync_losses", Unsigned(totals.SyncLosses));
  fields.Add("skipped_bytes", Unsigned(totals.SkippedBytes));
  fields.Add("incomplete_bytes", Unsigned(report.PendingBytes));
  fields.Add("duplicate_packets", Unsigned(totals.DuplicatePackets));
  fields.Add("transport_errors", Unsigned(totals.TransportErrors));
  // The first and last stamp mean something only once a stamped packet came; otherwise the whole
  // group is null.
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

}  // namespace

std::string JsonSample(const StatusSample& sample) {
  Fields fields;
  fields.Add("elapsed_s", Number(sample.ElapsedSeconds, "%.3f"));
  fields.Add("bytes", Unsigned(sample.Bytes));
  fields.Add("mbps", Number(sample.BitsPerSecond / 1e6, "%.4f"));
  AddSignal(&fields, sample.Signal);
  return fields.Object();
}

std::string JsonSummary(const RunFacts& facts) {
  Fields fields;
  fields.Add("plugin", OptionalText(facts.Plugin));
  fields.Add("source", OptionalText(facts.Source));
  fields.Add("device_id", Signed(facts.DeviceId));
  fields.Add("device", OptionalText(facts.Device));
  // Without a device name the plug-in was not initialized, and a 0 would read as flags it had
  // reported.
  fields.Add("flags", facts.Device.empty() ? "null" : Signed(facts.Flags));
  fields.Add("silent", facts.Silent ? "true" : "false");
  fields.Add("tuning_arguments", Quoted(facts.TuningArguments));
  fields.Add("stream_id", facts.StreamId != -1 ? Signed(facts.StreamId) : "null");
  fields.Add("tuned", OptionalText(facts.Tuned));
  fields.Add("output", OptionalText(facts.Output));
  fields.Add("pids_written", OptionalText(facts.Pids));
  const char* end = EndWord(facts.End);
  fields.Add("end", end != nullptr ? Quoted(end) : "null");
  // A run without a capture lacks these keys altogether instead of carrying nulls. The comma needs
  // no test, as other members already stand in front.
  if (facts.Captured && facts.Report != nullptr) {
    fields.Text += ',' + StreamFields(*facts.Report, facts.Timing);
  }
  if (!facts.Samples.empty()) {
    Fields last;
    // The newest sample speaks for the whole run.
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
