// The probe's host helper library, Quorvel_SourceHelper: the twelve
// functions the plug-in imports (by ordinal on Windows, by name from the
// shared object elsewhere) and the probe's own capture interface.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/helper.h"
#include "host/source_context.h"
#include "tools/probe/helper/atsc_channels.h"
#include "tools/probe/helper/capture_writer.h"
#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/helper/tune_prompt.h"
#include "tools/probe/os/probe_os.h"

#if !defined(_WIN32)
#define HELPER_EXPORT __attribute__((visibility("default")))
#else
#define HELPER_EXPORT
#endif

namespace {

using Clock = std::chrono::steady_clock;

// What the checker finds, as events at the time of the block that shows it.
class EventObserver : public StreamObserver {
 public:
  double Now = 0;
  EventFolder Folder;
  void Found(StreamFinding finding, int32_t pid, uint64_t count) override {
    Folder.Add(StreamEvent(Now, finding, pid, count));
  }
};

// The capture: guarded by CaptureMutex, since blocks arrive on the driver's
// thread (on any thread, at any time, for a faulty driver) while the probe
// reads the figures on its own. Everything a block touches is only ever
// reached under it, from the block's arrival to the probe's copy.
std::mutex CaptureMutex;
FILE* Output = nullptr;  // standard output, or a file of ours
CaptureWriter* Writer = nullptr;
StreamChecker* Checker = nullptr;
ProbeStreamReport Figures;
Clock::time_point CaptureStart = Clock::now();
Clock::time_point LastBlockAt = Clock::now();  // valid once Figures.Blocks > 0
GapTracker* Gaps = nullptr;
EventObserver* Events = nullptr;
std::vector<CaptureEvent> Outbox;  // taken from the folder, not yet handed over

double SecondsNowLocked() {
  return std::chrono::duration<double>(Clock::now() - CaptureStart).count();
}

void NoteGapLocked(const DataGap& gap) {
  if (Events == nullptr) return;
  CaptureEvent event;
  event.Seconds = gap.Start;
  event.Kind = EventKind::DataGap;
  event.Count = 1;
  event.Length = gap.Length;
  Events->Folder.Add(event);
}

// How the last dialog ended: refused (no terminal, the input ended) or
// answered with these values.
void SetDialogOutcome(int32_t refusal, const std::string& typed) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  Figures.DialogRefusal = refusal;
  snprintf(Figures.TypedArguments, sizeof Figures.TypedArguments, "%s", typed.c_str());
}

int32_t AskOnTerminal(PromptFamily family, intptr_t value) {
  // The probe passes its record as the dialog's host value.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the host's interface carries it as an integer
  SourceContext* record = reinterpret_cast<SourceContext*>(value);
  if (record == nullptr) return 0;
  if (!ProbeStdinIsTerminal()) {
    SetDialogOutcome(kDialogNoTerminal, "");
    return 0;
  }
  fflush(stdout);
  const int32_t answered = AskTuningParameters(family, record, stdin, stderr);
  if (answered == 0) {
    SetDialogOutcome(kDialogInputEnded, "");
  } else {
    SetDialogOutcome(0, TuningArgumentsText(family, *record));
  }
  return answered;
}

// The writer's state in the figures.
void NoteWriter() {
  Figures.UnwrittenBytes = Writer->UnwrittenBytes();
  Figures.OutputFailed = Writer->Failed() ? 1 : 0;
  Figures.OutputError = Writer->ErrorNumber();
  Figures.ReaderClosed = Writer->ReaderGone() ? 1 : 0;
}

// Closes the output; true when everything reached it.
bool CloseOutput() {
  bool complete = Figures.UnwrittenBytes == 0;
  if (Writer != nullptr) {
    complete = Writer->Finish() && complete;
    NoteWriter();
    delete Writer;
    Writer = nullptr;
  }
  errno = 0;
  if (Output != nullptr && Output != stdout && fclose(Output) != 0) {
    complete = false;
    Figures.OutputFailed = 1;
    if (Figures.OutputError == 0) Figures.OutputError = errno != 0 ? errno : EIO;
  }
  Output = nullptr;
  return complete;
}

