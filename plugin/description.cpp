// What this source is: description, usage line and capability flags.
#include "plugin/exports.h"

extern "C" int32_t TARVIO_CDECL Quorvel_GetDescription(char*, char*, int32_t*, int32_t*,
                                                       int32_t*) {
  return 1;
}
