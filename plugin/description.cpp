// What this source is: description, usage line and capability flags.
#include "plugin/description.h"

#include <stdio.h>

#include "devices/enumeration.h"
#include "driver/caps.h"
#include "plugin/copy_text.h"
#include "plugin/exports.h"
#include "plugin/shared_state.h"

// Must equal the initial value of SourceDescription below, or a reset would leave a different name
// from the one at load.
static const char kSourceName[] = "TarvioEx proxy source";
char SourceDescription[kTextSize] = "TarvioEx proxy source";

void ResetSourceDescription() { CopyText(SourceDescription, sizeof SourceDescription, kSourceName); }

namespace {

const char kGeneralUsage[] =
    "ATSC: freq;  Terrestial: freq inversion bandwidth;  Cable: freq sr QAM inversion bandwidth;  "
    "Satellite: freq pol sr lnbf 22khz mode fec {input}";
// sizeof counts the terminator, so rewording the line to another length also means changing
// kUsageBufferSize, and with it the buffer hosts must provide.
static_assert(sizeof kGeneralUsage == kUsageBufferSize, "the usage buffer fits the general line");

enum : int32_t {
  kFlagMultipleDevices = 0x2200,  // the driver lists devices and starts a chosen one
  kFlagDiseqcMode1 = 0x2,
  kFlagDiseqcMode2 = 0x1,
  kFlagDiseqcCommand = 0x20,
  // Reached by two routes: tuner types 6 and 7 carry it directly, and satellite tuners get it
  // through the CapsStreamSelection rule.
  kFlagTerrestrialOrStreams = 0x10000,
  kFlagSatellite = 0x84,
};

// A range of tuner types, both ends included, with the usage line and flags reported while such a
// device is open.
struct TunerFamily {
  int32_t FirstType;
  int32_t LastType;
  const char* Usage;
  int32_t Flags;
};

// Tuner types outside these ranges are satellite tuners.
const TunerFamily kTunerFamilies[] = {
    {6, 7, "freq inversion bandwidth", kFlagTerrestrialOrStreams},
    {8, 9, "freq sr QAM inversion bandwidth", 0},
    {10, 12, "freq", 0},
};
// Its 0 to 0 range is never compared: FamilyOf falls back to this entry, and
// Quorvel_GetDescription recognises it by address.
const TunerFamily kSatelliteFamily = {0, 0, "freq pol sr lnbf 22khz mode fec {input}",
                                      kFlagSatellite};

// Which DiSEqC entry points make a flag possible.
enum : unsigned { kViaSendDiSEqC = 1u, kViaDiseqcCommand = 2u };

struct DiseqcFlag {
  int32_t Flag;
  unsigned EntryPoints;  // any one of them suffices
  int32_t CapsBit;       // also needed when GetCaps is present
  // False for stream selection, which is therefore reported only when GetCaps confirms it.
  bool WithoutCaps;      // set when GetCaps is absent
};

// In the order the tests are made; GetCaps is asked once per test.
const DiseqcFlag kDiseqcFlags[] = {
    {kFlagDiseqcMode1, kViaSendDiSEqC, CapsDiseqcMode1, true},
    {kFlagDiseqcMode2, kViaSendDiSEqC | kViaDiseqcCommand, CapsDiseqcMode2, true},
    {kFlagDiseqcCommand, kViaDiseqcCommand, CapsDiseqcCommand, true},
    {kFlagTerrestrialOrStreams, kViaSendDiSEqC, CapsStreamSelection, false},
};

// Returns a reference to a static entry, not a copy, so callers may compare addresses. Type 9
// gives the cable entry; type 3 matches no range and gives the satellite one.
const TunerFamily& FamilyOf(int32_t tunerType) {
  for (const TunerFamily& family : kTunerFamilies) {
    if (tunerType >= family.FirstType && tunerType <= family.LastType) return family;
  }
  return kSatelliteFamily;
}

// Combines what the driver exports with what GetCaps reports. With only SendDiSEqC present and
// GetCaps returning 0x810, the first and last rules pass and the result is 0x10002; without
// GetCaps the first two pass and it is 0x3.
int32_t DiseqcFlags() {
  unsigned offered = 0;
  if (DriverTable.SendDiSEqC != nullptr) offered |= kViaSendDiSEqC;
  if (DriverTable.SendDiseqCmd != nullptr || DriverTable.SendDiseqCmdEx != nullptr) {
    offered |= kViaDiseqcCommand;
  }
  int32_t flags = 0;
  for (const DiseqcFlag& rule : kDiseqcFlags) {
    if ((offered & rule.EntryPoints) == 0) continue;
    bool granted = DriverTable.GetCaps != nullptr ? (DriverTable.GetCaps() & rule.CapsBit) != 0
                                                  : rule.WithoutCaps;
    if (granted) flags |= rule.Flag;
  }
  return flags;
}

}  // namespace

// Fills in the general answer first, then replaces or extends it if a device is open. Any of the
// pointers may be null.
extern "C" int32_t TARVIO_CDECL Quorvel_GetDescription(char* description, char* usage,
                                                       int32_t* zero, int32_t* blockSize,
                                                       int32_t* flags) {
  if (description != nullptr) CopyText(description, kDescriptionBufferSize, SourceDescription);
  if (zero != nullptr) *zero = 0;
  if (blockSize != nullptr) *blockSize = 8192;
  if (usage != nullptr) CopyText(usage, kUsageBufferSize, kGeneralUsage);
  // Without flags the call ends here, so the texts stay general even while a device is open.
  if (flags == nullptr) return 1;

  *flags = 0;
  if (DriverTable.StartDVBEx != nullptr &&
      (DriverTable.CheckForDVBEx != nullptr || DriverTable.CheckForDVBExEx != nullptr)) {
    *flags = kFlagMultipleDevices;
  }
  // With no device open there is no tuner type to go by, so the general texts and the
  // multiple-device flag stand.
  if (DeviceHandle == 0) return 1;

  if (description != nullptr) {
    snprintf(description, kDescriptionBufferSize, "%s - %s", ActiveDeviceName(),
             DssMode != 0 ? "DSS" : "DVB");
  }
  const TunerFamily& family = FamilyOf(DriverTunerType(DriverTable));
  if (usage != nullptr) CopyText(usage, kUsageBufferSize, family.Usage);
  *flags |= family.Flags;
  // Only satellite tuners get the DiSEqC rules. A multiple-device driver whose rules give 0x3 ends
  // with 0x2200, 0x84 and 0x3 combined, which is 0x2287.
  if (&family == &kSatelliteFamily) *flags |= DiseqcFlags();
  return 1;
}
