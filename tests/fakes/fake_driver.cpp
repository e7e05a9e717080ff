// The fake driver library: one exported function per entry point, resolved by
// the fake platform only when the test made it present.
#include <string.h>

#include "fakes.h"
#include "platform/platform.h"

namespace {

#define TARVIO_FAKE_FUNCTION(name, mandatory, params, args)   \
  int32_t TARVIO_CDECL Fake_##name params {                  \
    Fake().Calls.push_back(FakeFormatCall(#name TARVIO_FAKE_COMMA args)); \
    return Fake().Driver.name args;                            \
  }
// Turns "(a, b)" into ", a, b" and "()" into "".
#define TARVIO_FAKE_COMMA(...) __VA_OPT__(, ) __VA_ARGS__
TARVIO_ENTRY_POINTS(TARVIO_FAKE_FUNCTION)
#undef TARVIO_FAKE_FUNCTION

struct FakeExport {
  const char* Name;
  PlatformProc Address;
  bool (*Present)();
};

#define TARVIO_FAKE_EXPORT(name, mandatory, params, args)                                   \
  {#name, reinterpret_cast<PlatformProc>(reinterpret_cast<void (*)(void)>(&Fake_##name)), \
   [] { return static_cast<bool>(Fake().Driver.name); }},
const FakeExport kFakeExports[] = {TARVIO_ENTRY_POINTS(TARVIO_FAKE_EXPORT)};
#undef TARVIO_FAKE_EXPORT

}  // namespace

PlatformProc FakeDriverResolve(const char* name) {
  for (const FakeExport& entry : kFakeExports) {
    if (strcmp(entry.Name, name) == 0) return entry.Present() ? entry.Address : nullptr;
  }
  return nullptr;
}
