/*
 * Asks for a tuner family's values on a terminal and writes the same values as command-line text.
 * Both jobs walk the table that FieldsOf picks, so questions and arguments keep one order. Rows
 * point to members of the record, which lets one loop serve each family; ATSC borrows the single
 * frequency row but has its own question and answer rules. Answers wait in a local array until the
 * last one is in, then go to the record together.
 */
#include "tools/probe/helper/tune_prompt.h"

#include <string.h>

#include <string_view>

#include "host/source_context.h"
#include "tools/probe/helper/atsc_channels.h"
#include "tools/text/number_text.h"

// One question, the member it fills and the inclusive limits of a typed answer.
struct PromptField {
  const char* Question;
  int32_t SourceContext::*Field;
  int32_t Minimum;
  int32_t Maximum;
};

// The order of the rows is also the order of the command-line values, so moving a row changes
// both. Answers may be hexadecimal: a modulation of 0x20005 is read as 131077, within the limit.
static const PromptField kSatelliteFields[] = {
    {"Frequency (MHz)", &SourceContext::Frequency, 1, 100000},
    {"Polarization (0 vertical/RHCP, 1 horizontal/LHCP)", &SourceContext::Polarization, 0, 1},
    {"Symbol rate (kS/s)", &SourceContext::SymbolRate, 1, 100000},
    {"LNB frequency (MHz)", &SourceContext::LnbFrequency, 0, 100000},
    {"22 kHz tone (0 off, 1 on)", &SourceContext::Tone22k, 0, 1},
    {"Modulation mode (0-10, 11+ none; may add 0x10000-0x60000)", &SourceContext::Modulation, 0,
     0x7FFFF},
    {"FEC selection (code-rate index, 0-10 by the modulation)", &SourceContext::CodeRate, 0, 10},
    {"DiSEqC input (0 none, 1-4, 5-6)", &SourceContext::DiseqcInput, 0, 6},
    {"Stream id (-1 none)", &SourceContext::StreamId, -1, 0x7FFFFFFF},
};

// Frequency is in kHz here and in the cable table but in MHz for satellite, and nothing converts
// it: 474 MHz is typed as 474000.
static const PromptField kTerrestrialFields[] = {
    {"Frequency (kHz)", &SourceContext::Frequency, 1, 2000000},
    {"Inversion (0 or 1)", &SourceContext::Inversion, 0, 1},
    {"Bandwidth (0 = 6, 1 = 7, 2 = 8 MHz)", &SourceContext::Bandwidth, 0, 2},
    {"Stream id (-1 none)", &SourceContext::StreamId, -1, 255},
};

static const PromptField kCableFields[] = {
    {"Frequency (kHz)", &SourceContext::Frequency, 1, 2000000},
    {"Symbol rate (kS/s)", &SourceContext::SymbolRate, 1, 100000},
    {"QAM (0=16 1=32 2=64 3=128 4=256)", &SourceContext::QamMode, 0, 4},
    {"Inversion (0 or 1)", &SourceContext::Inversion, 0, 1},
    {"Bandwidth (0 = 6, 1 = 7, 2 = 8 MHz)", &SourceContext::Bandwidth, 0, 2},
};

// ATSC uses this row for its member and the count only. ParseAtscAnswer has the limits 1 and
// 100000 written out again, so change them together.
static const PromptField kFrequencyFields[] = {
    {"Frequency (MHz)", &SourceContext::Frequency, 1, 100000},
};

// Reads one line; false at the end of input.
static bool ReadLine(FILE* in, char* line, size_t size) {
  if (fgets(line, static_cast<int>(size), in) == nullptr) return false;
  const size_t length = strcspn(line, "\r\n");
  // No line ending in the buffer means either an overlong line or a last line without one; feof
  // tells them apart. Left unread, the rest would be taken as the answer to the next question.
  if (line[length] == '\0' && feof(in) == 0) {
    // Longer than the buffer: drop the rest of the line.
    int c;
    while ((c = fgetc(in)) != EOF && c != '\n') {
    }
  }
  line[length] = '\0';
  return true;
}

// A decimal number, or a hexadecimal one after 0x (never octal: a leading 0
// is decimal), with blanks around it.
static bool ParseInt32(const char* text, int32_t* value) {
  std::string_view answer = text;
  const size_t first = answer.find_first_not_of(" \t");
  answer = first == std::string_view::npos ? std::string_view() : answer.substr(first);
  // For a blank text the search returns npos, and npos + 1 wraps to 0, so the answer becomes empty
  // without a case of its own.
  answer = answer.substr(0, answer.find_last_not_of(" \t") + 1);
  return ParseWholeNumber(answer, INT32_MIN, INT32_MAX, NumberBase::DecimalOrHex, value);
}

