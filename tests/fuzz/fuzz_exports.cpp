// The 18 exports called in any order, with any arguments, over a driver that
// answers anything, reports any devices and calls back at any time; a model
// of the documented behaviour (export_model.h) checks every step.
//
// Input, read through FuzzedDataProvider: the driver (entry points present,
// answers, devices), the host's record, then up to kMaxSteps steps until the
// input ends. A step is an export from the export list with arguments drawn
// from the input (null or guarded buffers of the documented sizes, ids in
// and out of range, text, handles, DiSEqC values), a data callback, new
// driver answers, or the host changing its record. QUORVEL_FUZZ_TRACE set in
// the environment prints each step and the model's state after it.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "export_driver.h"
#include "export_model.h"
#include "fakes.h"
#include "plugin/description.h"
#include "plugin/exports.h"
#include "plugin/module_entry.h"
#include "plugin/reset.h"
#include "plugin/shared_state.h"

namespace {

const int kMaxSteps = 64;

// One member per parameter name of the export list; each export takes the
// ones its parameter list names.
struct ExportArguments {
  SourceContext* context = nullptr;
  char* description = nullptr;
  char* usage = nullptr;
  int32_t* zero = nullptr;
  int32_t* blockSize = nullptr;
  int32_t* flags = nullptr;
  char* text = nullptr;
  int32_t quiet = 0;
  intptr_t value = 0;
  intptr_t ignored = 0;
  char* out = nullptr;
  intptr_t first = 0;
  intptr_t second = 0;
  WindowHandle owner = nullptr;
  int32_t deviceId = 0;
};

#define QUORVEL_FUZZ_CALL(ordinal, name, parameters, arguments)           \
  int32_t Call##name(const ExportArguments& drawn) {                      \
    [[maybe_unused]] const ExportArguments& a = drawn;                    \
    [[maybe_unused]] SourceContext* context = a.context;                  \
    [[maybe_unused]] char *description = a.description, *usage = a.usage; \
    [[maybe_unused]] int32_t *zero = a.zero, *blockSize = a.blockSize;    \
    [[maybe_unused]] int32_t* flags = a.flags;                            \
    [[maybe_unused]] char *text = a.text, *out = a.out;                   \
    [[maybe_unused]] int32_t quiet = a.quiet, deviceId = a.deviceId;      \
    [[maybe_unused]] intptr_t value = a.value, ignored = a.ignored;       \
    [[maybe_unused]] intptr_t first = a.first, second = a.second;         \
    [[maybe_unused]] WindowHandle owner = a.owner;                        \
    return Quorvel_##name arguments;                                      \
  }
QUORVEL_EXPORTS(QUORVEL_FUZZ_CALL)
#undef QUORVEL_FUZZ_CALL

struct ExportStep {
  const char* Name;
  const char* Parameters;
  int32_t (*Call)(const ExportArguments& drawn);
  void (*Expect)(ModelState& state, const StepRecord& step);
};

