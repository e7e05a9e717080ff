/*
 * Looks up functions by name in the tuner driver and calls them directly, to list tuners, to judge
 * whether a stream id can matter, and to find the end-of-stream function. Every lookup goes
 * through ProbeDriverFunction, and a null result is taken as the driver lacking that function. The
 * list is gathered by callbacks into a variable shared by the whole file, so two listings must not
 * run at once.
 */
#include "tools/probe/run/driver_peek.h"

#include <string.h>

#include <vector>

#include "tools/probe/os/probe_os.h"
#include "tools/probe/run/probe_console.h"

namespace {

// The bytes are copied because C++ does not guarantee a cast from an object pointer to a function
// pointer; the assertion makes sure both have the same size. The caller must name a Function type
// that fits the export, since nothing checks it.
template <typename Function>
Function DriverFunction(const std::string& driverPath, const char* name) {
  void* address = ProbeDriverFunction(driverPath, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof address);
  memcpy(&function, &address, sizeof function);
  return function;
}

struct ListedTuner {
  int32_t Id;
  bool HasType;
  int32_t Type;
  std::string Name;
};

// Filled by the driver's callbacks during one check; printed only once the
// check has succeeded.
std::vector<ListedTuner> Listed;

// The callback's parameters have no room for a context pointer, hence the shared list. A null name
// becomes an empty one, as std::string cannot be built from null.
void TARVIO_STDCALL ListTuner(int32_t id, const char* name, int32_t tunerType) {
  Listed.push_back({id, true, tunerType, name != nullptr ? name : ""});
}
void TARVIO_STDCALL ListTunerWithoutType(int32_t id, const char* name) {
  Listed.push_back({id, false, 0, name != nullptr ? name : ""});
}

// The order of the tests matters: types 1 to 5 fall through to the last line, while 0 or 13 is
// caught just before it.
const char* FamilyOf(int32_t tunerType) {
  if (tunerType >= 6 && tunerType <= 7) return "terrestrial";
  if (tunerType >= 8 && tunerType <= 9) return "cable";
  if (tunerType == 10) return "ATSC";
  if (tunerType >= 11 && tunerType <= 12) return "frequency only (no command line)";
  if (tunerType < 1 || tunerType > 12) return "satellite (no command line)";
  return "satellite";
}

}  // namespace

bool ListDriverTuners(const std::string& driverPath, std::string* error) {
  typedef int32_t(TARVIO_CDECL * WithType)(DeviceReportWithTypeCallback);
  typedef int32_t(TARVIO_CDECL * WithoutType)(DeviceReportCallback);
  // Both are looked up, but the one that also reports the type is preferred when the driver has
  // it.
  const WithType withType = DriverFunction<WithType>(driverPath, "CheckForDVBExEx");
  const WithoutType withoutType = DriverFunction<WithoutType>(driverPath, "CheckForDVBEx");
  if (withType == nullptr && withoutType == nullptr) {
    *error = "the driver cannot list its tuners (no CheckForDVBExEx or CheckForDVBEx)";
    return false;
  }
  // Drops what an earlier check left behind, which would otherwise be listed again.
  Listed.clear();
  const int32_t result =
      withType != nullptr ? withType(ListTuner) : withoutType(ListTunerWithoutType);
  if (result == 0) {
    *error = "the driver's device check failed";
    return false;
  }
  ReportPrint("  Id  Type  Family                             Name\n");
  for (const ListedTuner& tuner : Listed) {
    if (tuner.HasType) {
      ReportPrint("%4d  %4d  %-34s %s\n", static_cast<int>(tuner.Id), static_cast<int>(tuner.Type),
                  FamilyOf(tuner.Type), tuner.Name.c_str());
    } else {
      ReportPrint("%4d     -  %-34s %s\n", static_cast<int>(tuner.Id), "(not reported)",
                  tuner.Name.c_str());
    }
  }
  ReportFlush();
  return true;
}

const char* StreamIgnoredBecause(const std::string& driverPath, int32_t flags) {
  typedef int32_t(TARVIO_CDECL * GetTunerType)(int32_t*);
  const GetTunerType getType = DriverFunction<GetTunerType>(driverPath, "GetTunerType");
  int32_t type = 0;
  if (getType == nullptr || getType(&type) == 0) return nullptr;  // cannot tell
  // The plug-in's route for each family: satellite through the driver's
  // stream selection, which its flags show; terrestrial and cable through
  // the one tune call of each that carries a stream; ATSC never.
  if (type >= 10 && type <= 12) return "ATSC and frequency-only tuners are tuned without a stream";
  if (type == 8 || type == 9) {
    return ProbeDriverFunction(driverPath, "SetChannel2ExEx") == nullptr
               ? "the driver has no cable tune call that takes a stream (SetChannel2ExEx)"
               : nullptr;
  }
  if (type == 6 || type == 7) {
    return ProbeDriverFunction(driverPath, "SetChannel2Ex") == nullptr
               ? "the driver has no terrestrial tune call that takes a stream (SetChannel2Ex)"
               : nullptr;
  }
  // Reached by every type not handled above, so numbers outside 1 to 12 count as satellite too.
  // Type 3 with flags 0 gives the reason; with 0x10000 set it gives null.
  return (flags & 0x10000) == 0 ? "the driver offers no stream selection" : nullptr;
}

StreamEndedFunction FindStreamEnded(const std::string& driverPath) {
  return DriverFunction<StreamEndedFunction>(driverPath, "TarvioSimStreamEnded");
}
