// The device chooser's decisions, kept apart from the window system: what
// goes into the combo box, what a button does, and what reaches the owner.
// The Windows dialog procedure forwards its messages here.
#pragma once

#include <stdint.h>

// The dialog template and the controls involved.
enum : int32_t {
  kChooserDialogId = 101,
  kChooserComboId = 1000,
  kChooserOkId = 1,
  kChooserCancelId = 2,
  kOwnerDeviceControlId = 1256,  // in the host's window: receives the chosen id
};

// Combo-box messages, with the values the system gives them.
enum : uint32_t {
  kComboAddString = 0x0143,
  kComboGetCurSel = 0x0147,
  kComboResetContent = 0x014B,
  kComboSetCurSel = 0x014E,
  kComboGetItemData = 0x0150,
  kComboSetItemData = 0x0151,
};
enum : intptr_t { kComboError = -1 };

// The chooser's combo box: Send delivers one message to it and returns the
// system's answer (SendDlgItemMessage on Windows, a recording double in tests).
struct ComboBox {
  intptr_t (*Send)(void* target, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void* Target;
};

// Before the dialog opens: deviceId, the host's, becomes the device the
// chooser selects and answers unless another one is chosen.
void OpenChooserAt(int32_t deviceId);

// Dialog opened: lists DeviceTable ("Default device" when it is empty) and
// selects the lines whose id is the chooser's device.
void FillDeviceList(ComboBox combo);

// A command from the dialog (WM_COMMAND's wParam). Returns true when it ends
// the dialog, with the dialog's result in *result: the whole wParam, so a
// notification code in the high word makes it other than 1. "ОК" (low word 1)
// first takes the selected line's device id, if any, as the chooser's device;
// "Отмена" (2) leaves it alone. Any other command is not handled.
bool HandleChooserCommand(ComboBox combo, uintptr_t wParam, intptr_t* result);

// After the dialog: true, with the number for the owner's control, only when
// the dialog ended with a result of exactly 1 (a plain click on "ОК").
bool OwnerControlValue(intptr_t dialogResult, uint32_t* value);

// This module's part of ResetPluginState: no device given to the chooser.
void ResetChooser();
