// The fake host helper library: logs every call beside the driver's.
#include "fakes.h"
#include "host/helper.h"

// Driver and helper calls share one log, so a test can check the order between the two.
static int32_t Log(const std::string& call, int32_t result) {
  Fake().Calls.push_back(call);
  return result;
}

extern "C" {
int32_t TARVIO_CDECL HelperPrepareArguments(char* text) {
  // Logged before the hook runs, and only as "ptr" or "null", so the text itself never shows in
  // the log.
  Fake().Calls.push_back(FakeFormatCall("Helper4", text));
  // The hook may rewrite the caller's buffer in place; without one the text stays as it was
  // passed.
  if (Fake().PrepareArguments) Fake().PrepareArguments(text);
  return 0;
}
int32_t TARVIO_CDECL HelperChannelToFrequency(int32_t channel) {
  return Log(FakeFormatCall("Helper14", channel), Fake().ChannelFrequencyResult);
}
// The log shows whether a record was passed, not which one; dssMode appears as its number.
int32_t TARVIO_CDECL HelperDeviceStarted(SourceContext* context, int32_t dssMode) {
  return Log(FakeFormatCall("Helper32", context, dssMode), 0);
}
int32_t TARVIO_CDECL HelperDeviceClosed(void) { return Log("Helper33()", 0); }
int32_t TARVIO_CDECL HelperDeliverBlock(intptr_t first, intptr_t second) {
  // No logging here: the data path is exercised from other threads too.
  return Fake().DeliverBlock ? Fake().DeliverBlock(first, second) : 0;
}
// The dialog doubles all answer with the one DialogResult, so only the logged name tells a test
// which dialog was opened.
int32_t TARVIO_CDECL HelperTerrestrialDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper10", value), Fake().DialogResult);
}
int32_t TARVIO_CDECL HelperSatelliteType3Dialog(intptr_t value) {
  return Log(FakeFormatCall("Helper11", value), Fake().DialogResult);
}
int32_t TARVIO_CDECL HelperAtscDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper12", value), Fake().DialogResult);
}
int32_t TARVIO_CDECL HelperCableDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper13", value), Fake().DialogResult);
}
int32_t TARVIO_CDECL HelperSatelliteDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper15", value), Fake().DialogResult);
}
int32_t TARVIO_CDECL HelperFrequencyDialog(intptr_t value) {
  return Log(FakeFormatCall("Helper47", value), Fake().DialogResult);
}
int32_t TARVIO_CDECL HelperCableType9Dialog(intptr_t value) {
  return Log(FakeFormatCall("Helper63", value), Fake().DialogResult);
}
}
