#include "tools/probe/run/probe_capture.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/helper/wall_clock.h"
#include "tools/probe/os/probe_os.h"
#include "tools/probe/report/probe_json.h"
#include "tools/probe/report/probe_report.h"
#include "tools/probe/report/programme_report.h"
#include "tools/probe/report/status_line.h"
#include "tools/probe/report/alarm_report.h"
#include "tools/probe/run/live_watch.h"
#include "tools/probe/run/probe_console.h"
#include "tools/probe/run/recovery.h"

namespace {

using Clock = std::chrono::steady_clock;  // for the wait for the lock only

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

  // A line of the event log: above the status line, which is drawn again.
  void PrintEvent(const std::string& event) {
    if (!Terminal || LastLength == 0) {
      ReportPrint("%s\n", event.c_str());
      ReportFlush();
      return;
    }
    std::string line = event;
    if (line.size() < LastLength) line.append(LastLength - line.size(), ' ');
    ReportPrint("\r%s\n%s", line.c_str(), LastLine.c_str());
    ReportFlush();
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
    LastLine = line.substr(0, length);
    ReportPrint("\r%s", line.c_str());
    ReportFlush();
  }

 private:
  bool Terminal;
  size_t LastLength = 0;
  std::string LastLine;
};

// The event log: each event a line on the report as it comes, an object
// in the JSON lines, and the first ones kept for the summary.
class EventLog {
 public:
  EventLog(StatusPrinter* printer, const CaptureWatchers& watchers, CaptureFacts* facts)
      : Printer(printer), JsonLines(watchers.JsonLines), Measures(watchers.Measures),
        Facts(facts) {}

  void Show(const CaptureEvent& event) {
    Printer->PrintEvent(FormatEventLine(event, Facts->StartedMs));
    if (JsonLines != nullptr) JsonLines->Write(JsonEvent(event, Facts->StartedMs) + "\n");
    Facts->Events.Add(event);
  }
  // An alarm raised or cleared: a line, an object in the JSON lines, and
  // the run's record.
  void ShowAlarm(const AlarmChange& change) {
    Printer->PrintEvent(FormatAlarmLine(change, Facts->StartedMs));
    if (JsonLines != nullptr) JsonLines->Write(JsonAlarm(change, Facts->StartedMs) + "\n");
    Facts->Alarms.Note(change);
  }
  // The helper's events of the seconds that are over (with all, every
  // one), and the TR 101 290 findings meanwhile, shown in order of time.
  // now: the capture's clock, for the monitor's packets that have waited
  // too long for a PCR.
  void TakeFromHelper(bool all, double now = 0) {
    std::vector<CaptureEvent> taken;
    CaptureEvent events[32];
    for (;;) {
      const int32_t count = ProbeHelperTakeEvents(events, 32, all ? 1 : 0);
      taken.insert(taken.end(), events, events + count);
      if (count < 32) break;
    }
    if (Measures != nullptr) {
      const std::vector<CaptureEvent> findings = Measures->TakeEvents(now);
      taken.insert(taken.end(), findings.begin(), findings.end());
    }
    std::stable_sort(taken.begin(), taken.end(), [](const CaptureEvent& a, const CaptureEvent& b) {
      return a.Seconds < b.Seconds;
    });
    for (const CaptureEvent& event : taken) Show(event);
  }

 private:
  StatusPrinter* Printer;
  WholeFile* JsonLines;
  Tr101290Capture* Measures;
  CaptureFacts* Facts;
};

void ReadHelper(HelperNow* now) {
  ProbeHelperTiming(&now->Timing);
  ProbeHelperStream(&now->Stream);
  ProbeHelperOutput(&now->Output);
}

