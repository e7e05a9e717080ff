// The three status lines the host polls: signal, tuned channel, RF/SNR/BER.
// Each call asks the driver afresh; nothing is cached.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "capture/fixed_text.h"
#include "driver/caps.h"
#include "plugin/copy_text.h"
#include "plugin/exports.h"
#include "plugin/shared_state.h"

namespace {

// The driver's StatisticRecord: exactly 16 bytes are lent to it.
enum : size_t {
  kStatisticSize = 16,
  kStatisticLocked = 0,
  kStatisticQuality = 4,
  kStatisticSignalPresent = 8,
  kStatisticStrength = 12,
};

// One buffer serves both signal-information records; the driver writes
// within these 140 bytes.
enum : size_t { kSignalInfoBufferSize = 140 };

// Where a signal-information record keeps the fields of the misc line, and
// the capability bit that lets its entry point be called.
struct SignalInfoLayout {
  int32_t CapsBit;
  size_t RfLevelOffset;  // int32, dBm
  size_t SnrOffset;      // double, dB
  size_t BerOffset;      // double
};

//                                       caps bit         RfLevel  Snr  Ber
const SignalInfoLayout kSignalInfoLayout = {CapsSignalInfo, 88, 96, 104};
const SignalInfoLayout kSignalInfo2Layout = {CapsSignalInfo2, 108, 112, 120};

// Terrestrial, cable and frequency-only tuners report through SignalInfo2.
bool UsesSignalInfo2(int32_t tunerType) { return tunerType >= 6 && tunerType <= 12; }

int32_t ReadInt32(const unsigned char* record, size_t offset) {
  int32_t value;
  memcpy(&value, record + offset, sizeof value);
  return value;
}

double ReadDouble(const unsigned char* record, size_t offset) {
  double value;
  memcpy(&value, record + offset, sizeof value);
  return value;
}

// Truncation toward zero; a value that is not a number gives 0 and one
// beyond the 32-bit range gives the nearest end of it.
int32_t StrengthFromFloat(float value) {
  if (value != value) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A misc line, bounded at the host's 128 bytes: absurd values from the driver
// do not fit, and the line is cut and terminated.
// NOLINTNEXTLINE(cert-dcl50-cpp): printf's own form, its arguments checked by the attribute
__attribute__((format(printf, 2, 3))) void WriteMiscLine(char* out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(out, kTextSize, format, arguments);
  va_end(arguments);
}

const char* LockWord(bool present, bool locked) {
  if (!present) return "NO SIGNAL";
  return locked ? "LOCKED" : "NO LOCK";
}

}  // namespace

// A null buffer from the host is taken as nowhere to write: no line, no call.
extern "C" int32_t TARVIO_CDECL Quorvel_GetSignalString(char* out) {
  if (out == nullptr) return 1;
  out[0] = '\0';
  if (DeviceHandle == 0) return 1;

  int32_t strength = 0;
  int32_t quality = 0;
  bool present = false;
  bool locked = false;
  bool answered = false;
  if (DriverTable.Statistic != nullptr) {
    unsigned char record[kStatisticSize] = {};
    if (DriverTable.Statistic(record) != 0) {
      strength = ReadInt32(record, kStatisticStrength);
      quality = ReadInt32(record, kStatisticQuality);
      present = ReadInt32(record, kStatisticSignalPresent) != 0;
      locked = ReadInt32(record, kStatisticLocked) != 0;
      answered = true;
    }
  }
  if (!answered && DriverTable.GetSignal != nullptr) {
    if (DriverTable.GetSignal(&strength, &quality) != 0) {
      present = strength > 0;
      locked = quality > 10;
      answered = true;
    }
  }
  if (!answered && DriverTable.GetSignalStrength != nullptr) {
    float value = 0.0f;
    if (DriverTable.GetSignalStrength(&value, &quality) != 0) {
      strength = StrengthFromFloat(value);
      present = strength > 0;
      locked = quality > 10;
    }
  }
  // Nothing answered leaves present false: "NO SIGNAL".
  snprintf(out, kTextSize, "%d%% Quality: %d%% %s", static_cast<int>(strength),
           static_cast<int>(quality), LockWord(present, locked));
  return 1;
}

extern "C" int32_t TARVIO_CDECL Quorvel_GetTunerString(char* out) {
  if (out == nullptr) return 1;
  out[0] = '\0';
  if (DeviceHandle != 0) CopyText(out, kTextSize, TunerDescription);
  return 1;
}

extern "C" int32_t TARVIO_CDECL Quorvel_GetMiscString(char* out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  if (DeviceHandle == 0) return 0;

  const int32_t tunerType = DriverTunerType(DriverTable);

  // Only the record that belongs to the tuner family is tried.
  const bool second = UsesSignalInfo2(tunerType);
  const SignalInfoLayout& layout = second ? kSignalInfo2Layout : kSignalInfoLayout;
  SignalInfo_Fn signalInfo = second ? DriverTable.SignalInfo2 : DriverTable.SignalInfo;
  if (signalInfo != nullptr && DriverCapsAllow(DriverTable, layout.CapsBit)) {
    alignas(8) unsigned char record[kSignalInfoBufferSize] = {};
    int32_t result = signalInfo(record);
    if (result != 0) {
      char snr[kFixedTextSize];
      char ber[kFixedTextSize];
      FormatFixed(snr, sizeof snr, ReadDouble(record, layout.SnrOffset), 1);
      FormatFixed(ber, sizeof ber, ReadDouble(record, layout.BerOffset), 7);
      WriteMiscLine(out, "RF:%ddBm SNR:%sdB BER:%s",
                    static_cast<int>(ReadInt32(record, layout.RfLevelOffset)), snr, ber);
      return result;
    }
  }

  if (DriverTable.GetSignalEx == nullptr || !DriverCapsAllow(DriverTable, CapsSignalEx)) {
    return 0;
  }
  float snr = 0.0f;
  float ber = 0.0f;
  int32_t result = DriverTable.GetSignalEx(&snr, &ber);
  if (result == 0) return 0;
  char snrText[kFixedTextSize];
  char berText[kFixedTextSize];
  FormatFixed(snrText, sizeof snrText, static_cast<double>(snr), 1);
  FormatFixed(berText, sizeof berText, static_cast<double>(ber), 7);
  WriteMiscLine(out, "SNR: %sdB BER: %s", snrText, berText);
  return result;
}
