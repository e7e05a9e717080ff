/*
 * Plays a driver whose entry points, answers and reported devices are drawn from fuzz input.
 * SetUpDriver clears the fakes and the script, fills the present entry points with counting stubs,
 * and lets InstallBehaviour replace many of them with ones that keep state. That state, an open
 * device and a live filter, sits in Script() beside the Events that record what the plug-in asked
 * for. RedrawDriver varies the script without touching that state, and CheckDeviceTable compares
 * the plug-in's device list with what was reported.
 */
#include "export_driver.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <math.h>
#include <string.h>

#include <memory>

#include "capture/stream_data.h"
#include "fakes.h"
#include "plugin/shared_state.h"

DriverScript& Script() {
  static DriverScript script;
  return script;
}

namespace {

// Built from the same entry point list that SetUpDriver walks with a running index, so the two
// stay in step when the list changes.
const bool kMandatory[] = {
#define QUORVEL_FUZZ_MANDATORY(name, mandatory, params, args) mandatory != 0,
    TARVIO_ENTRY_POINTS(QUORVEL_FUZZ_MANDATORY)
#undef QUORVEL_FUZZ_MANDATORY
};

int32_t Answer(EntryPointIndex index) {
  ++Script().Events.Calls[index];
  return Script().Answers[index];
}

// Draws either any 32-bit value or one of a few edge values, so that 0 or INT32_MIN comes up far
// more often than a full-range draw would give.
int32_t DrawAnswer(FuzzedDataProvider& input) {
  static const int32_t kAnswers[] = {0, 1, -1, 2, INT32_MAX, INT32_MIN, 8192, 0x7E};
  if (input.ConsumeBool()) return input.ConsumeIntegral<int32_t>();
  return input.PickValueInArray(kAnswers);
}

// Names reach the plug-in in a buffer of the field's size, filled to the
// given length: terminated when shorter than the field, not terminated
// when as long.
void Report(DeviceReportWithTypeCallback withType, DeviceReportCallback plain) {
  for (const ReportedDevice& device : Script().Devices) {
    // A separate heap block of exactly the field's size, freed after each device, lets a memory
    // checker notice a read past the field or a pointer kept after the callback.
    std::unique_ptr<char[]> name(new char[kDeviceNameSize]);
    memset(name.get(), 'n', kDeviceNameSize);
    // A length of 259 puts the terminator in the last byte; 260 leaves the field without one.
    if (device.NameLength < kDeviceNameSize) name[device.NameLength] = '\0';
    const char* passed = device.NullName ? nullptr : name.get();
    if (withType != nullptr) withType(device.Id, passed, device.TunerType);
    if (plain != nullptr) plain(device.Id, passed);
  }
}

int32_t Check(EntryPointIndex index) {
  int32_t answer = Answer(index);
  Script().Events.CheckAnswer = answer;
  return answer;
}

int32_t Open(EntryPointIndex index) {
  DriverScript& script = Script();
  int32_t answer = Answer(index);
  script.Events.OpenAnswer = answer;
  // Zero refuses the start and leaves DeviceOpen as it was; any other answer, negative ones
  // included, opens the device.
  if (answer == 0) return 0;
  Require(!script.DeviceOpen, "driver", "a device started over an open one");
  script.DeviceOpen = true;
  ++script.Events.DeviceOpens;
  return answer;
}

int32_t Register(StreamDataCallbackType callback, int32_t* handle) {
  DriverScript& script = Script();
  int32_t answer = Answer(EpSetFilter);
  script.Events.SetFilterAnswer = answer;
  // Kept even when the registration is refused, so SendBlock uses whichever callback was passed
  // last.
  script.Callback = callback;
  if (answer == 0) {
    // A refusing driver may still write a handle. Taking a number from NextHandle keeps it apart
    // from the one the next live filter gets.
    if (script.HandleOnRefusal) *handle = static_cast<int32_t>(script.NextHandle++);
    return 0;
  }
  Require(!script.FilterLive, "driver", "a second filter registered beside the live one");
  script.FilterLive = true;
  script.LiveHandle = static_cast<int32_t>(script.NextHandle++);
  *handle = script.LiveHandle;
  ++script.Events.Registrations;
  return answer;
}

int32_t Remove(int32_t handle) {
  DriverScript& script = Script();
  // Sent before the filter is marked as gone, as a block that arrives while the removal is under
  // way.
  if (script.BlockInDelFilter) SendBlock();
  int32_t answer = Answer(EpDelFilter);
  script.Events.DelFilterAnswer = answer;
  // The live filter goes whatever the answer is. If its handle is 5, the first removal of 5 counts
  // in FilterRemovals and a second one in StaleRemovals.
  if (script.FilterLive && handle == script.LiveHandle) {
    script.FilterLive = false;
    ++script.Events.FilterRemovals;
  } else {
    ++script.Events.StaleRemovals;
  }
  return answer;
}

int32_t Channel(EntryPointIndex index) {
  int32_t answer = Answer(index);
  ++Script().Events.ChannelCalls;
  Script().Events.ChannelAnswer = answer;
  return answer;
}

// Fills the record before answering, even if the answer reports failure. The size must not exceed
// the record the caller passes, or the fill runs past its end.
int32_t FillRecord(EntryPointIndex index, void* record, size_t size) {
  memset(record, Script().RecordByte, size);
  return Answer(index);
}

// Replaces only entry points that are already present, so it has to run after SetUpDriver has
// decided which ones exist; an absent one stays absent.
void InstallBehaviour() {
  FakeDriver& d = Fake().Driver;
  // clang-format off
  if (d.CheckForDVB) d.CheckForDVB = [] { return Check(EpCheckForDVB); };
  if (d.CheckForDVBEx) d.CheckForDVBEx = [](DeviceReportCallback report) { Report(nullptr, report); return Check(EpCheckForDVBEx); };
  if (d.CheckForDVBExEx) d.CheckForDVBExEx = [](DeviceReportWithTypeCallback report) { Report(report, nullptr); return Check(EpCheckForDVBExEx); };
  if (d.StartDVB) d.StartDVB = [] { return Open(EpStartDVB); };
  if (d.StartDVBEx) d.StartDVBEx = [](int32_t) { return Open(EpStartDVBEx); };
  // The block goes out while the device still counts as open; afterwards the device is closed
  // whatever the answer.
  if (d.StopDVB) d.StopDVB = [] {
    if (Script().BlockInStopDVB) SendBlock();
    Script().DeviceOpen = false;
    return Script().Events.StopAnswer = Answer(EpStopDVB);
  };
  if (d.SetFilter) d.SetFilter = [](int32_t, StreamDataCallbackType callback, int32_t, int32_t, int32_t* handle) { return Register(callback, handle); };
  if (d.DelFilter) d.DelFilter = [](int32_t handle) { return Remove(handle); };
  if (d.GetTunerType) d.GetTunerType = [](int32_t* type) { *type = Script().TunerType; return Answer(EpGetTunerType); };
  if (d.SendDiseqCmd) d.SendDiseqCmd = [](intptr_t first, intptr_t second) {
    DriverEvents& events = Script().Events;
    // Once a mismatch is seen the flag stays false, so a later correct call cannot hide it.
    events.DiseqcArgumentsKept = events.DiseqcArgumentsKept && first == Script().ExpectedDiseqcFirst && second == Script().ExpectedDiseqcSecond;
    return events.SendDiseqCmdAnswer = Answer(EpSendDiseqCmd);
  };
  if (d.Statistic) d.Statistic = [](void* record) { return FillRecord(EpStatistic, record, 16); };
  if (d.SignalInfo) d.SignalInfo = [](void* record) { return FillRecord(EpSignalInfo, record, 140); };
  if (d.SignalInfo2) d.SignalInfo2 = [](void* record) { return FillRecord(EpSignalInfo2, record, 140); };
  // The quality borrows the answer drawn for GetCaps as one more fuzzed number; GetCaps itself is
  // not counted as called.
  if (d.GetSignal) d.GetSignal = [](int32_t* strength, int32_t* quality) { *strength = Script().TunerType; *quality = Script().Answers[EpGetCaps]; return Answer(EpGetSignal); };
  if (d.GetSignalStrength) d.GetSignalStrength = [](float* strength, int32_t* quality) { *strength = Script().OddFloat; *quality = Script().TunerType; return Answer(EpGetSignalStrength); };
  if (d.GetSignalEx) d.GetSignalEx = [](float* snr, float* ber) { *snr = Script().OddFloat; *ber = -Script().OddFloat; return Answer(EpGetSignalEx); };
  if (d.SetChannel) d.SetChannel = [](auto...) { return Channel(EpSetChannel); };
  if (d.SetChannelEx) d.SetChannelEx = [](auto...) { return Channel(EpSetChannelEx); };
  if (d.SetChannelExEx) d.SetChannelExEx = [](auto...) { return Channel(EpSetChannelExEx); };
  if (d.SetChannel2) d.SetChannel2 = [](auto...) { return Channel(EpSetChannel2); };
  if (d.SetChannel2Ex) d.SetChannel2Ex = [](auto...) { return Channel(EpSetChannel2Ex); };
  if (d.SetChannel2ExEx) d.SetChannel2ExEx = [](auto...) { return Channel(EpSetChannel2ExEx); };
  // clang-format on
}

}  // namespace

