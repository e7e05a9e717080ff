// Module entry of the Windows library. It only keeps the module handle and
// binds the driver; the work starts in the exports.
#include "platform_types.h"
#include "plugin/module_entry.h"

// cppcheck-suppress constParameter ; the system's signature
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return ProcessAttach(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      // A reserved argument that is not null: the process is terminating.
      ProcessDetach(reserved != nullptr);
      return TRUE;
    default:
      return TRUE;
  }
}
