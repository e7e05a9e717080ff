// The host's tuning dialog: Quorvel_TuneDialog. Skipped after a successful
// command-line parse; otherwise the helper's dialog for the tuner type that
// the driver reports now.
#include "devices/enumeration.h"
#include "host/helper.h"
#include "platform/platform.h"
#include "driver/caps.h"
#include "plugin/exports.h"
#include "plugin/shared_state.h"

namespace {

typedef int32_t(TARVIO_CDECL* DialogFunction)(intptr_t value);

struct DialogRow {
  int32_t FirstType;
  int32_t LastType;
  DialogFunction Dialog;
};

// By TunerType; every type in no row gets the satellite dialog.
const DialogRow kDialogs[] = {
    {3, 3, HelperSatelliteType3Dialog},  // ordinal 11
    {6, 7, HelperTerrestrialDialog},     // ordinal 10
    {8, 8, HelperCableDialog},           // ordinal 13
    {9, 9, HelperCableType9Dialog},      // ordinal 63
    {10, 10, HelperAtscDialog},          // ordinal 12
    {11, 12, HelperFrequencyDialog},     // ordinal 47
};
const DialogFunction kOtherTypesDialog = HelperSatelliteDialog;  // ordinal 15

DialogFunction DialogForType(int32_t tunerType) {
  for (const DialogRow& row : kDialogs) {
    if (tunerType >= row.FirstType && tunerType <= row.LastType) return row.Dialog;
  }
  return kOtherTypesDialog;
}

}  // namespace

extern "C" int32_t TARVIO_CDECL Quorvel_TuneDialog(intptr_t value) {
  if (EnsureDevicesChecked() == 0) return 0;
  if (ShowTuneDialog == 0) return 1;
  if (DeviceHandle == 0) {
    // Before any Quorvel_Init there is no SilentMode to honour: the message
    // is shown. After Quorvel_DeInit, the one of the record it let go.
    const int32_t silentMode = HostContext != nullptr ? HostContext->SilentMode : SilentModeLetGo;
    if (silentMode == 0) {
      PlatformMessageBox(nullptr, "Device not started", "Error", PlatformIconError);
      return 0;
    }
  }
  return DialogForType(DriverTunerType(DriverTable))(value);
}
