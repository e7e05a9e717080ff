// Quorvel_ParseCommandLine over any text: nothing is read or written outside
// the host's buffer, and the record ends up as a plain model of the scan
// rules says.
//
// Input: the first byte chooses the device's family (low 3 bits modulo 5:
// satellite, terrestrial, cable, ATSC, a type without parser) and quiet (bit
// 3); the rest, up to a 0 byte, is the argument text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "module_state.h"
#include "plugin/exports.h"
#include "plugin/reset.h"
#include "plugin/shared_state.h"

namespace {

// A pointer to member lets the tables below name a record field without having a record.
typedef int32_t SourceContext::*Field;

// MinimumValues may be less than the number of Fields: satellite text has eight conversions but
// parses with seven, leaving DiseqcInput as it was. A null Caption marks the type without a
// parser, which shows no usage box.
struct FamilyModel {
  int32_t TunerType;
  std::vector<Field> Fields;  // the format's conversions, in order
  size_t MinimumValues;
  const char* Caption;
};

// The order is part of the input format. A first byte of 0x0A has low bits 2, the cable row, and
// bit 3 set, so quiet is 1.
const FamilyModel kFamilies[] = {
    {2,
     {&SourceContext::Frequency, &SourceContext::Polarization, &SourceContext::SymbolRate,
      &SourceContext::LnbFrequency, &SourceContext::Tone22k, &SourceContext::Modulation,
      &SourceContext::CodeRate, &SourceContext::DiseqcInput},
     7, "Satellite source"},
    {7, {&SourceContext::Frequency, &SourceContext::Inversion, &SourceContext::Bandwidth}, 3,
     "Terrestial source"},
    {8,
     {&SourceContext::Frequency, &SourceContext::SymbolRate, &SourceContext::QamMode,
      &SourceContext::Inversion, &SourceContext::Bandwidth},
     5, "Cable source"},
    {10, {&SourceContext::Frequency}, 1, "ATSC-terrestial source"},
    {11, {}, 1, nullptr},
};

// Two positions are relied on below: Frequency at index 1 and DeviceId last.
const Field kAllFields[] = {&SourceContext::Inversion,    &SourceContext::Frequency,
                            &SourceContext::Polarization, &SourceContext::SymbolRate,
                            &SourceContext::LnbFrequency, &SourceContext::Tone22k,
                            &SourceContext::DiseqcInput,  &SourceContext::Bandwidth,
                            &SourceContext::Modulation,   &SourceContext::CodeRate,
                            &SourceContext::QamMode,      &SourceContext::StreamId,
                            &SourceContext::DeviceId};

constexpr int32_t kDeviceId = 7;
constexpr int32_t kChannelFrequency = 0x5A5A5A;
constexpr int32_t kShowTuneDialogBefore = 2;  // neither value the parse writes
// A different value for each index, so a field that was skipped, or written in place of another,
// shows up in the comparison.
int32_t Sentinel(size_t index) { return static_cast<int32_t>(0x7E000000u + index); }

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "mismatch: %s\n", what);
    abort();
  }
}

// The scan rules, written independently of the plug-in's scanner: tokens of
// a std::string, 64-bit arithmetic reduced modulo 2^32.
struct ModelResult {
  // True when the text ran out before any value was read, as opposed to stopping at a character
  // that does not fit.
  bool EndOfInput = false;
  std::vector<int32_t> Values;
};

