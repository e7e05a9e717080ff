#include "devices/chooser_list.h"

#include "plugin/shared_state.h"

// The device the chooser opened with, and then the one chosen. Not static:
// the tests set and look at it (tests/fakes/module_state.h).
int32_t DialogDeviceId = -1;

void OpenChooserAt(int32_t deviceId) { DialogDeviceId = deviceId; }

void ResetChooser() { DialogDeviceId = -1; }

void FillDeviceList(ComboBox combo) {
  combo.Send(combo.Target, kComboResetContent, 0, 0);
  if (DeviceCount <= 0) {
    // Item data stays 0: confirming this line chooses device 0.
    combo.Send(combo.Target, kComboAddString, 0, reinterpret_cast<intptr_t>("Default device"));
    return;
  }
  int32_t count = DeviceCount < kMaxDevices ? DeviceCount : kMaxDevices;
  for (int32_t i = 0; i < count; ++i) {
    const DeviceEntry& entry = DeviceTable[i];
    intptr_t index =
        combo.Send(combo.Target, kComboAddString, 0, reinterpret_cast<intptr_t>(entry.Name));
    // Sent whatever the index: when several lines carry the id the last one
    // stays selected, and a refused line clears the selection.
    if (entry.Id == DialogDeviceId) {
      combo.Send(combo.Target, kComboSetCurSel, static_cast<uintptr_t>(index), 0);
    }
    if (index != kComboError) {
      combo.Send(combo.Target, kComboSetItemData, static_cast<uintptr_t>(index), entry.Id);
    }
  }
}

static void TakeChosenDevice(ComboBox combo) {
  intptr_t index = combo.Send(combo.Target, kComboGetCurSel, 0, 0);
  if (index == kComboError) return;
  intptr_t id = combo.Send(combo.Target, kComboGetItemData, static_cast<uintptr_t>(index), 0);
  // -1 is also the combo box's error answer, so a device with id -1 cannot
  // be chosen.
  if (id == -1) return;
  DialogDeviceId = static_cast<int32_t>(id);
}

bool HandleChooserCommand(ComboBox combo, uintptr_t wParam, intptr_t* result) {
  switch (wParam & 0xFFFFu) {
    case kChooserOkId:
      TakeChosenDevice(combo);
      break;
    case kChooserCancelId:
      break;
    default:
      return false;
  }
  *result = static_cast<intptr_t>(wParam);
  return true;
}

bool OwnerControlValue(intptr_t dialogResult, uint32_t* value) {
  if (dialogResult != 1) return false;
  *value = static_cast<uint32_t>(DialogDeviceId);
  return true;
}
