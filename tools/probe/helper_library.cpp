// The probe's host helper library, Quorvel_SourceHelper: the twelve
// functions the plug-in imports (by ordinal on Windows, by name from the
// shared object elsewhere) and the probe's own capture interface.
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <new>

#include "host/helper.h"
#include "host/source_context.h"
#include "tools/probe/atsc_channels.h"
#include "tools/probe/capture_writer.h"
#include "tools/probe/probe_helper.h"
#include "tools/probe/probe_os.h"
#include "tools/probe/tune_prompt.h"

#if !defined(_WIN32)
#define HELPER_EXPORT __attribute__((visibility("default")))
#else
#define HELPER_EXPORT
#endif

namespace {

// The capture: guarded by CaptureMutex, since blocks arrive on the driver's
// thread while the probe reads the figures on its own.
std::mutex CaptureMutex;
FILE* Output = nullptr;  // standard output, or a file of ours
CaptureWriter* Writer = nullptr;
StreamChecker* Checker = nullptr;
ProbeStreamReport Figures;

void SetDialogRefusal(int32_t refusal) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  Figures.DialogRefusal = refusal;
}

int32_t AskOnTerminal(PromptFamily family, intptr_t value) {
  // The probe passes its record as the dialog's host value.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the host's interface carries it as an integer
  SourceContext* record = reinterpret_cast<SourceContext*>(value);
  if (record == nullptr) return 0;
  if (!ProbeStdinIsTerminal()) {
    SetDialogRefusal(kDialogNoTerminal);
    return 0;
  }
  fflush(stdout);
  const int32_t answered = AskTuningParameters(family, record, stdin, stderr);
  SetDialogRefusal(answered != 0 ? 0 : kDialogInputEnded);
  return answered;
}

// Closes the output; true when everything reached it.
bool CloseOutput() {
  bool complete = Figures.UnwrittenBytes == 0;
  if (Writer != nullptr) {
    complete = Writer->Finish() && complete;
    Figures.UnwrittenBytes = Writer->UnwrittenBytes();
    Figures.OutputFailed = Writer->Failed() ? 1 : 0;
    delete Writer;
    Writer = nullptr;
  }
  if (Output != nullptr && Output != stdout && fclose(Output) != 0) complete = false;
  Output = nullptr;
  return complete;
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
  if (data == nullptr || second <= 0) {
    ++Figures.BadBlocks;
    return 0;
  }
  const size_t length = static_cast<size_t>(second);
  ++Figures.Blocks;
  if (Writer != nullptr) {
    Writer->Write(data, length);
    Figures.UnwrittenBytes = Writer->UnwrittenBytes();
    Figures.OutputFailed = Writer->Failed() ? 1 : 0;
  }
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
  FILE* file = nullptr;
  if (path != nullptr && strcmp(path, "-") == 0) {
    file = stdout;
    ProbeStdoutForData();
  } else if (path != nullptr && path[0] != '\0') {
    file = fopen(path, "wb");
    if (file == nullptr) return 0;
  }
  // The writer buffers whole packets itself and writes them in one go.
  if (file != nullptr) setvbuf(file, nullptr, _IONBF, 0);
  CaptureWriter* writer =
      file != nullptr ? new (std::nothrow) CaptureWriter(file, settings->WantedPids) : nullptr;
  StreamChecker* checker = new (std::nothrow) StreamChecker();
  if (checker == nullptr || (file != nullptr && writer == nullptr)) {
    delete writer;
    delete checker;
    if (file != nullptr && file != stdout) fclose(file);
    return 0;
  }
  std::lock_guard<std::mutex> lock(CaptureMutex);
  CloseOutput();
  delete Checker;
  Output = file;
  Writer = writer;
  Checker = checker;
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
  if (Checker != nullptr) {
    report->Totals = Checker->Totals();
    report->PendingBytes = static_cast<uint32_t>(Checker->PendingBytes());
  }
}

PROBE_HELPER_API int32_t ProbeHelperEndCapture(void) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  return CloseOutput() ? 1 : 0;
}
