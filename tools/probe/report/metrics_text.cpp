/*
 * Writes metric families line by line and checks the names on the way. Family comes first: it
 * writes the header lines and keeps the name, which Begin then puts in front of each sample. A
 * refused family leaves the name empty, and Sample writes nothing until the next accepted one, so
 * callers may ignore the result.
 */
#include "tools/probe/report/metrics_text.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

bool NameStart(char c, bool colon) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':');
}

bool ValidName(const char* name, bool colon) {
  // An empty name fails here too, as its first character is the terminator; the loop can therefore
  // start at the second character.
  if (name == nullptr || !NameStart(name[0], colon)) return false;
  for (const char* at = name + 1; *at != '\0'; ++at) {
    if (!NameStart(*at, colon) && !(*at >= '0' && *at <= '9')) return false;
  }
  return true;
}

bool EndsWith(const std::string& text, const char* end) {
  const std::string tail = end;
  // The size is compared first, since the subtraction would wrap around for a text shorter than
  // the ending.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// HELP texts escape the backslash and the line feed; label values the
// double quote too.
std::string Escaped(const std::string& text, bool quote) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && quote) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool MetricsText::Family(const char* name, MetricType type, const char* help) {
  // Cleared before the checks, so that the samples of a refused family do not land under the
  // previous one.
  Name.clear();
  if (!ValidName(name, true)) return false;
  const bool total = EndsWith(name, "_total");
  // Works both ways: a gauge whose name ends in _total is refused as well.
  if ((type == MetricType::Counter) != total) return false;
  Name = name;
  Lines += "# HELP " + Name + ' ' + Escaped(help != nullptr ? help : "", false) + '\n';
  Lines += "# TYPE " + Name + (type == MetricType::Counter ? " counter\n" : " gauge\n");
  return true;
}

void MetricsText::Begin(const MetricLabels& labels) {
  Lines += Name;
  bool first = true;
  for (const MetricLabel& label : labels) {
    // A label with a bad name is dropped, but its sample stays. The first valid label opens the
    // brace, so a sample without one gets no braces.
    if (!ValidName(label.Name, false)) continue;
    Lines += first ? '{' : ',';
    first = false;
    Lines += std::string(label.Name) + "=\"" + Escaped(label.Value, true) + '"';
  }
  if (!first) Lines += '}';
  Lines += ' ';
}

void MetricsText::Sample(const MetricLabels& labels, double value) {
  if (Name.empty()) return;
  Begin(labels);
  Lines += MetricValue(value) + '\n';
}

void MetricsText::Sample(const MetricLabels& labels, uint64_t value) {
  if (Name.empty()) return;
  Begin(labels);
  char text[32];
  // Printed as an integer, because a double cannot hold every count above 2^53.
  snprintf(text, sizeof text, "%" PRIu64 "\n", value);
  Lines += text;
}

std::string MetricValue(double value) {
  if (isnan(value)) return "NaN";
  if (isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char text[40];
  // The shortest of 15 to 17 digits that reads back the same.
  for (int digits = 15; digits <= 17; ++digits) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // Two bytes for one character: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}
