// The shared object's version, for the probe's report: a Windows build
// carries it in its version resource instead, and exports nothing extra.
#include "quorvel_version.h"

extern "C" const char* QuorvelPluginVersion(void) { return QUORVEL_FILE_VERSION_TEXT; }
