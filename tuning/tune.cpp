// Tuning the open device: Quorvel_Tune and Quorvel_SendDiSEqC.
#include "tuning/tune.h"

#include <stdio.h>
#include <string.h>

#include "devices/enumeration.h"
#include "driver/caps.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "plugin/shared_state.h"
#include "tuning/translation.h"

char TunerDescription[kTextSize];

void ResetTunerDescription() { memset(TunerDescription, 0, sizeof TunerDescription); }

namespace {

// The host's fields are used without range checks. A frequency or rate that
// does not fit in 32 bits once scaled reaches the driver wrapped, as the
// 32-bit product would give it; the arithmetic is done wide so that nothing
// overflows a signed type on the way.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

int32_t Times1000(int32_t value) { return Wrap32(int64_t{value} * 1000); }

// --- Satellite: DiSEqC switch and stream selection before the tune ---------

// The data byte of a DiSEqC 1.0 committed-switch command for inputs 1 to 4:
// high nibble set, input number 0-3 in bits 3-2, polarization in bit 1, tone
// in bit 0.
int32_t CommittedSwitchByte(const SourceContext& context) {
  int32_t value = 0xF0 | ((context.DiseqcInput - 1) << 2);
  if (context.Polarization != 0) value |= 0x02;
  if (context.Tone22k != 0) value |= 0x01;
  return value;
}

// The result of the switch command, or 0 when none is sent. Its outcome never
// stops the tune.
int32_t SwitchDiseqcInput(const SourceContext& context) {
  if (DriverTable.SendDiSEqC == nullptr) return 0;
  const int32_t input = context.DiseqcInput;
  if (input >= 1 && input <= 4) {
    if (!DriverCapsAllow(DriverTable, CapsDiseqcMode2)) return 0;
    return DriverTable.SendDiSEqC(2, CommittedSwitchByte(context));
  }
  if (input == 5 || input == 6) {
    if (!DriverCapsAllow(DriverTable, CapsDiseqcMode1)) return 0;
    return DriverTable.SendDiSEqC(1, input - 5);
  }
  return 0;
}

// Multistream selection. Only a driver that states its capabilities and has
// the bit gets it; the results are not looked at.
void SelectStream(const SourceContext& context) {
  if (DriverTable.GetCaps == nullptr || (DriverTable.GetCaps() & CapsStreamSelection) == 0) {
    return;
  }
  const int32_t streamId = context.StreamId;
  int32_t plsCode = 0;
  int32_t stream = -1;
  int32_t enable = 0;
  if (streamId != -1) {
    // The PLS code keeps the sign of a negative id; bits 8-15 are not used.
    plsCode = (streamId >> 16) & 0x3FFFF;
    stream = streamId & 0xFF;
    enable = 1;
  }
  if ((DriverTable.GetCaps() & CapsPlsSelection) != 0 && DriverTable.PLSSel != nullptr) {
    DriverTable.PLSSel(1, plsCode);
  }
  if (DriverTable.MISSel != nullptr) DriverTable.MISSel(enable, stream, 255);
}

int32_t PrepareSatellite(const SourceContext& context) {
  const int32_t result = SwitchDiseqcInput(context);
  SelectStream(context);
  return result;
}

// --- The SetChannel family ----------------------------------------------------
// Each group calls the first of its entry points that is present, and only
// that one, whatever it answers. False when none of them is present.

bool SetSatelliteChannel(const SourceContext& context, int32_t* result) {
  const DriverFunctions& driver = DriverTable;
  const int32_t frequency = Times1000(context.Frequency);  // MHz to kHz
  const int32_t symbolRate = Times1000(context.SymbolRate);
  const int32_t polarization = MapPolarization(context.Polarization);
  const int32_t codeRate = MapCodeRate(context.Modulation, context.CodeRate);
  const int32_t lnb = Times1000(context.LnbFrequency);
  // 10 MHz below the transponder when the tone is wanted, 10 MHz above when not.
  const int64_t toneOffsetMhz = int64_t{context.Frequency} + (context.Tone22k != 0 ? -10 : 10);
  const int32_t toneOffset = Wrap32(toneOffsetMhz * 1000);
  const int32_t modulation = MapModulation(context.Modulation);
  if (driver.SetChannelExEx != nullptr) {
    *result = driver.SetChannelExEx(frequency, symbolRate, polarization, codeRate, lnb, lnb,
                                    toneOffset, modulation, 0, MapModeBit16(context.Modulation),
                                    MapModeBits17To18(context.Modulation));
  } else if (driver.SetChannelEx != nullptr) {
    *result = driver.SetChannelEx(frequency, symbolRate, polarization, codeRate, lnb, lnb,
                                  toneOffset, modulation);
  } else if (driver.SetChannel != nullptr) {
    *result =
        driver.SetChannel(frequency, symbolRate, polarization, codeRate, lnb, lnb, toneOffset);
  } else {
    return false;
  }
  return true;
}

bool SetTerrestrialChannel(const SourceContext& context, int32_t* result) {
  const DriverFunctions& driver = DriverTable;
  const int32_t frequency = context.Frequency;  // already kHz
  const int32_t bandwidth = MapBandwidth(context.Bandwidth);
  if (driver.SetChannel2Ex != nullptr) {
    *result = driver.SetChannel2Ex(frequency, bandwidth, 0, context.StreamId);
  } else if (driver.SetChannel2 != nullptr) {
    *result = driver.SetChannel2(frequency, bandwidth);
  } else if (driver.SetChannelEx != nullptr) {
    *result = driver.SetChannelEx(frequency, bandwidth, 0, 0, 6000000, 0, 0, 0);
  } else if (driver.SetChannel != nullptr) {
    *result = driver.SetChannel(frequency, bandwidth, 0, 0, 6000000, 0, 0);
  } else {
    return false;
  }
  return true;
}

bool SetCableChannel(const SourceContext& context, int32_t* result) {
  const DriverFunctions& driver = DriverTable;
  const int32_t frequency = context.Frequency;  // already kHz
  const int32_t bandwidth = MapBandwidth(context.Bandwidth);
  const int32_t symbolRate = Times1000(context.SymbolRate);
  if (driver.SetChannel2ExEx != nullptr) {
    *result = driver.SetChannel2ExEx(frequency, bandwidth, symbolRate, 8, context.StreamId);
  } else if (driver.SetChannel2Ex != nullptr) {
    *result = driver.SetChannel2Ex(frequency, bandwidth, 8, 0);
  } else if (driver.SetChannel2 != nullptr) {
    *result = driver.SetChannel2(frequency, bandwidth);
  } else if (driver.SetChannelEx != nullptr) {
    *result = driver.SetChannelEx(frequency, symbolRate, 0, 0, 5000000, 0, 0,
                                  MapQamMode(context.QamMode));
  } else if (driver.SetChannel != nullptr) {
    *result = driver.SetChannel(frequency, symbolRate, 0, 0, 5000000, 0, 0);
  } else {
    return false;
  }
  return true;
}

bool SetFrequencyOnlyChannel(const SourceContext& context, int32_t* result) {
  const DriverFunctions& driver = DriverTable;
  const int32_t frequency = Times1000(context.Frequency);  // MHz to kHz
  const int32_t bandwidth = MapBandwidth(context.Bandwidth);
  if (driver.SetChannel2 != nullptr) {
    *result = driver.SetChannel2(frequency, bandwidth);
  } else if (driver.SetChannelEx != nullptr) {
    *result = driver.SetChannelEx(frequency, bandwidth, 0, 0, 6000000, 0, 0, 0);
  } else if (driver.SetChannel != nullptr) {
    *result = driver.SetChannel(frequency, bandwidth, 0, 0, 6000000, 0, 0);
  } else {
    return false;
  }
  return true;
}

// --- The tuned-channel line -----------------------------------------------------

// A kHz value shown in MHz with three decimals, as "%.3f" of value / 1000.0
// gives it in the C locale. Built from the integer so that the decimal point
// is a full stop whatever locale the host has set.
struct Thousandths {
  const char* Sign;
  unsigned Whole;
  unsigned Fraction;
};

Thousandths SplitThousandths(int32_t value) {
  const uint32_t magnitude =
      value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return {value < 0 ? "-" : "", magnitude / 1000, magnitude % 1000};
}

unsigned BandwidthMhz(const SourceContext& context) {
  return static_cast<unsigned>(MapBandwidth(context.Bandwidth) / 1000);
}

void DescribeSatellite(const SourceContext& context) {
  snprintf(TunerDescription, sizeof TunerDescription, "%dMHz, %s, SR: %uKS", context.Frequency,
           context.Polarization > 0 ? "H/L" : "V/R", static_cast<unsigned>(context.SymbolRate));
}

void DescribeTerrestrial(const SourceContext& context) {
  const Thousandths mhz = SplitThousandths(context.Frequency);
  snprintf(TunerDescription, sizeof TunerDescription, "%s%u.%03uMHz, BW: %uMHz", mhz.Sign,
           mhz.Whole, mhz.Fraction, BandwidthMhz(context));
}

void DescribeCable(const SourceContext& context) {
  const Thousandths mhz = SplitThousandths(context.Frequency);
  snprintf(TunerDescription, sizeof TunerDescription, "%s%u.%03u MHz, SR: %u KS", mhz.Sign,
           mhz.Whole, mhz.Fraction, static_cast<unsigned>(context.SymbolRate));
}

void DescribeFrequencyOnly(const SourceContext& context) {
  snprintf(TunerDescription, sizeof TunerDescription, "%dMHz, BW: %uMHz", context.Frequency,
           BandwidthMhz(context));
}

// --- Tuner groups ---------------------------------------------------------------

struct TunerGroup {
  int32_t (*Prepare)(const SourceContext& context);  // null: nothing before the tune
  bool (*SetChannel)(const SourceContext& context, int32_t* result);
  void (*Describe)(const SourceContext& context);
};

const TunerGroup kSatellite = {PrepareSatellite, SetSatelliteChannel, DescribeSatellite};
const TunerGroup kTerrestrial = {nullptr, SetTerrestrialChannel, DescribeTerrestrial};
const TunerGroup kCable = {nullptr, SetCableChannel, DescribeCable};
const TunerGroup kFrequencyOnly = {nullptr, SetFrequencyOnlyChannel, DescribeFrequencyOnly};

struct TunerTypeRange {
  int32_t First;
  int32_t Last;
  const TunerGroup* Group;
};

const TunerTypeRange kTunerTypes[] = {
    // tuner types   group
    {6, 7, &kTerrestrial},
    {8, 9, &kCable},
    {10, 12, &kFrequencyOnly},
};

// Every type not listed, negative ones included, is a satellite tuner.
const TunerGroup& GroupOfTunerType(int32_t type) {
  for (const TunerTypeRange& range : kTunerTypes) {
    if (type >= range.First && type <= range.Last) return *range.Group;
  }
  return kSatellite;
}

}  // namespace

