// The probe's host helper library, Quorvel_SourceHelper: the twelve
// functions the plug-in imports (by ordinal on Windows, by name from the
// shared object elsewhere) and the probe's own capture interface.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <mutex>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/helper.h"
#include "host/source_context.h"
#include "tools/probe/helper/atsc_channels.h"
#include "tools/probe/helper/capture_writer.h"
#include "tools/probe/helper/file_rotation.h"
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

// What the checker finds, as events at the time of the block that shows it,
// in the capture's timeline, and to the probe's observer at once.
class EventObserver : public StreamObserver {
 public:
  double Now = 0;
  CaptureTimeline Timeline;
  CaptureFindingObserver Relay = nullptr;
  void* RelayContext = nullptr;
  void Found(StreamFinding finding, int32_t pid, uint64_t count) override {
    Timeline.Add(StreamEvent(Now, finding, pid, count));
    if (Relay != nullptr) Relay(RelayContext, finding, count, Now);
  }
};

// The output of a capture: standard output, or a file of its own that it
// closes.
class OutputStream {
 public:
  OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream() { Close(); }

  // path: "-" for standard output, empty for none. False with errno set
  // when the file cannot be created.
  bool Open(const char* path) {
    if (path == nullptr || path[0] == '\0') return true;
    if (strcmp(path, "-") == 0) {
      File = stdout;
      ProbeStdoutForData();
    } else {
      errno = 0;
      File = fopen(path, "wb");
      if (File == nullptr) return false;
    }
    // The writer buffers whole packets itself and writes them in one go.
    setvbuf(File, nullptr, _IONBF, 0);
    return true;
  }
  FILE* Stream() const { return File; }
  // The system's error number when closing failed, else 0.
  int Close() {
    errno = 0;
    const int error = File != nullptr && File != stdout && fclose(File) != 0
                          ? (errno != 0 ? errno : EIO) : 0;
    File = nullptr;
    return error;
  }

 private:
  FILE* File = nullptr;
};

// One capture: everything a block touches, from the output to the clock.
// Built whole by ProbeHelperBeginCapture and swapped in under the lock.
struct Capture {
  OutputStream Output;
  std::unique_ptr<FileRotation> Files;    // a rotated output; null: one file or none
  std::unique_ptr<CaptureWriter> Writer;  // null: no output
  StreamChecker Checker;
  EventObserver Events;
  std::vector<CaptureEvent> Outbox;  // taken from the folder, not yet handed over
  ProbeStreamFigures Figures;
  ProbeOutputState OutputState;
  Clock::time_point Start = Clock::now();
  Clock::time_point LastBlockAt = Clock::now();  // valid once Figures.Blocks > 0
  CapturePacketObserver Observer = nullptr;
  void* ObserverContext = nullptr;
  double SeamSeconds = -1;  // the last seam
  double FirstBlockAfterSeam = -1;

  // The checker's packet observer: the probe's, told the block's time.
  static void Relay(void* self, const uint8_t* packet) {
    const Capture* capture = static_cast<const Capture*>(self);
    capture->Observer(capture->ObserverContext, packet, capture->Events.Now);
  }

  double SecondsNow() const {
    return std::chrono::duration<double>(Clock::now() - Start).count();
  }
  // The writer's state, as the probe asks for it.
  void NoteWriter() {
    OutputState.WrittenBytes = Writer->WrittenBytes();
    OutputState.UnwrittenBytes = Writer->UnwrittenBytes();
    OutputState.OutputFailed = Writer->Failed() ? 1 : 0;
    OutputState.OutputError = Writer->ErrorNumber();
    OutputState.ReaderClosed = Writer->ReaderGone() ? 1 : 0;
    if (Files != nullptr) NoteFiles();
  }
  // A rotation fails on its own too (closing a file, a JSON line).
  void NoteFiles() {
    OutputState.Rotating = 1;
    OutputState.FreeSpaceShort = Files->FreeSpaceShort() ? 1 : 0;
    OutputState.FilesStarted = Files->Started();
    OutputState.FilesDeleted = Files->DeletedCount();
    OutputState.FilesNotDeleted = Files->NotDeleted();
    OutputState.FilesListed = static_cast<uint32_t>(Files->Files().size());
    if (!Files->Failed()) return;
    OutputState.OutputFailed = 1;
    if (OutputState.OutputError == 0) OutputState.OutputError = Files->ErrorNumber();
  }
  // Closes the output; true when everything reached it.
  bool CloseOutput() {
    bool complete = OutputState.UnwrittenBytes == 0;
    if (Writer != nullptr) {
      complete = Writer->Finish() && complete;
      // The rotation stays for its list of files.
      if (Files != nullptr) complete = Files->Close() && complete;
      NoteWriter();
      Writer.reset();
    }
    const int error = Output.Close();
    if (error != 0) {
      complete = false;
      OutputState.OutputFailed = 1;
      if (OutputState.OutputError == 0) OutputState.OutputError = error;
    }
    return complete;
  }
};

