#include "tools/probe/probe_capture.h"

#include <chrono>
#include <memory>
#include <thread>

#include "tools/probe/probe_console.h"
#include "tools/probe/probe_helper.h"
#include "tools/probe/probe_os.h"
#include "tools/probe/status_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// The plug-in writes at most 128 bytes into each status text.
enum : size_t { kStatusText = 512 };

// Status lines on a terminal are rewritten in place and fit its width; on
// anything else each is a line of its own.
class StatusPrinter {
 public:
  StatusPrinter() : Terminal(ProbeIsTerminal(ReportStream())) {}
  ~StatusPrinter() {
    if (Terminal && LastLength > 0) ReportPrint("\n");
  }

  void Print(const StatusSample& sample, const char* signal, const char* misc) {
    if (!Terminal) {
      ReportPrint("%s\n", FormatStatusLine(sample.ElapsedSeconds, sample.Bytes,
                                           sample.BitsPerSecond, signal, misc, 0)
                              .c_str());
      ReportFlush();
      return;
    }
    // Asked each time: the window may have changed. The last column stays
    // free, since writing into it wraps on some consoles.
    const int columns = ProbeTerminalColumns(ReportStream());
    const size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 79;
    std::string line = FormatStatusLine(sample.ElapsedSeconds, sample.Bytes, sample.BitsPerSecond,
                                        signal, misc, room);
    // Blanks wipe what a longer line left behind.
    const size_t length = line.size();
    const size_t wipe = LastLength < room ? LastLength : room;
    if (length < wipe) line.append(wipe - length, ' ');
    LastLength = length;
    ReportPrint("\r%s", line.c_str());
    ReportFlush();
  }

 private:
  bool Terminal;
  size_t LastLength = 0;
};

// Waits until due, checking every 100 ms whether the capture must end.
CaptureEnd WaitUntil(Clock::time_point due, StreamEndedFunction streamEnded,
                     ProbeStreamReport* report) {
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (ProbeStopRequested()) return CaptureEnd::Stopped;
    if (streamEnded != nullptr && streamEnded() == 1) return CaptureEnd::EndOfStream;
    ProbeHelperReport(report);
    if (report->OutputFailed != 0) {
      return report->ReaderClosed != 0 ? CaptureEnd::ReaderClosed : CaptureEnd::OutputFailed;
    }
    if (now >= due) return CaptureEnd::NotStarted;
    const Clock::time_point step = now + std::chrono::milliseconds(100);
    std::this_thread::sleep_until(step < due ? step : due);
  }
}

// The figures now: the stream's, and the plug-in's status texts.
StatusSample TakeSample(const PluginApi& plugin, double elapsed, const StatusSample& last,
                        char* signal, char* misc) {
  auto report = std::make_unique<ProbeStreamReport>();
  ProbeHelperReport(report.get());
  plugin.GetSignalString(signal);
  plugin.GetMiscString(misc);
  StatusSample sample;
  sample.ElapsedSeconds = elapsed;
  sample.Bytes = report->Totals.Bytes;
  // Over the interval's real length: the last one is often shorter.
  const double interval = elapsed - last.ElapsedSeconds;
  sample.BitsPerSecond =
      interval > 0 ? static_cast<double>(sample.Bytes - last.Bytes) * 8.0 / interval : 0.0;
  ParseSignalLine(signal, &sample.Signal);
  ParseMiscLine(misc, &sample.Signal);
  return sample;
}

void SayHowItEnded(CaptureEnd end) {
  if (end == CaptureEnd::Stopped) ReportPrint("Stopped:   on request (Ctrl-C or a signal)\n");
  if (end == CaptureEnd::EndOfStream) ReportPrint("Ended:     the driver's stream ended\n");
  if (end == CaptureEnd::ReaderClosed) ReportPrint("Ended:     the reader closed the output\n");
  ReportFlush();
}

}  // namespace

CaptureEnd Capture(const PluginApi& plugin, const ProbeOptions& options,
                   StreamEndedFunction streamEnded, ReportFile* jsonLines, RunFacts* facts) {
  const Clock::time_point start = Clock::now();
  auto report = std::make_unique<ProbeStreamReport>();
  const double seconds = options.Seconds;
  StatusSample last;
  CaptureEnd end = CaptureEnd::NotStarted;
  {
    StatusPrinter printer;
    for (int tick = 1; end == CaptureEnd::NotStarted; ++tick) {
      const double target = seconds > 0 && seconds < tick ? seconds : tick;
      end = WaitUntil(start + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(target)),
                      streamEnded, report.get());
      if (end == CaptureEnd::NotStarted && seconds > 0 && target >= seconds) {
        end = CaptureEnd::TimeOver;
      }
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      // A stop between two seconds still shows the last part of the stream.
      if (end != CaptureEnd::NotStarted && end != CaptureEnd::TimeOver &&
          elapsed - last.ElapsedSeconds < 0.05) {
        break;
      }
      char signal[kStatusText] = "";
      char misc[kStatusText] = "";
      const StatusSample sample = TakeSample(plugin, elapsed, last, signal, misc);
      facts->Samples.push_back(sample);
      printer.Print(sample, signal, misc);
      if (jsonLines != nullptr) jsonLines->Write(JsonSample(sample) + "\n");
      last = sample;
    }
  }
  SayHowItEnded(end);
  return end;
}