#define QUORVEL_FUZZ_STEP(ordinal, name, parameters, arguments) \
  {"Quorvel_" #name, #parameters, Call##name, Expect##name},
const ExportStep kExportSteps[] = {QUORVEL_EXPORTS(QUORVEL_FUZZ_STEP)};
#undef QUORVEL_FUZZ_STEP
const int kExportCount = static_cast<int>(std::size(kExportSteps));

// The export's parameter list names this parameter.
bool Takes(const ExportStep& step, const char* parameter) {
  const size_t length = strlen(parameter);
  for (const char* at = strstr(step.Parameters, parameter); at != nullptr;
       at = strstr(at + 1, parameter)) {
    const char after = at[length];
    if ((after == ',' || after == ')') && at[-1] == ' ') return true;
  }
  return false;
}

struct HostSide {
  GuardedBuffer Record{sizeof(SourceContext)};
  GuardedBuffer Description{kDescriptionBufferSize};
  GuardedBuffer Usage{kUsageBufferSize};
  GuardedBuffer Out{kTextSize};
  GuardedBuffer Zero{sizeof(int32_t)};
  GuardedBuffer BlockSize{sizeof(int32_t)};
  GuardedBuffer Flags{sizeof(int32_t)};
  std::unique_ptr<char[]> Text;  // exactly as long as its text
  std::string TextBefore;
  std::vector<unsigned char> HostBytes;  // of the record, as the host set them
  ModelState Model;
  // The host's record is poisoned while the plug-in holds none (before a
  // Quorvel_Init has it, after Quorvel_DeInit, when the host may release it),
  // so that any access the plug-in makes then fails; a call that passes it
  // makes it live for that call.
  bool RecordReleased = false;

  SourceContext* RecordData() { return reinterpret_cast<SourceContext*>(Record.Data()); }
  void Release(bool released) {
    RecordReleased = released;
    if (released) ASAN_POISON_MEMORY_REGION(Record.Data(), Record.Size());
    if (!released) ASAN_UNPOISON_MEMORY_REGION(Record.Data(), Record.Size());
  }
};

intptr_t DrawIntptr(FuzzedDataProvider& input) {
  static const intptr_t kValues[] = {0, 1, -1, 0xE0, 0x12345678, INTPTR_MAX, INTPTR_MIN};
  if (input.ConsumeBool()) return input.ConsumeIntegral<intptr_t>();
  return input.PickValueInArray(kValues);
}

char* Pointer(bool null, GuardedBuffer& buffer) {
  if (null) return nullptr;
  buffer.Scribble();
  return buffer.Data();
}

void DrawText(FuzzedDataProvider& input, HostSide& host, ExportArguments& a, bool null) {
  host.TextBefore = input.ConsumeRandomLengthString(48);
  host.TextBefore.resize(strlen(host.TextBefore.c_str()));  // a C string ends at its first 0
  host.Text.reset(new char[host.TextBefore.size() + 1]);
  memcpy(host.Text.get(), host.TextBefore.c_str(), host.TextBefore.size() + 1);
  a.text = null ? nullptr : host.Text.get();
}

ExportArguments DrawArguments(FuzzedDataProvider& input, const ExportStep& step, HostSide& host) {
  ExportArguments a;
  const unsigned nulls = input.ConsumeIntegral<uint8_t>();
  if (Takes(step, "context") && (nulls & 1u) == 0) {
    host.Release(false);  // handed over again: the host's record is live
    a.context = host.RecordData();
  }
  if (Takes(step, "description")) a.description = Pointer((nulls & 2u) != 0, host.Description);
  if (Takes(step, "usage")) a.usage = Pointer((nulls & 4u) != 0, host.Usage);
  char* zero = Pointer((nulls & 8u) != 0, host.Zero);
  char* blockSize = Pointer((nulls & 16u) != 0, host.BlockSize);
  char* flags = Pointer((nulls & 32u) != 0, host.Flags);
  if (Takes(step, "zero")) a.zero = reinterpret_cast<int32_t*>(zero);
  if (Takes(step, "blockSize")) a.blockSize = reinterpret_cast<int32_t*>(blockSize);
  if (Takes(step, "flags")) a.flags = reinterpret_cast<int32_t*>(flags);
  if (Takes(step, "out")) a.out = Pointer((nulls & 64u) != 0, host.Out);
  if (Takes(step, "text")) DrawText(input, host, a, (nulls & 128u) != 0);
  if (Takes(step, "quiet")) a.quiet = input.ConsumeIntegralInRange<int32_t>(-1, 1);
  if (Takes(step, "value")) a.value = DrawIntptr(input);
  if (Takes(step, "ignored")) a.ignored = DrawIntptr(input);
  if (Takes(step, "first")) a.first = DrawIntptr(input);
  if (Takes(step, "second")) a.second = DrawIntptr(input);
  if (Takes(step, "owner")) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an opaque handle, any value
    a.owner = reinterpret_cast<WindowHandle>(DrawIntptr(input));
  }
  if (Takes(step, "deviceId")) a.deviceId = input.ConsumeIntegralInRange<int32_t>(-2, 40);
  return a;
}

// What the host sees of a step besides the result: counted from here.
struct Marks {
  size_t Calls = Fake().Calls.size();
  size_t Boxes = Fake().MessageBoxes.size();
  int LockEnters = Fake().LockEnters;
  int LockLeaves = Fake().LockLeaves;
};

StepRecord Collect(const char* name, int32_t result, const Marks& marks, HostSide& host) {
  StepRecord step = {};
  step.Name = name;
  step.Result = result;
  step.Events = Script().Events;
  step.Boxes = static_cast<int>(Fake().MessageBoxes.size() - marks.Boxes);
  step.LockEnters = Fake().LockEnters - marks.LockEnters;
  step.LockLeaves = Fake().LockLeaves - marks.LockLeaves;
  for (size_t i = marks.Calls; i < Fake().Calls.size(); ++i) {
    const std::string& call = Fake().Calls[i];
    if (call.rfind("Helper", 0) != 0) continue;
    const long ordinal = strtol(call.c_str() + 6, nullptr, 10);
    if (ordinal == 32) ++step.DeviceStarted;
    if (ordinal == 33) ++step.DeviceClosed;
    if (ordinal != 4 && ordinal != 14 && ordinal != 32 && ordinal != 33) ++step.Dialogs;
  }
  step.DialogAnswer = Fake().DialogResult;
  step.Silent = !host.RecordReleased && host.RecordData()->SilentMode != 0;
  step.ShowTuneDialogAfter = ShowTuneDialog;
  return step;
}

