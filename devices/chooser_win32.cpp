// The device chooser dialog on Windows: template 101 from this library's own
// resources, run modally over the host's window.
#include "platform_types.h"

#include "devices/chooser_list.h"
#include "plugin/exports.h"
#include "plugin/shared_state.h"

namespace {

intptr_t SendToCombo(void* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return SendDlgItemMessageA(static_cast<HWND>(dialog), kChooserComboId, message, wParam, lParam);
}

INT_PTR CALLBACK DeviceChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  ComboBox combo{SendToCombo, dialog};
  switch (message) {
    case WM_INITDIALOG:
      FillDeviceList(combo);
      return TRUE;  // the system focuses the first tab stop, "ОК"
    case WM_COMMAND: {
      intptr_t result;
      if (!HandleChooserCommand(combo, wParam, &result)) return FALSE;
      EndDialog(dialog, result);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

extern "C" int32_t TARVIO_CDECL Quorvel_DisplayMultipleDevices(WindowHandle owner,
                                                                int32_t deviceId) {
  OpenChooserAt(deviceId);
  INT_PTR result = DialogBoxParamA(ModuleHandle, MAKEINTRESOURCEA(kChooserDialogId), owner,
                                   DeviceChooserProc, 0);
  uint32_t value;
  if (OwnerControlValue(result, &value)) SetDlgItemInt(owner, kOwnerDeviceControlId, value, FALSE);
  return 1;
}