// Follows the way scanf reads a run of %d. "12 -3 x" with three conversions gives 12 and -3 and
// stops at x; blanks alone give no value and set EndOfInput.
ModelResult ModelScan(const std::string& text, size_t conversions) {
  static const std::string kWhiteSpace = " \t\n\v\f\r";
  static const std::string kDigits = "0123456789";
  const uint64_t modulus = uint64_t{1} << 32;
  ModelResult result;
  size_t at = 0;
  while (result.Values.size() < conversions) {
    while (at < text.size() && kWhiteSpace.find(text[at]) != std::string::npos) ++at;
    if (at == text.size()) {
      result.EndOfInput = result.Values.empty();
      break;
    }
    bool negative = false;
    // The sign is consumed before the digit test, so a lone "-" ends the scan without a value and
    // without EndOfInput.
    if (text[at] == '-' || text[at] == '+') negative = text[at++] == '-';
    if (at == text.size() || kDigits.find(text[at]) == std::string::npos) break;
    uint64_t magnitude = 0;
    while (at < text.size() && kDigits.find(text[at]) != std::string::npos) {
      // Reducing at each digit keeps the magnitude below 2^32, so the multiplication cannot
      // overflow 64 bits however long the number is. 4294967297 becomes 1.
      magnitude = (magnitude * 10 + static_cast<uint64_t>(text[at] - '0')) % modulus;
      ++at;
    }
    // The second reduction is for "-0", where the subtraction alone would give 2^32 instead of 0.
    uint64_t wrapped = negative ? (modulus - magnitude) % modulus : magnitude;
    int64_t value = static_cast<int64_t>(wrapped);
    // Maps the upper half to negative numbers: "-1" wraps to 4294967295 and comes out as -1, and
    // 2147483648 becomes -2147483648.
    if (wrapped >= modulus / 2) value -= static_cast<int64_t>(modulus);
    result.Values.push_back(static_cast<int32_t>(value));
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no family to choose, and size - 1 below would wrap around.
  if (size == 0) return 0;
  const FamilyModel& family = kFamilies[(data[0] & 7) % 5];
  const int32_t quiet = (data[0] >> 3) & 1;
  const char* input = reinterpret_cast<const char*>(data + 1);
  // The fuzzer's data need not hold a 0 byte, so the search is bounded by what follows the first
  // byte.
  const size_t length = strnlen(input, size - 1);

  // The host's buffer, exactly sized: any access past the terminator is
  // outside the allocation.
  char* text = static_cast<char*>(malloc(length + 1));
  memcpy(text, input, length);
  text[length] = '\0';

  // Inputs share one process, so what the last one left is reset first; the settings below must
  // come after both resets.
  ResetPluginState();
  ResetFakes();
  DeviceCheckResult = 1;
  DeviceCount = 1;
  DeviceTable[0] = DeviceEntry{kDeviceId, "Tuner", family.TunerType};
  ShowTuneDialog = kShowTuneDialogBefore;
  Fake().ChannelFrequencyResult = kChannelFrequency;
  // The host's helper may rewrite the satellite text in place.
  Fake().PrepareArguments = [](char* arguments) {
    for (char* c = arguments; *c != '\0'; ++c) {
      if (*c == ',') *c = ' ';
    }
  };
  SourceContext* record = static_cast<SourceContext*>(calloc(1, sizeof(SourceContext)));
  for (size_t i = 0; i < std::size(kAllFields); ++i) record->*kAllFields[i] = Sentinel(i);
  // Replaces the sentinel with the id of the one device in the table, which ties the record to the
  // chosen family.
  record->DeviceId = kDeviceId;

  Check(Quorvel_ParseCommandLine(record, text, quiet) == 1, "result");

  // The model of what the parse leaves.
  std::string expectedText(input, length);
  // Just the satellite row has a type this low. For the others a comma stays and ends the scan, so
  // "5,6" yields the single value 5.
  if (family.TunerType <= 5) {
    for (char& c : expectedText) c = c == ',' ? ' ' : c;
  }
  std::vector<int32_t> expectedFields;
  for (size_t i = 0; i < std::size(kAllFields); ++i) expectedFields.push_back(Sentinel(i));
  expectedFields.back() = kDeviceId;
  bool parsed = false;
  bool channel = false;
  if (length > 0 && !family.Fields.empty()) {
    ModelResult scan = ModelScan(expectedText, family.Fields.size());
    // Values count even when the parse fails as a whole: terrestrial "5 6" sets Frequency to 5 and
    // Inversion to 6, leaves Bandwidth alone and is not parsed.
    for (size_t v = 0; v < scan.Values.size(); ++v) {
      for (size_t i = 0; i < std::size(kAllFields); ++i) {
        if (kAllFields[i] == family.Fields[v]) expectedFields[i] = scan.Values[v];
      }
    }
    parsed = !scan.EndOfInput && scan.Values.size() >= family.MinimumValues;
    // For ATSC a leading 0 marks a channel number: "012" scans as 12, helper 14 is asked about 12,
    // and its answer replaces the frequency. In " 012" the first character is a space, so 12 stays
    // the frequency.
    channel = parsed && family.TunerType == 10 && expectedText[0] == '0';
    if (channel) {
      bool asked = !Fake().Calls.empty() &&
                   Fake().Calls.back() == FakeFormatCall("Helper14", scan.Values[0]);
      Check(asked, "channel number");
      expectedFields[1] = kChannelFrequency;
    }
  }

  for (size_t i = 0; i < std::size(kAllFields); ++i) {
    Check(record->*kAllFields[i] == expectedFields[i], "field value");
  }
  Check(expectedText == std::string(text), "text after the parse");
  // Three outcomes: empty text leaves the 2 set before the call, a parsed text gives 0, and any
  // other text gives 1.
  Check(ShowTuneDialog == (length == 0 ? kShowTuneDialogBefore : parsed ? 0 : 1), "ShowTuneDialog");
  bool usage = length > 0 && family.Caption != nullptr && !parsed && quiet == 0;
  Check(Fake().MessageBoxes.size() == (usage ? 1u : 0u), "usage box shown");
  if (usage) Check(Fake().MessageBoxes[0].Caption == family.Caption, "usage caption");
  size_t helperCalls = CallsStartingWith("Helper").size();
  // At most one call is due, since the rewrite belongs to satellite types and the channel lookup
  // to type 10.
  size_t expectedHelperCalls = (length > 0 && family.TunerType <= 5 ? 1 : 0) + (channel ? 1 : 0);
  Check(helperCalls == expectedHelperCalls, "helper calls");

  free(record);
  free(text);
  return 0;
}