// The host's buffers after an export: guards intact, texts terminated, the
// host's own bytes of the record and the command line as they were.
void CheckHostBuffers(const ExportStep& step, const ExportArguments& a, HostSide& host) {
  GuardedBuffer* const all[] = {&host.Record, &host.Description, &host.Usage, &host.Out,
                                &host.Zero,   &host.BlockSize,   &host.Flags};
  for (GuardedBuffer* buffer : all)
    Require(buffer->GuardsIntact(), step.Name, "wrote past a buffer");
  if (!host.RecordReleased) {
    Require(HostOwnedBytes(*host.RecordData()) == host.HostBytes, step.Name,
            "wrote the host's part of the record");
  }
  if (a.description != nullptr) Require(host.Description.Terminated(), step.Name, "description");
  if (a.usage != nullptr) Require(host.Usage.Terminated(), step.Name, "usage not terminated");
  if (a.out != nullptr) Require(host.Out.Terminated(), step.Name, "status line not terminated");
  if (a.zero != nullptr) Require(*a.zero == 0, step.Name, "zero");
  if (a.blockSize != nullptr) Require(*a.blockSize == 8192, step.Name, "block size");
  if (a.text != nullptr) {
    Require(host.TextBefore == a.text, step.Name, "the command line was changed");
  }
}

void Trace(const char* name, const HostSide& host) {
  static const bool kTrace = getenv("QUORVEL_FUZZ_TRACE") != nullptr;
  if (kTrace) printf("%s -> %s\n", name, ModelStateName(host.Model).c_str());
}

void AfterStep(const char* name, HostSide& host) {
  Require(Script().Events.BlocksAltered == 0, name, "a block did not reach helper 34 unchanged");
  CheckBalance(host.Model, name, Script().DeviceOpen, Script().FilterLive);
  CheckDeviceTable(name);
  Trace(name, host);
}

void RunExport(FuzzedDataProvider& input, const ExportStep& step, HostSide& host) {
  const ExportArguments a = DrawArguments(input, step, host);
  Script().Events = DriverEvents();
  Script().ExpectedDiseqcFirst = a.first;
  Script().ExpectedDiseqcSecond = a.second;
  const Marks marks;
  const int32_t result = step.Call(a);
  StepRecord record = Collect(step.Name, result, marks, host);
  record.NullRecord = Takes(step, "context") && a.context == nullptr;
  record.NullText =
      (Takes(step, "text") && a.text == nullptr) || (Takes(step, "out") && a.out == nullptr);
  record.EmptyText = a.text != nullptr && a.text[0] == '\0';
  record.Quiet = a.quiet != 0;
  record.LineEmpty = a.out != nullptr && a.out[0] == '\0';
  step.Expect(host.Model, record);
  CheckHostBuffers(step, a, host);
  host.Release(!host.Model.HasRecord);
  AfterStep(step.Name, host);
}

void RunBlock(FuzzedDataProvider& input, HostSide& host) {
  DrawBlock(input);
  Script().Events = DriverEvents();
  const Marks marks;
  SendBlock();
  ExpectBlock(host.Model, Collect("data callback", 0, marks, host));
  AfterStep("data callback", host);
}

// The host's own fields of its record, which the plug-in reads.
void DrawRecord(FuzzedDataProvider& input, HostSide& host) {
  host.Release(false);
  SourceContext* record = host.RecordData();
  record->DeviceId = input.ConsumeIntegralInRange<int32_t>(-2, 40);
  record->SilentMode = input.ConsumeIntegralInRange<int32_t>(0, 2);
  record->Frequency = input.ConsumeIntegral<int32_t>();
  record->DiseqcInput = input.ConsumeIntegralInRange<int32_t>(-1, 7);
  record->StreamId = input.ConsumeIntegral<int32_t>();
  record->Bandwidth = input.ConsumeIntegralInRange<int32_t>(-1, 3);
  record->Modulation = input.ConsumeIntegral<int32_t>();
  host.Release(!host.Model.HasRecord);
}

void RunStep(FuzzedDataProvider& input, HostSide& host) {
  const int kind = input.ConsumeIntegralInRange<int>(0, kExportCount + 2);
  if (kind < kExportCount) {
    RunExport(input, kExportSteps[kind], host);
  } else if (kind == kExportCount) {
    RunBlock(input, host);
  } else if (kind == kExportCount + 1) {
    RedrawDriver(input);
  } else {
    DrawRecord(input, host);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  ResetPluginState();
  const bool bound = SetUpDriver(input);
  Require(ProcessAttach(nullptr) == bound, "load", "the driver bound against the entry points");
  HostSide host;
  host.Model.Bound = bound;
  memset(host.Record.Data(), 0x3C, sizeof(SourceContext));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the host's opaque handle
  SetHostWindow(host.RecordData(), reinterpret_cast<WindowHandle>(0x5150));
  host.HostBytes = HostOwnedBytes(*host.RecordData());
  DrawRecord(input, host);
  for (int i = 0; i < kMaxSteps && input.remaining_bytes() > 0; ++i) RunStep(input, host);
  host.Release(false);
  ProcessDetach(false);
  return 0;
}