// ATSC: a frequency in MHz, or 0 and a channel number ("022" is channel 22).
static bool ParseAtscAnswer(const char* text, int32_t* frequency) {
  while (*text == ' ' || *text == '\t') ++text;
  int32_t number = 0;
  if (!ParseInt32(text, &number) || number < 0) return false;
  // The first character decides, not the value: "022" is channel 22, while "22" is 22 MHz. "0x16"
  // also starts with 0 and so means channel 22.
  if (text[0] == '0') {
    const int32_t centre = AtscCentreFrequency(number);
    // A frequency of 0 means that the number is no channel.
    if (centre == 0) return false;
    *frequency = centre;
    return true;
  }
  if (number < 1 || number > 100000) return false;
  *frequency = number;
  return true;
}

// The questions of a family, in the order of its command-line values.
static const PromptField* FieldsOf(PromptFamily family, size_t* count) {
  switch (family) {
    case PromptFamily::Satellite:
      *count = sizeof kSatelliteFields / sizeof kSatelliteFields[0];
      return kSatelliteFields;
    case PromptFamily::Terrestrial:
      *count = sizeof kTerrestrialFields / sizeof kTerrestrialFields[0];
      return kTerrestrialFields;
    case PromptFamily::Cable:
      *count = sizeof kCableFields / sizeof kCableFields[0];
      return kCableFields;
    case PromptFamily::Atsc:
    // Both families leave the switch for the single frequency row below.
    case PromptFamily::FrequencyOnly:
      break;
  }
  *count = sizeof kFrequencyFields / sizeof kFrequencyFields[0];
  return kFrequencyFields;
}

std::string TuningArgumentsText(PromptFamily family, const SourceContext& record) {
  size_t count = 0;
  const PromptField* fields = FieldsOf(family, &count);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // The stream is not a tuning argument: --stream gives it.
    if (fields[i].Field == &SourceContext::StreamId) continue;
    if (!text.empty()) text += ' ';
    // The member pointer is applied last, to fields[i].Field as a whole. Terrestrial values of
    // 474000, 0 and 2 give "474000 0 2".
    text += std::to_string(record.*fields[i].Field);
  }
  return text;
}

int32_t AskTuningParameters(PromptFamily family, SourceContext* record, FILE* in, FILE* out) {
  size_t count = 0;
  const PromptField* fields = FieldsOf(family, &count);
  // Answers are collected first: an interrupted dialog changes nothing.
  int32_t answers[16];
  // The largest table has nine rows; one with more than sixteen would need a longer answers array.
  for (size_t i = 0; i < count; ++i) {
    const int32_t current = record->*fields[i].Field;
    for (;;) {
      if (family == PromptFamily::Atsc) {
        fprintf(out, "Frequency (MHz, or 0 and the channel number, e.g. 022) [%d]: ",
                static_cast<int>(current));
      } else {
        fprintf(out, "%s [%d]: ", fields[i].Question, static_cast<int>(current));
      }
      // The prompt ends without a newline, so a buffered stream could hold it back while ReadLine
      // waits.
      fflush(out);
      char line[128];
      if (!ReadLine(in, line, sizeof line)) {
        fputc('\n', out);
        return 0;
      }
      // An empty or blank answer keeps the current value without checking it against the limits.
      if (line[strspn(line, " \t")] == '\0') {
        answers[i] = current;
        break;
      }
      int32_t value = 0;
      if (family == PromptFamily::Atsc) {
        // A channel is stored as its frequency, so the next dialog offers that frequency as the
        // default.
        if (ParseAtscAnswer(line, &value)) {
          answers[i] = value;
          break;
        }
        fprintf(out, "  not a valid value: give a frequency from 1 to 100000 MHz, or 0 and a "
                     "channel number from 2 to 69\n");
        continue;
      }
      // Kept apart from the range check so that the message can tell "abc" from a number outside
      // the limits.
      const bool number = ParseInt32(line, &value);
      if (number && value >= fields[i].Minimum && value <= fields[i].Maximum) {
        answers[i] = value;
        break;
      }
      fprintf(out, "  not a valid value: %s; allowed: %d to %d\n",
              number ? "out of range" : "not a whole number",
              static_cast<int>(fields[i].Minimum), static_cast<int>(fields[i].Maximum));
    }
  }
  for (size_t i = 0; i < count; ++i) record->*fields[i].Field = answers[i];
  return 1;
}