// Guarded by CaptureMutex, since blocks arrive on the driver's thread (on
// any thread, at any time, for a faulty driver) while the probe reads the
// figures on its own. Everything a block touches is only ever reached
// under it, from the block's arrival to the probe's copy.
std::mutex CaptureMutex;
std::unique_ptr<Capture> Current;  // null before the first capture: nothing is counted
ProbeDeviceState Device;      // apart from any capture
int32_t LastOutputError = 0;  // of an output that could not be created

// How the last dialog ended: refused (no terminal, the input ended) or
// answered with these values.
void SetDialogOutcome(int32_t refusal, const std::string& typed) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  Device.DialogRefusal = refusal;
  snprintf(Device.TypedArguments, sizeof Device.TypedArguments, "%s", typed.c_str());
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

// The settings of a rotated output; false when the output is one file or
// none.
bool RotationOf(const ProbeCaptureSettings* settings, RotationSettings* rotation) {
  if (settings == nullptr || settings->OutputPath == nullptr) return false;
  const char* path = settings->OutputPath;
  if (path[0] == '\0' || strcmp(path, "-") == 0) return false;
  if (settings->MaxFileBytes == 0 && settings->MaxFileSeconds <= 0) return false;
  rotation->Path = path;
  rotation->MaxBytes = settings->MaxFileBytes;
  rotation->MaxSeconds = settings->MaxFileSeconds;
  rotation->MaxFiles = settings->MaxFiles;
  rotation->MinFreeBytes = settings->MinFreeBytes;
  rotation->Companions = settings->JsonLineFiles != 0;
  return true;
}

// The writer's choice of one programme, when the probe asks for one.
std::unique_ptr<ProgrammeFilter> MakeProgrammeFilter(const ProbeCaptureSettings* settings) {
  if (settings == nullptr) return nullptr;
  const bool named = settings->ServiceName != nullptr && settings->ServiceName[0] != '\0';
  if (settings->ProgramNumber < 0 && !named) return nullptr;
  return std::make_unique<ProgrammeFilter>(settings->ProgramNumber,
                                           named ? settings->ServiceName : "");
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
  Device.DeviceStarted = 1;
  Device.DssMode = dssMode;
  return 1;
}

HELPER_EXPORT int32_t TARVIO_CDECL HelperDeviceClosed(void) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  Device.DeviceClosed = 1;
  return 1;
}

HELPER_EXPORT int32_t TARVIO_CDECL HelperDeliverBlock(intptr_t first, intptr_t second) {
  // first: the block's address; second: its length in bytes.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the driver's interface carries it as an integer
  const uint8_t* data = reinterpret_cast<const uint8_t*>(first);
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Current == nullptr) return 0;
  Capture& capture = *Current;
  ProbeStreamFigures& figures = capture.Figures;
  if (figures.Stopped != 0) {
    // The driver's stop has returned: whatever comes now is only counted.
    ++figures.BlocksAfterStop;
    return 0;
  }
  if (data == nullptr || second <= 0) {
    ++figures.BadBlocks;
    return 0;
  }
  const size_t length = static_cast<size_t>(second);
  ++figures.Blocks;
  capture.LastBlockAt = Clock::now();
  const double now = std::chrono::duration<double>(capture.LastBlockAt - capture.Start).count();
  capture.Events.Timeline.Block(now);
  if (capture.SeamSeconds >= 0 && capture.FirstBlockAfterSeam < 0) {
    capture.FirstBlockAfterSeam = now;
  }
  if (capture.Files != nullptr) capture.Files->Block(now);
  if (capture.Writer != nullptr) {
    capture.Writer->Write(data, length);
    capture.NoteWriter();
  }
  capture.Events.Now = now;
  capture.Checker.Feed(data, length);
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

