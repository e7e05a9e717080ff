/*
 * Reads signal figures out of two status lines by matching them character for character, and turns
 * the figures back into text. The small readers share a cursor that moves only on success, so the
 * parsers chain them and stop at the first mismatch. Each parser clears its own flags first and
 * stores values only after the whole line has matched, so the two can fill one record in either
 * order. The naming functions go by those flags.
 */
#include "tools/probe/helper/status_figures.h"

#include <stdio.h>
#include <string.h>

#include <string_view>

#include "tools/text/number_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optionally negative decimal integer, as "%d" writes it.
bool ReadInteger(const char** at, int32_t* value) {
  const char* p = *at;
  if (*p == '-') ++p;
  if (!IsDigit(*p)) return false;
  while (IsDigit(*p)) ++p;
  const std::string_view number(*at, static_cast<size_t>(p - *at));
  // The longest value, "-2147483648", has 11 characters; a longer run of digits is refused even if
  // it is only padded with zeros.
  if (number.size() > 11 ||
      !ParseWholeNumber(number, INT32_MIN, INT32_MAX, NumberBase::Decimal, value)) {
    return false;
  }
  *at = p;
  return true;
}

// A fixed-point number, as "%.1f" and "%.7f" write it.
bool ReadFixed(const char** at, double* value) {
  const char* p = *at;
  if (*p == '-') ++p;
  if (!IsDigit(*p)) return false;
  while (IsDigit(*p)) ++p;
  // The fraction is optional, but a point needs a digit after it: "12" passes, "12." fails.
  if (*p == '.') {
    ++p;
    if (!IsDigit(*p)) return false;
    while (IsDigit(*p)) ++p;
  }
  if (p - *at > 40) return false;
  if (!ParseDecimalNumber(std::string_view(*at, static_cast<size_t>(p - *at)), value)) return false;
  *at = p;
  return true;
}

bool Expect(const char** at, const char* literal) {
  const size_t length = strlen(literal);
  // strncmp stops at the line's terminating null, so a line shorter than the literal is not read
  // past its end.
  if (strncmp(*at, literal, length) != 0) return false;
  *at += length;
  return true;
}

}  // namespace

void ParseSignalLine(const char* line, SignalFigures* figures) {
  // Strength and quality keep their former values when the line does not match, so they mean
  // something only while HaveSignal is set.
  figures->HaveSignal = false;
  figures->Lock = LockState::Unknown;
  if (line == nullptr) return;
  const char* at = line;
  int32_t strength = 0;
  int32_t quality = 0;
  if (!ReadInteger(&at, &strength) || !Expect(&at, "% Quality: ") ||
      !ReadInteger(&at, &quality) || !Expect(&at, "% ")) {
    return;
  }
  LockState lock = LockState::Unknown;
  // The state must be the whole rest of the line; even a trailing blank makes the line give no
  // figures.
  if (strcmp(at, "LOCKED") == 0) {
    lock = LockState::Locked;
  } else if (strcmp(at, "NO LOCK") == 0) {
    lock = LockState::NoLock;
  } else if (strcmp(at, "NO SIGNAL") == 0) {
    lock = LockState::NoSignal;
  } else {
    return;
  }
  figures->HaveSignal = true;
  figures->StrengthPercent = strength;
  figures->QualityPercent = quality;
  figures->Lock = lock;
}

void ParseMiscLine(const char* line, SignalFigures* figures) {
  figures->HaveRf = false;
  figures->HaveSnrBer = false;
  if (line == nullptr) return;
  const char* at = line;
  int32_t rf = 0;
  double snr = 0;
  double ber = 0;
  // A failed match leaves the cursor at the start for the second form. Once "RF:" has matched, the
  // second form is no longer tried.
  if (Expect(&at, "RF:")) {
    if (!ReadInteger(&at, &rf) || !Expect(&at, "dBm SNR:") || !ReadFixed(&at, &snr) ||
        !Expect(&at, "dB BER:") || !ReadFixed(&at, &ber) || *at != '\0') {
      return;
    }
    figures->HaveRf = true;
    figures->RfDbm = rf;
  } else if (!Expect(&at, "SNR: ") || !ReadFixed(&at, &snr) || !Expect(&at, "dB BER: ") ||
             !ReadFixed(&at, &ber) || *at != '\0') {
    return;
  }
  figures->HaveSnrBer = true;
  figures->SnrDb = snr;
  figures->Ber = ber;
}

const char* LockWord(LockState lock) {
  switch (lock) {
    case LockState::Locked:
      return "locked";
    case LockState::NoLock:
      return "no lock";
    case LockState::NoSignal:
      return "no signal";
    case LockState::Unknown:
      break;
  }
  return nullptr;
}

std::vector<NamedFigure> NameFigures(const SignalFigures& figures) {
  std::vector<NamedFigure> named;
  char text[64];
  if (figures.HaveSignal) {
    snprintf(text, sizeof text, "strength %d%%", static_cast<int>(figures.StrengthPercent));
    named.push_back({SignalPart::Strength, text});
    snprintf(text, sizeof text, "quality %d%%", static_cast<int>(figures.QualityPercent));
    named.push_back({SignalPart::Quality, text});
    // Text cannot be built from a null pointer, which LockWord returns for Unknown.
    // ParseSignalLine sets HaveSignal only with a known state; other code that fills the record
    // must do the same.
    named.push_back({SignalPart::Lock, LockWord(figures.Lock)});
  }
  if (figures.HaveRf) {
    snprintf(text, sizeof text, "RF %d dBm", static_cast<int>(figures.RfDbm));
    named.push_back({SignalPart::Rf, text});
  }
  if (figures.HaveSnrBer) {
    snprintf(text, sizeof text, "SNR %.1f dB", figures.SnrDb);
    named.push_back({SignalPart::Snr, text});
    snprintf(text, sizeof text, "BER %.2g", figures.Ber);
    named.push_back({SignalPart::Ber, text});
  }
  return named;
}

std::string DescribeSignal(const SignalFigures& figures) {
  std::string text;
  for (const NamedFigure& figure : NameFigures(figures)) {
    if (!text.empty()) text += ", ";
    text += figure.Text;
  }
  return text;
}
