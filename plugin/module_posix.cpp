// Module entry of the shared-object build: load and unload run the same steps
// as the Windows DllMain. A failed bind cannot refuse a dlopen, so the
// library stays loaded with no driver and an exported probe tells the loader.
#include <dlfcn.h>

#include "plugin/module_entry.h"

static bool Attached;

__attribute__((constructor)) static void OnLoad() {
  Dl_info info;
  void* self = dladdr(reinterpret_cast<void*>(&OnLoad), &info) != 0 ? info.dli_fbase : nullptr;
  Attached = ProcessAttach(self);
}

// Run at dlclose and at exit alike: nothing tells the two apart here, so the
// driver is released in both.
__attribute__((destructor)) static void OnUnload() { ProcessDetach(false); }

// The loader's check that the driver was bound, standing in for the failed
// load of the Windows build.
extern "C" int QuorvelPluginLoaded(void) { return Attached ? 1 : 0; }