namespace {

// The capture's output and its writer: one file, standard output, a
// rotated sequence of files, or none. False with the error number in
// *error when it cannot be created.
bool OpenOutput(Capture* capture, const ProbeCaptureSettings* settings, int* error) {
  RotationSettings rotation;
  if (RotationOf(settings, &rotation)) {
    capture->Files = std::make_unique<FileRotation>(rotation, &capture->Events.Timeline);
    if (!capture->Files->Start(static_cast<int64_t>(time(nullptr)))) {
      *error = capture->Files->ErrorNumber();
      return false;
    }
    capture->Writer = std::make_unique<CaptureWriter>(capture->Files.get(), settings->WantedPids,
                                                      MakeProgrammeFilter(settings));
    capture->NoteWriter();
    return true;
  }
  const char* path = settings != nullptr ? settings->OutputPath : nullptr;
  if (!capture->Output.Open(path)) {
    *error = errno != 0 ? errno : EIO;
    return false;
  }
  FILE* file = capture->Output.Stream();
  if (file != nullptr) {
    capture->Writer = std::make_unique<CaptureWriter>(file, settings->WantedPids,
                                                      MakeProgrammeFilter(settings));
  }
  return true;
}

// A capture built whole for the settings; null when it cannot be made (the
// error number in *error when the output could not be created).
std::unique_ptr<Capture> NewCapture(const ProbeCaptureSettings* settings, int* error) {
  std::unique_ptr<Capture> capture;
  try {
    capture = std::make_unique<Capture>();
    if (!OpenOutput(capture.get(), settings, error)) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  capture->Checker.SetObserver(&capture->Events);
  if (settings != nullptr && settings->Observer != nullptr) {
    capture->Observer = settings->Observer;
    capture->ObserverContext = settings->ObserverContext;
    capture->Checker.SetPacketObserver(Capture::Relay, capture.get());
    capture->Events.Relay = settings->FindingObserver;
    capture->Events.RelayContext = settings->ObserverContext;
  }
  return capture;
}

}  // namespace

PROBE_HELPER_API int32_t ProbeHelperBeginCapture(const ProbeCaptureSettings* settings) {
  int error = 0;
  std::unique_ptr<Capture> fresh = NewCapture(settings, &error);
  std::lock_guard<std::mutex> lock(CaptureMutex);
  LastOutputError = error;
  if (fresh == nullptr) return 0;
  // The clock of the capture starts now, with its first block to come.
  fresh->Start = Clock::now();
  if (Current != nullptr) Current->CloseOutput();
  // The old capture goes when this returns: nothing reaches it any more.
  Current.swap(fresh);
  return 1;
}

PROBE_HELPER_API void ProbeHelperStream(ProbeStreamFigures* figures) {
  if (figures == nullptr) return;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Current == nullptr) {
    *figures = ProbeStreamFigures{};
    return;
  }
  const Capture& capture = *Current;
  *figures = capture.Figures;
  figures->Totals = capture.Checker.Totals();
  figures->PendingBytes = static_cast<uint32_t>(capture.Checker.PendingBytes());
}

PROBE_HELPER_API void ProbeHelperOutput(ProbeOutputState* state) {
  if (state == nullptr) return;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  *state = Current != nullptr ? Current->OutputState : ProbeOutputState{};
  if (state->OutputError == 0) state->OutputError = LastOutputError;
}

