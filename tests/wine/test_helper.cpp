// A test "Quorvel_SourceHelper.dll": the twelve ordinals the plug-in imports,
// logging into the test host's call log.
#include "test_helper.h"

#include <string.h>

#include "../common/call_format.h"
#include "host/helper.h"

// Static storage starts zeroed, so until the test host fills it in there is no log, no OnBlock and
// every result is 0.
static TestHelperState State;

extern "C" TestHelperState* __cdecl TestHelperControl() { return &State; }

// Hands the result straight back, so an export can log its call and answer in one expression.
static int32_t Log(const std::string& call, int32_t result) {
  LogCall(State.Log, call);
  return result;
}

extern "C" {
int32_t TARVIO_CDECL HelperPrepareArguments(char* text) {
  // Logged before the rewrite below, so the entry shows the text as the plug-in passed it.
  LogCall(State.Log, std::string("Helper4(\"") + text + "\")");
  if (State.PreparedArguments[0] != '\0') {
    size_t length = strlen(text);
    size_t replacement = strlen(State.PreparedArguments);
    // The terminator is not copied, so the text keeps its length: "xy" over "abcdef" gives
    // "xycdef".
    memcpy(text, State.PreparedArguments, replacement < length ? replacement : length);
  }
  return 0;
}
int32_t TARVIO_CDECL HelperChannelToFrequency(int32_t channel) {
  return Log(FakeFormatCall("Helper14", channel), State.ChannelFrequencyResult);
}
int32_t TARVIO_CDECL HelperDeviceStarted(SourceContext* context, int32_t dssMode) {
  // Just the pointer is kept, so what the test host reads through it is the context's present
  // content, not a snapshot of this call.
  State.StartedContext = context;
  State.StartedDssMode = dssMode;
  return Log(FakeFormatCall("Helper32", context, dssMode), 0);
}
int32_t TARVIO_CDECL HelperDeviceClosed(void) { return Log("Helper33()", 0); }
int32_t TARVIO_CDECL HelperDeliverBlock(intptr_t first, intptr_t second) {
  // The replacement takes over completely: its blocks are neither counted nor kept.
  if (State.OnBlock != nullptr) return State.OnBlock(first, second);
  // The increment returns the new count, so minus one gives each call a slot of its own, from 0.
  // The count runs on past kMaxBlocks, so a reader must cap it before indexing the arrays.
  LONG index = InterlockedIncrement(&State.BlockCount) - 1;
  if (index < TestHelperState::kMaxBlocks) {
    State.BlockFirst[index] = first;
    State.BlockSecond[index] = second;
  }
  return State.DeliverResult;
}
int32_t TARVIO_CDECL HelperTerrestrialDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper10", value), State.DialogResult);
}
int32_t TARVIO_CDECL HelperSatelliteType3Dialog(intptr_t value) {
  return Log(FakeFormatCall("Helper11", value), State.DialogResult);
}
int32_t TARVIO_CDECL HelperAtscDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper12", value), State.DialogResult);
}
int32_t TARVIO_CDECL HelperCableDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper13", value), State.DialogResult);
}
int32_t TARVIO_CDECL HelperSatelliteDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper15", value), State.DialogResult);
}
int32_t TARVIO_CDECL HelperFrequencyDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper47", value), State.DialogResult);
}
int32_t TARVIO_CDECL HelperCableType9Dialog(intptr_t value) {
  return Log(FakeFormatCall("Helper63", value), State.DialogResult);
}
}