// Returns whether every mandatory entry point is present.
bool SetUpDriver(FuzzedDataProvider& input) {
  ResetFakes();
  Script() = DriverScript();
  FakeDriver& driver = Fake().Driver;
  // ResetFakes has just installed the mandatory entry points; they are emptied so that presence
  // depends on the draws alone.
  driver = FakeDriver();
  // Optional entry points present by a mask; a mandatory one absent now and
  // then.
  const uint64_t present = input.ConsumeIntegral<uint64_t>();
  // Only a draw that equals a mandatory entry point's index removes one; any other number leaves
  // them all in place.
  const int missing = input.ConsumeIntegralInRange<int>(0, 31);
  bool bound = true;
  int index = 0;
// Bit number index of the mask decides an optional entry point: a mask of 5 has bits 0 and 2 set,
// so of the optional ones only those at index 0 or 2 are present.
#define QUORVEL_FUZZ_PRESENT(name, mandatory, params, args)                    \
  if (kMandatory[index] ? missing != index : ((present >> index) & 1u) != 0) { \
    driver.name = [](auto...) { return Answer(Ep##name); };                    \
  } else if (kMandatory[index]) {                                              \
    bound = false;                                                             \
  }                                                                            \
  ++index;
  TARVIO_ENTRY_POINTS(QUORVEL_FUZZ_PRESENT)
#undef QUORVEL_FUZZ_PRESENT
  InstallBehaviour();
  for (int32_t& answer : Script().Answers) answer = DrawAnswer(input);
  // Has to follow the loop above, which would overwrite the 1. RedrawDriver may still replace this
  // answer.
  Script().Answers[EpCheckForDVB] = input.ConsumeBool() ? 1 : Script().Answers[EpCheckForDVB];
  RedrawDriver(input);
  return bound;
}

// Redraws one answer along with the other scripted values. The open device, live filter, callback
// and events are left alone, so the driver's state carries on across a redraw.
void RedrawDriver(FuzzedDataProvider& input) {
  static const float kOddFloats[] = {0.0f, -0.0f, 12.5f, NAN, INFINITY, -INFINITY, 3e38f, -1e-30f};
  DriverScript& script = Script();
  const int changed = input.ConsumeIntegralInRange<int>(0, kEntryPointCount - 1);
  script.Answers[changed] = DrawAnswer(input);
  script.TunerType = input.ConsumeIntegralInRange<int32_t>(-1, 13);
  script.OddFloat = input.PickValueInArray(kOddFloats);
  script.RecordByte = input.ConsumeIntegral<unsigned char>();
  script.BlockInDelFilter = input.ConsumeBool();
  script.BlockInStopDVB = input.ConsumeBool();
  script.HandleOnRefusal = input.ConsumeBool();
  // Up to 40 devices, 8 more than DeviceTable holds, so the overflow case is reached.
  script.Devices.resize(input.ConsumeIntegralInRange<size_t>(0, kMaxDevices + 8));
  for (ReportedDevice& device : script.Devices) {
    // Only eight different ids are possible, so longer lists are bound to repeat some.
    device.Id = input.ConsumeIntegralInRange<int32_t>(-2, 5);
    device.TunerType = input.ConsumeIntegralInRange<int32_t>(0, 13);
    device.NullName = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    device.NameLength = input.ConsumeIntegralInRange<size_t>(0, kDeviceNameSize);
  }
  Fake().DialogResult = DrawAnswer(input);
  script.HelperAnswer = DrawAnswer(input);
  DrawBlock(input);
}

void DrawBlock(FuzzedDataProvider& input) {
  static const intptr_t kFirsts[] = {0, 1, -1, 0x1000, INTPTR_MIN};
  Script().BlockFirst = input.PickValueInArray(kFirsts);
  // Not a length but a number that SendBlock reduces to an index into its table of lengths.
  Script().BlockSecond = input.ConsumeIntegral<uint8_t>();
}

void SendBlock() {
  // Lengths: none, odd, a packet short, whole packets, absurd.
  static const intptr_t kSeconds[] = {0, 1, 187, 1316, -1, INTPTR_MAX, 1540099};
  DriverScript& script = Script();
  // Before any registration there is no stored callback, so the plug-in's own is called directly.
  StreamDataCallbackType callback =
      script.Callback != nullptr ? script.Callback : StreamDataCallback;
  const intptr_t first = script.BlockFirst;
  // With seven lengths, a BlockSecond of 10 gives index 3, which is 1316.
  const intptr_t second = kSeconds[static_cast<size_t>(script.BlockSecond) % std::size(kSeconds)];
  int arrived = 0;
  bool unchanged = true;
  Fake().DeliverBlock = [&](intptr_t a, intptr_t b) {
    ++arrived;
    unchanged = unchanged && a == first && b == second;
    return script.HelperAnswer;
  };
  const int32_t result = callback(first, second);
  // The hook refers to this function's locals, so it must be gone before they are.
  Fake().DeliverBlock = nullptr;
  // A block has to reach the helper exactly once with both values unchanged, and the helper's
  // answer has to come back from the callback.
  if (arrived != 1 || !unchanged || result != script.HelperAnswer) ++script.Events.BlocksAltered;
}

// Compares with the devices in the script now, so it must run before a redraw changes the list
// that was reported.
void CheckDeviceTable(const char* step) {
  const DriverEvents& events = Script().Events;
  const bool typed = events.Calls[EpCheckForDVBExEx] != 0;
  // Without a call to either reporting entry point no devices were passed on, and there is nothing
  // to compare.
  if (!typed && events.Calls[EpCheckForDVBEx] == 0) return;
  const std::vector<ReportedDevice>& devices = Script().Devices;
  const size_t kept = devices.size() < kMaxDevices ? devices.size() : kMaxDevices;
  Require(DeviceCount == static_cast<int32_t>(kept), step, "devices kept");
  // Entries are expected in reporting order with repeated ids kept, so entry i belongs to device
  // i.
  for (size_t i = 0; i < kept; ++i) {
    const DeviceEntry& entry = DeviceTable[i];
    const ReportedDevice& device = devices[i];
    size_t length = device.NullName ? 0 : device.NameLength;
    // An unterminated name of 260 characters is expected cut to 259, leaving room for the
    // terminator; a null name is expected as empty.
    if (length > kDeviceNameSize - 1) length = kDeviceNameSize - 1;
    Require(entry.Id == device.Id, step, "a device's id");
    // The plain callback carries no type, so 0 is expected unless the typed one was used.
    Require(entry.TunerType == (typed ? device.TunerType : 0), step, "a device's type");
    Require(strnlen(entry.Name, kDeviceNameSize) == length, step, "a device's name cut or lost");
  }
}