PROBE_HELPER_API void ProbeHelperTiming(ProbeDeliveryTiming* timing) {
  if (timing == nullptr) return;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  *timing = ProbeDeliveryTiming{};
  if (Current == nullptr) return;
  const Capture& capture = *Current;
  timing->Seconds = capture.SecondsNow();
  if (capture.Figures.Blocks > 0) {
    timing->LastBlockAgeSeconds =
        std::chrono::duration<double>(Clock::now() - capture.LastBlockAt).count();
  }
  const GapTracker& gaps = capture.Events.Timeline.Gaps();
  timing->SecondsSinceData = gaps.SinceData(timing->Seconds);
  timing->GapCount = gaps.Count();
  timing->LongestGap = gaps.Longest();
  timing->SeamSeconds = capture.SeamSeconds;
  timing->FirstBlockAfterSeam = capture.FirstBlockAfterSeam;
  timing->GapsKept = static_cast<uint32_t>(gaps.First().size());
  for (uint32_t i = 0; i < timing->GapsKept; ++i) timing->Gaps[i] = gaps.First()[i];
}

PROBE_HELPER_API void ProbeHelperDevice(ProbeDeviceState* state) {
  if (state == nullptr) return;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  *state = Device;
}

PROBE_HELPER_API void ProbeHelperStopped(void) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Current == nullptr) return;
  Capture& capture = *Current;
  if (capture.Figures.Stopped != 0) return;
  capture.Figures.Stopped = 1;
  capture.Events.Timeline.Finish(capture.SecondsNow());
}

PROBE_HELPER_API void ProbeHelperSeam(void) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Current == nullptr) return;
  Capture& capture = *Current;
  capture.Checker.Seam();
  if (capture.Writer != nullptr) capture.Writer->Seam();
  // No file of a rotated output spans the outage.
  if (capture.Files != nullptr) capture.Files->AskNextFile();
  capture.SeamSeconds = capture.SecondsNow();
  capture.FirstBlockAfterSeam = -1;
}

PROBE_HELPER_API void ProbeHelperAddEvent(const CaptureEvent* event) {
  if (event == nullptr) return;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Current != nullptr) Current->Events.Timeline.Add(*event);
}

PROBE_HELPER_API int32_t ProbeHelperTakeEvents(CaptureEvent* events, int32_t capacity,
                                               int32_t all) {
  if (events == nullptr || capacity <= 0) return 0;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Current == nullptr) return 0;
  Capture& capture = *Current;
  const std::vector<CaptureEvent> taken =
      capture.Events.Timeline.Take(capture.SecondsNow(), all != 0);
  std::vector<CaptureEvent>& outbox = capture.Outbox;
  outbox.insert(outbox.end(), taken.begin(), taken.end());
  const size_t room = static_cast<size_t>(capacity);
  const size_t count = outbox.size() < room ? outbox.size() : room;
  for (size_t i = 0; i < count; ++i) events[i] = outbox[i];
  outbox.erase(outbox.begin(), outbox.begin() + static_cast<ptrdiff_t>(count));
  return static_cast<int32_t>(count);
}

PROBE_HELPER_API int32_t ProbeHelperEndCapture(void) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  // The observer's owner may go away once this returns.
  if (Current == nullptr) return 1;
  Current->Checker.SetPacketObserver(nullptr, nullptr);
  Current->Events.Relay = nullptr;
  return Current->CloseOutput() ? 1 : 0;
}

PROBE_HELPER_API void ProbeHelperNextFile(void) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Current != nullptr && Current->Files != nullptr) Current->Files->AskNextFile();
}

PROBE_HELPER_API void ProbeHelperJsonLine(const char* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Current == nullptr || Current->Files == nullptr || Current->Writer == nullptr) return;
  Current->Files->WriteLine(text);
  Current->NoteFiles();
}

PROBE_HELPER_API int32_t ProbeHelperFile(int32_t index, ProbeOutputFile* file) {
  if (file == nullptr || index < 0) return 0;
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (Current == nullptr || Current->Files == nullptr) return 0;
  const std::deque<RotatedFile>& files = Current->Files->Files();
  if (static_cast<size_t>(index) >= files.size()) return 0;
  const RotatedFile& listed = files[static_cast<size_t>(index)];
  snprintf(file->Name, sizeof file->Name, "%s", listed.Name.c_str());
  file->Number = listed.Number;
  file->Bytes = listed.Bytes;
  file->FirstSeconds = listed.FirstSeconds;
  file->LastSeconds = listed.LastSeconds;
  file->Deleted = listed.Deleted ? 1 : 0;
  return 1;
}
