// Tuning arguments from the host's command line, and the host's tune dialog.
#include "plugin/exports.h"

extern "C" int32_t TARVIO_CDECL Quorvel_ParseCommandLine(SourceContext*, char*, int32_t) {
  return 0;
}
extern "C" int32_t TARVIO_CDECL Quorvel_TuneDialog(intptr_t) { return 0; }