extern "C" int32_t TARVIO_CDECL Quorvel_Tune(void) {
  // Before Quorvel_Init and after Quorvel_DeInit there is no record to tune
  // from; the driver is left alone.
  if (HostContext == nullptr) return 0;
  if (EnsureDevicesChecked() == 0) return 0;
  const SourceContext& context = *HostContext;
  if (DeviceHandle == 0 && context.SilentMode == 0) {
    PlatformMessageBox(nullptr, "Device not started", "Error", PlatformIconError);
    return 0;
  }

  // The driver may change its tuner type, so it is asked on every tune.
  const TunerGroup& group = GroupOfTunerType(DriverTunerType(DriverTable));
  int32_t result = 0;
  if (group.Prepare != nullptr) result = group.Prepare(context);
  // With no entry point of the family the result stays that of the steps
  // before; SetChannel is mandatory, so a bound driver always has one.
  group.SetChannel(context, &result);
  group.Describe(context);
  if (result != 0) return result;

  if (context.SilentMode == 0) {
    PlatformMessageBox(GetHostWindow(&context), "Failed tune", SourceDescription,
                       PlatformIconError);
  }
  return 0;
}

extern "C" int32_t TARVIO_CDECL Quorvel_SendDiSEqC(intptr_t first, intptr_t second) {
  if (EnsureDevicesChecked() == 0) return 0;
  // Raw commands go through SendDiseqCmd only, never SendDiseqCmdEx.
  if (DriverTable.SendDiseqCmd == nullptr) return 0;
  if (!DriverCapsAllow(DriverTable, CapsDiseqcCommand)) return 0;
  return DriverTable.SendDiseqCmd(first, second);
}
