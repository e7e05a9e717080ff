/*
 * Builds JSON by appending to strings, with no tree behind it. The value functions return finished
 * JSON text, while the object and the list only set commas between what they are given and get
 * their brackets when the text is asked for. Values go in unchecked, so a caller quotes a text
 * before adding it.
 */
#include "tools/probe/report/json_text.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>

std::string JsonQuoted(const std::string& text, HighBytes high) {
  std::string out = "\"";
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && high == HighBytes::Latin1)) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonOptionalText(const std::string& text, HighBytes high) {
  return text.empty() ? "null" : JsonQuoted(text, high);
}

std::string JsonNumber(double value, const char* format) {
  if (!isfinite(value)) return "null";
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

std::string JsonUnsigned(uint64_t value) {
  char text[32];
  snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
}

std::string JsonSigned(int64_t value) {
  char text[32];
  snprintf(text, sizeof text, "%" PRId64, value);
  return text;
}

void JsonObject::Add(const char* name, const std::string& value) {
  if (!Fields.empty()) Fields += ',';
  Fields += JsonQuoted(name, HighBytes::Latin1) + ':' + value;
}

void JsonObject::AddFields(const JsonObject& other) {
  // Without this return, an empty other would leave a comma with nothing after it.
  if (other.Fields.empty()) return;
  if (!Fields.empty()) Fields += ',';
  Fields += other.Fields;
}

void JsonList::Add(const std::string& item) {
  if (!Items.empty()) Items += ',';
  Items += item;
}
