// The device chooser in the native build. There is no desktop to show a
// dialog on, so it behaves as a dialog that could not be opened: the id is
// kept as given, the owner's control is not written, and the result is 1.
#include "devices/chooser_list.h"
#include "plugin/exports.h"

extern "C" int32_t TARVIO_CDECL Quorvel_DisplayMultipleDevices(WindowHandle, int32_t deviceId) {
  OpenChooserAt(deviceId);
  return 1;
}