// Waits until the capture's clock (the helper's) reaches due seconds,
// checking every 100 ms whether the capture must end and showing the
// events meanwhile. Nothing when the poll is due (now: the figures at that
// moment), else why the capture ends (now: the figures then).
std::optional<CaptureEnd> WaitUntil(double due, StreamEndedFunction streamEnded,
                                    const CaptureWatchers& watchers, const ProbeOptions& options,
                                    EventLog* log, HelperNow* now) {
  const double receiveTimeout = options.ReceiveTimeout;
  TableWatch* tables = watchers.Tables;
  for (;;) {
    log->TakeFromHelper(false, now->Timing.Seconds);
    ReadHelper(now);
    if (ProbeStopRequested()) return CaptureEnd::Stopped;
    if (streamEnded != nullptr && streamEnded() == 1) return CaptureEnd::EndOfStream;
    if (tables != nullptr && tables->Missing(options.ProgramNumber, options.ServiceName)) {
      return CaptureEnd::ProgrammeMissing;
    }
    if (now->Output.OutputFailed != 0) {
      return now->Output.ReaderClosed != 0 ? CaptureEnd::ReaderClosed : CaptureEnd::OutputFailed;
    }
    if (receiveTimeout > 0 && now->Timing.SecondsSinceData >= receiveTimeout) {
      return CaptureEnd::NoData;
    }
    if (watchers.Retunes != nullptr) {
      const RecoveryStep step = watchers.Retunes->Check(now->Timing);
      if (step.End) return step.End;
      if (step.Retuned) continue;  // the figures are those of before it
    }
    const double left = due - now->Timing.Seconds;
    if (left <= 0) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::duration<double>(left < 0.1 ? left : 0.1));
  }
}

// The time of a sample on the capture's clock, from the figures it is
// taken from: when they were copied, or for a stream that has ended, when
// its data stopped (the end is noticed up to 100 ms later, and the last
// interval ends with its last block).
double SampleSeconds(const HelperNow& now, std::optional<CaptureEnd> end) {
  if (end == CaptureEnd::EndOfStream && now.Timing.LastBlockAgeSeconds > 0) {
    return now.Timing.Seconds - now.Timing.LastBlockAgeSeconds;
  }
  return now.Timing.Seconds;
}

// The figures of one moment (the helper's, copied at once), and the
// plug-in's status texts read right after.
StatusSample TakeSample(const PluginApi& plugin, const HelperNow& now,
                        std::optional<CaptureEnd> end, const StatusSample& last, char* signal,
                        char* misc) {
  plugin.GetSignalString(signal);
  plugin.GetMiscString(misc);
  StatusSample sample;
  sample.ElapsedSeconds = SampleSeconds(now, end);
  sample.Bytes = now.Stream.Totals.Bytes;
  // Over the interval's real length: the last one is often shorter.
  const double interval = sample.ElapsedSeconds - last.ElapsedSeconds;
  sample.BitsPerSecond =
      interval > 0 ? static_cast<double>(sample.Bytes - last.Bytes) * 8.0 / interval : 0.0;
  ParseSignalLine(signal, &sample.Signal);
  ParseMiscLine(misc, &sample.Signal);
  return sample;
}

// A loss or a return of the lock in the sample, as an event: handed to the
// helper, whose log puts it in its place in time (after a data gap that
// began before it, which the helper can tell only half a second later).
void TrackLock(const StatusSample& sample, CaptureFacts* facts) {
  const LockChange change = facts->Lock.Sample(sample.ElapsedSeconds, sample.Signal.Lock);
  if (change == LockChange::None) return;
  CaptureEvent event;
  event.Seconds = sample.ElapsedSeconds;
  event.Kind = change == LockChange::Lost ? EventKind::LockLost : EventKind::LockRegained;
  event.Count = 1;
  ProbeHelperAddEvent(&event);
}

// One status line: on the report, in the JSON lines and in the facts; and
// the lock's change, if any.
void ShowSample(const StatusSample& sample, const char* signal, const char* misc,
                StatusPrinter* printer, WholeFile* jsonLines, CaptureFacts* facts) {
  facts->Samples.Add(sample);
  printer->Print(sample, signal, misc);
  if (jsonLines != nullptr) jsonLines->Write(JsonSample(sample, facts->StartedMs) + "\n");
  TrackLock(sample, facts);
}

void SayHowItEnded(CaptureEnd end, double receiveTimeout) {
  if (end == CaptureEnd::NoData) ReportPrint("Ended:     no data for %g s\n", receiveTimeout);
  if (end == CaptureEnd::Stopped) ReportPrint("Stopped:   on request (Ctrl-C or a signal)\n");
  if (end == CaptureEnd::EndOfStream) ReportPrint("Ended:     the driver's stream ended\n");
  if (end == CaptureEnd::GaveUp) ReportPrint("Ended:     gave up re-tuning\n");
  if (end == CaptureEnd::ReaderClosed) ReportPrint("Ended:     the reader closed the output\n");
  if (end == CaptureEnd::ProgrammeMissing) {
    ReportPrint("Ended:     the programme asked for is not in the stream\n");
  }
  ReportFlush();
}

}  // namespace

LockState LockNow(const PluginApi& plugin) {
  char signal[kStatusText] = "";
  plugin.GetSignalString(signal);
  SignalFigures figures;
  ParseSignalLine(signal, &figures);
  return figures.Lock;
}

