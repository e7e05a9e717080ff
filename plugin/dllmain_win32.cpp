// Module entry of the Windows library. It only keeps the module handle and
// binds the driver; the work starts in the exports.
#include "platform_types.h"
#include "plugin/module_entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return ProcessAttach(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      ProcessDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
