// The device chooser dialog.
#include "plugin/exports.h"

extern "C" int32_t TARVIO_CDECL Quorvel_DisplayMultipleDevices(WindowHandle, int32_t) {
  return 1;
}