void TableWatch::Feed(void* watch, const uint8_t* packet) {
  TableWatch* self = static_cast<TableWatch*>(watch);
  std::lock_guard<std::mutex> lock(self->Lock);
  self->Tables->Feed(packet);
}

bool TableWatch::Missing(int32_t number, const std::string& serviceName) {
  std::lock_guard<std::mutex> lock(Lock);
  if (!Tables->HavePat()) return false;
  if (number < 0 && Tables->SdtVersionNumber() < 0) return false;
  return ChosenProgramme(*Tables, number, serviceName) < 0;
}

CaptureEnd Capture(const PluginApi& plugin, const ProbeOptions& options,
                   StreamEndedFunction streamEnded, const CaptureWatchers& watchers,
                   CaptureFacts* facts) {
  WholeFile* jsonLines = watchers.JsonLines;
  auto now = std::make_unique<HelperNow>();
  const double seconds = options.Seconds;
  StatusSample last;
  CaptureEnd how = CaptureEnd::TimeOver;
  facts->Lock.Start(LockNow(plugin));
  {
    StatusPrinter printer;
    EventLog log(&printer, watchers, facts);
    // The polls keep to whole seconds of the capture's clock.
    for (int tick = 1;; ++tick) {
      const double due = seconds > 0 && seconds < tick ? seconds : tick;
      std::optional<CaptureEnd> end =
          WaitUntil(due, streamEnded, watchers, options, &log, now.get());
      if (!end && seconds > 0 && due >= seconds) end = CaptureEnd::TimeOver;
      // An end between two seconds still shows the last part of the stream.
      if (!end || *end == CaptureEnd::TimeOver ||
          SampleSeconds(*now, end) - last.ElapsedSeconds >= 0.05) {
        char signal[kStatusText] = "";
        char misc[kStatusText] = "";
        const StatusSample sample = TakeSample(plugin, *now, end, last, signal, misc);
        ShowSample(sample, signal, misc, &printer, jsonLines, facts);
        if (watchers.Retunes != nullptr) {
          watchers.Retunes->Sample(sample.ElapsedSeconds, sample.Signal.Lock);
        }
        // The alarms judge whole intervals: not the piece before an end.
        if (watchers.Live != nullptr && !end) {
          for (const AlarmChange& change : watchers.Live->Interval(sample, last)) {
            log.ShowAlarm(change);
          }
        }
        last = sample;
      }
      if (watchers.Live != nullptr) watchers.Live->Publish(*now, *facts);
      if (end) {
        how = *end;
        break;
      }
    }
  }
  SayHowItEnded(how, options.ReceiveTimeout);
  return how;
}

void FinishEventLog(const CaptureWatchers& watchers, CaptureFacts* facts) {
  StatusPrinter printer;
  EventLog log(&printer, watchers, facts);
  log.TakeFromHelper(true);
}

LockWait WaitForLock(const PluginApi& plugin, double timeout, double* waited,
                     LockWaitLines lines) {
  const Clock::time_point start = Clock::now();
  const bool say = lines == LockWaitLines::Shown;
  double shown = 0;
  for (;;) {
    char signal[kStatusText] = "";
    plugin.GetSignalString(signal);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    SignalFigures figures;
    ParseSignalLine(signal, &figures);
    *waited = elapsed;
    if (figures.Lock == LockState::Locked) {
      if (say) ReportPrint("Locked:    after %.1f s\n", elapsed);
      ReportFlush();
      return LockWait::Locked;
    }
    if (ProbeStopRequested()) {
      if (say) {
        ReportPrint("Stopped:   on request (Ctrl-C or a signal), while waiting for the lock\n");
      }
      ReportFlush();
      return LockWait::Stopped;
    }
    if (elapsed >= timeout) return LockWait::TimedOut;
    if (say && elapsed >= shown + 1) {
      // Once a second meanwhile, what the tuner says.
      shown += 1;
      char misc[kStatusText] = "";
      plugin.GetMiscString(misc);
      ParseMiscLine(misc, &figures);
      const std::string said = DescribeSignal(figures);
      ReportPrint("Waiting:   %.1f s for the lock: %s\n", elapsed,
                  said.empty() ? signal : said.c_str());
      ReportFlush();
    }
    const Clock::time_point next = Clock::now() + std::chrono::milliseconds(100);
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    std::this_thread::sleep_until(next < end ? next : end);
  }
}
