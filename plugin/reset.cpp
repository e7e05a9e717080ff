/*
 * Chains the modules' own resets; ResetModuleEntry forgets a driver library still held without
 * freeing it, so call UnbindDriver first to release one.
 */
#include "plugin/reset.h"

#include "capture/capture.h"
#include "devices/chooser_list.h"
#include "devices/enumeration.h"
#include "plugin/description.h"
#include "plugin/lifecycle.h"
#include "plugin/module_entry.h"
#include "tuning/command_line.h"
#include "tuning/tune.h"

void ResetPluginState() {
  ResetModuleEntry();
  ResetOpenDevice();
  ResetSourceDescription();
  ResetDeviceList();
  ResetChooser();
  ResetCommandLine();
  ResetTunerDescription();
  ResetCapture();
}
