// The three status lines the host polls.
#include "plugin/exports.h"

extern "C" int32_t TARVIO_CDECL Quorvel_GetSignalString(char* out) {
  if (out != nullptr) out[0] = '\0';
  return 1;
}
extern "C" int32_t TARVIO_CDECL Quorvel_GetTunerString(char* out) {
  if (out != nullptr) out[0] = '\0';
  return 1;
}
extern "C" int32_t TARVIO_CDECL Quorvel_GetMiscString(char* out) {
  if (out != nullptr) out[0] = '\0';
  return 0;
}