// The writer's choice of one programme, when the probe asks for one; false
// when it could not be made.
bool MakeProgrammeFilter(const ProbeCaptureSettings* settings,
                         std::unique_ptr<ProgrammeFilter>* filter) {
  if (settings == nullptr) return true;
  const bool named = settings->ServiceName != nullptr && settings->ServiceName[0] != '\0';
  if (settings->ProgramNumber < 0 && !named) return true;
  filter->reset(new (std::nothrow)
                    ProgrammeFilter(settings->ProgramNumber, named ? settings->ServiceName : ""));
  return *filter != nullptr;
}

}  // namespace

extern "C" {

HELPER_EXPORT int32_t TARVIO_CDECL HelperPrepareArguments(char* text) {
  // Commas separate values as well as blanks do. The plug-in asks for this
  // for satellite arguments only.
  if (text == nullptr) return 0;
  for (char* at = text; *at != '\0'; ++at) {
    if (*at == ',') *at = ' ';
  }
  return 1;
}

HELPER_EXPORT int32_t TARVIO_CDECL HelperChannelToFrequency(int32_t channel) {
  return AtscCentreFrequency(channel);
}

HELPER_EXPORT int32_t TARVIO_CDECL HelperDeviceStarted(SourceContext*, int32_t dssMode) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  Figures.DeviceStarted = 1;
  Figures.DssMode = dssMode;
  return 1;
}

HELPER_EXPORT int32_t TARVIO_CDECL HelperDeviceClosed(void) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  Figures.DeviceClosed = 1;
  return 1;
}

HELPER_EXPORT int32_t TARVIO_CDECL HelperDeliverBlock(intptr_t first, intptr_t second) {
  // first: the block's address; second: its length in bytes.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the driver's interface carries it as an integer
  const uint8_t* data = reinterpret_cast<const uint8_t*>(first);
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Figures.Stopped != 0) {
    // The driver's stop has returned: whatever comes now is only counted.
    ++Figures.BlocksAfterStop;
    return 0;
  }
  if (data == nullptr || second <= 0) {
    ++Figures.BadBlocks;
    return 0;
  }
  const size_t length = static_cast<size_t>(second);
  ++Figures.Blocks;
  LastBlockAt = Clock::now();
  const double now = std::chrono::duration<double>(LastBlockAt - CaptureStart).count();
  DataGap gap;
  if (Gaps != nullptr && Gaps->Block(now, &gap)) NoteGapLocked(gap);
  if (Writer != nullptr) {
    Writer->Write(data, length);
    NoteWriter();
  }
  if (Events != nullptr) Events->Now = now;
  if (Checker != nullptr) Checker->Feed(data, length);
  return 1;
}

HELPER_EXPORT int32_t TARVIO_CDECL HelperTerrestrialDialog(intptr_t value) {
  return AskOnTerminal(PromptFamily::Terrestrial, value);
}
HELPER_EXPORT int32_t TARVIO_CDECL HelperSatelliteType3Dialog(intptr_t value) {
  return AskOnTerminal(PromptFamily::Satellite, value);
}
HELPER_EXPORT int32_t TARVIO_CDECL HelperAtscDialog(intptr_t value) {
  return AskOnTerminal(PromptFamily::Atsc, value);
}
HELPER_EXPORT int32_t TARVIO_CDECL HelperCableDialog(intptr_t value) {
  return AskOnTerminal(PromptFamily::Cable, value);
}
HELPER_EXPORT int32_t TARVIO_CDECL HelperSatelliteDialog(intptr_t value) {
  return AskOnTerminal(PromptFamily::Satellite, value);
}
HELPER_EXPORT int32_t TARVIO_CDECL HelperFrequencyDialog(intptr_t value) {
  return AskOnTerminal(PromptFamily::FrequencyOnly, value);
}
HELPER_EXPORT int32_t TARVIO_CDECL HelperCableType9Dialog(intptr_t value) {
  return AskOnTerminal(PromptFamily::Cable, value);
}

}  // extern "C"

