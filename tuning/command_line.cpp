// Tuning arguments from the host's command line: Quorvel_ParseCommandLine and
// the four family parsers. The argument format follows the tuner type that
// enumeration recorded for the device the record names.
#include "tuning/command_line.h"

#include "devices/enumeration.h"
#include "host/helper.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "plugin/shared_state.h"
#include "tuning/scan.h"

int32_t ShowTuneDialog = 1;

void ResetCommandLine() { ShowTuneDialog = 1; }

namespace {

struct ArgumentFamily {
  const char* Caption;  // of the usage message box
  const char* Usage;
  int Conversions;    // "%d" conversions in the scan format
  int MinimumValues;  // values that must be stored for success
};

const ArgumentFamily kSatellite = {
    "Satellite source",
    "Usage for this source: freq pol sr lnbf 22khz mode fec {input}\n\n"
    "freq = frequency to tune\n"
    "pol = 0 vertical/RHCP 1 horizontal/LHCP\n"
    "sr = symbol rate\n"
    "lnbf = LNB frequency\n"
    "22k = 22KHz tone enable\n"
    "mode = modulation mode (see readme)\n"
    "FEC = code rate selection (see readme)\n"
    "input = select DiSEqC input number (1-4) - optional",
    8, 7};

const ArgumentFamily kTerrestrial = {
    "Terrestial source",
    "Usage for this source: freq inversion bandwidth\n\n"
    "freq = frequency to tune in KHz\n"
    "inversion = inverted spectrum (0 or 1)\n"
    "bandwidth = bandwidth of signal (0 = 6, 1 = 7, 2 = 8 MHz)",
    3, 3};

const ArgumentFamily kCable = {
    "Cable source",
    "Usage for this source: freq sr QAM inversion bandwidth\n\n"
    "freq = frequency to tune in KHz\n"
    "sr = symbol rate\n"
    "QAM = QAM Mode (0=QAM-16 1=QAM-32 2=QAM-64 3=QAM-128 4=QAM-256)\n"
    "inversion = inverted spectrum (0 or 1)\n"
    "bandwidth = bandwidth of signal (0 = 6, 1 = 7, 2 = 8 MHz)",
    5, 5};

const ArgumentFamily kAtsc = {
    "ATSC-terrestial source",
    "Usage for this source: freq\n\n"
    "freq = frequency to tune in MHz or prefix with 0 for channel number, e.g. 022 for channel 22",
    1, 1};

// Scans, applies the success rule and shows the usage message on failure.
int32_t ScanFamily(const ArgumentFamily& family, const char* text, int32_t quiet,
                   int32_t* const* fields) {
  int stored = ScanIntegers(text, fields, family.Conversions);
  if (stored >= family.MinimumValues) return 1;  // ScanEndOfInput fails too
  if (quiet == 0) PlatformMessageBox(nullptr, family.Usage, family.Caption, PlatformIconError);
  return 0;
}

// The record's fields for each family, in the order of its format.
int32_t ParseSatelliteRecord(SourceContext* r, char* text, int32_t quiet) {
  return ParseSatelliteArguments(text, quiet, &r->Frequency, &r->Polarization, &r->SymbolRate,
                                 &r->LnbFrequency, &r->Tone22k, &r->Modulation, &r->CodeRate,
                                 &r->DiseqcInput);
}
int32_t ParseTerrestrialRecord(SourceContext* r, char* text, int32_t quiet) {
  return ParseTerrestrialArguments(text, quiet, &r->Frequency, &r->Inversion, &r->Bandwidth);
}
int32_t ParseCableRecord(SourceContext* r, char* text, int32_t quiet) {
  return ParseCableArguments(text, quiet, &r->Frequency, &r->SymbolRate, &r->QamMode,
                             &r->Inversion, &r->Bandwidth);
}
int32_t ParseAtscRecord(SourceContext* r, char* text, int32_t quiet) {
  return ParseAtscArguments(text, quiet, &r->Frequency);
}

// The parser by the TunerType recorded in the device's entry; a type in no
// row has no parser.
struct ParserRow {
  int32_t FirstType;
  int32_t LastType;
  int32_t (*Parse)(SourceContext* record, char* text, int32_t quiet);
};
const ParserRow kParsers[] = {
    {1, 5, ParseSatelliteRecord},
    {6, 7, ParseTerrestrialRecord},
    {8, 9, ParseCableRecord},
    {10, 10, ParseAtscRecord},
};

const DeviceEntry* FindDevice(int32_t id) {
  for (int32_t i = 0; i < DeviceCount && i < kMaxDevices; ++i) {
    if (DeviceTable[i].Id == id) return &DeviceTable[i];
  }
  return nullptr;
}

// 1 when the text was parsed into the record.
int32_t ParseForDevice(SourceContext* record, char* text, int32_t quiet) {
  const DeviceEntry* entry = FindDevice(record->DeviceId);
  if (entry == nullptr) return 0;
  for (const ParserRow& row : kParsers) {
    if (entry->TunerType >= row.FirstType && entry->TunerType <= row.LastType) {
      return row.Parse(record, text, quiet);
    }
  }
  return 0;
}

}  // namespace

int32_t ParseSatelliteArguments(char* text, int32_t quiet, int32_t* frequency,
                                int32_t* polarization, int32_t* symbolRate,
                                int32_t* lnbFrequency, int32_t* tone22k, int32_t* modulation,
                                int32_t* codeRate, int32_t* diseqcInput) {
  // The host may rewrite the text in place; what it leaves is what is scanned.
  HelperPrepareArguments(text);
  int32_t* const fields[] = {frequency, polarization, symbolRate, lnbFrequency,
                             tone22k,   modulation,   codeRate,   diseqcInput};
  return ScanFamily(kSatellite, text, quiet, fields);
}

int32_t ParseTerrestrialArguments(char* text, int32_t quiet, int32_t* frequency,
                                  int32_t* inversion, int32_t* bandwidth) {
  int32_t* const fields[] = {frequency, inversion, bandwidth};
  return ScanFamily(kTerrestrial, text, quiet, fields);
}

int32_t ParseCableArguments(char* text, int32_t quiet, int32_t* frequency, int32_t* symbolRate,
                            int32_t* qamMode, int32_t* inversion, int32_t* bandwidth) {
  int32_t* const fields[] = {frequency, symbolRate, qamMode, inversion, bandwidth};
  return ScanFamily(kCable, text, quiet, fields);
}

int32_t ParseAtscArguments(char* text, int32_t quiet, int32_t* frequency) {
  int32_t* const fields[] = {frequency};
  if (ScanFamily(kAtsc, text, quiet, fields) == 0) return 0;
  // "022" is channel 22: the very first byte decides, before any white space.
  if (text[0] == '0') *frequency = HelperChannelToFrequency(*frequency);
  return 1;
}

extern "C" int32_t TARVIO_CDECL Quorvel_ParseCommandLine(SourceContext* context, char* text,
                                                         int32_t quiet) {
  if (text == nullptr) return 0;
  if (context == nullptr) return 0;
  if (EnsureDevicesChecked() == 0) return 0;
  if (text[0] == '\0') return 1;
  ShowTuneDialog = ParseForDevice(context, text, quiet) == 1 ? 0 : 1;
  return 1;
}