PROBE_HELPER_API int32_t ProbeHelperBeginCapture(const ProbeCaptureSettings* settings) {
  const char* path = settings != nullptr ? settings->OutputPath : nullptr;
  const PacketObserver watcher = settings != nullptr ? settings->Observer : nullptr;
  void* watcherContext = settings != nullptr ? settings->ObserverContext : nullptr;
  FILE* file = nullptr;
  if (path != nullptr && strcmp(path, "-") == 0) {
    file = stdout;
    ProbeStdoutForData();
  } else if (path != nullptr && path[0] != '\0') {
    errno = 0;
    file = fopen(path, "wb");
    if (file == nullptr) {
      const int error = errno != 0 ? errno : EIO;
      std::lock_guard<std::mutex> lock(CaptureMutex);
      Figures.OutputError = error;
      return 0;
    }
  }
  // The writer buffers whole packets itself and writes them in one go.
  if (file != nullptr) setvbuf(file, nullptr, _IONBF, 0);
  std::unique_ptr<ProgrammeFilter> programme;
  const bool chosen = file == nullptr || MakeProgrammeFilter(settings, &programme);
  CaptureWriter* writer =
      file != nullptr && chosen
          ? new (std::nothrow) CaptureWriter(file, settings->WantedPids, std::move(programme))
          : nullptr;
  StreamChecker* checker = new (std::nothrow) StreamChecker();
  GapTracker* gaps = new (std::nothrow) GapTracker();
  EventObserver* events = new (std::nothrow) EventObserver();
  if (checker == nullptr || gaps == nullptr || events == nullptr ||
      (file != nullptr && writer == nullptr)) {
    delete writer;
    delete checker;
    delete gaps;
    delete events;
    if (file != nullptr && file != stdout) fclose(file);
    return 0;
  }
  checker->SetObserver(events);
  checker->SetPacketObserver(watcher, watcherContext);
  std::lock_guard<std::mutex> lock(CaptureMutex);
  CloseOutput();
  delete Checker;
  delete Gaps;
  delete Events;
  Output = file;
  Writer = writer;
  Checker = checker;
  Gaps = gaps;
  Events = events;
  Outbox.clear();
  CaptureStart = Clock::now();
  const ProbeStreamReport device = Figures;
  Figures = ProbeStreamReport{};
  Figures.DeviceStarted = device.DeviceStarted;
  Figures.DssMode = device.DssMode;
  Figures.DeviceClosed = device.DeviceClosed;
  return 1;
}

PROBE_HELPER_API void ProbeHelperReport(ProbeStreamReport* report) {
  if (report == nullptr) return;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  *report = Figures;
  report->Seconds = SecondsNowLocked();
  if (Figures.Blocks > 0) {
    report->LastBlockAgeSeconds =
        std::chrono::duration<double>(Clock::now() - LastBlockAt).count();
  }
  if (Checker != nullptr) {
    report->Totals = Checker->Totals();
    report->PendingBytes = static_cast<uint32_t>(Checker->PendingBytes());
  }
  if (Gaps != nullptr) {
    report->SecondsSinceData = Gaps->SinceData(report->Seconds);
    report->GapCount = Gaps->Count();
    report->LongestGap = Gaps->Longest();
    report->GapsKept = static_cast<uint32_t>(Gaps->First().size());
    for (uint32_t i = 0; i < report->GapsKept; ++i) report->Gaps[i] = Gaps->First()[i];
  }
}

PROBE_HELPER_API void ProbeHelperStopped(void) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Figures.Stopped != 0) return;
  Figures.Stopped = 1;
  DataGap gap;
  if (Gaps != nullptr && Gaps->Finish(SecondsNowLocked(), &gap)) NoteGapLocked(gap);
}

PROBE_HELPER_API int32_t ProbeHelperTakeEvents(CaptureEvent* events, int32_t capacity,
                                               int32_t all) {
  if (events == nullptr || capacity <= 0) return 0;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Events != nullptr) {
    const std::vector<CaptureEvent> taken = Events->Folder.Take(SecondsNowLocked(), all != 0);
    Outbox.insert(Outbox.end(), taken.begin(), taken.end());
  }
  const size_t room = static_cast<size_t>(capacity);
  const size_t count = Outbox.size() < room ? Outbox.size() : room;
  for (size_t i = 0; i < count; ++i) events[i] = Outbox[i];
  Outbox.erase(Outbox.begin(), Outbox.begin() + static_cast<ptrdiff_t>(count));
  return static_cast<int32_t>(count);
}

PROBE_HELPER_API int32_t ProbeHelperEndCapture(void) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  // The observer's owner may go away once this returns.
  if (Checker != nullptr) Checker->SetPacketObserver(nullptr, nullptr);
  return CloseOutput() ? 1 : 0;
}
