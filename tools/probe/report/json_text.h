// JSON as the probe writes it: one escaper, the values, and one way to build
// objects and lists. Every JSON text of the probe is built from these.
#pragma once

#include <stdint.h>

#include <string>

// How a text's bytes from 0x80 up are written: as the characters of the same
// number (Latin-1: the plug-in's single-byte texts in the system's code
// page), or as they are (UTF-8 already: the names read from the stream).
enum class HighBytes { Latin1, Utf8 };

// A JSON string, quotes included; control characters (and 0x7F) escaped.
std::string JsonQuoted(const std::string& text, HighBytes high);
// null for an empty text.
std::string JsonOptionalText(const std::string& text, HighBytes high);
// null when not finite.
std::string JsonNumber(double value, const char* format = "%.6g");
std::string JsonUnsigned(uint64_t value);
std::string JsonSigned(int64_t value);
inline std::string JsonBool(bool value) { return value ? "true" : "false"; }

// "name":value pairs in the order added.
class JsonObject {
 public:
  // value: JSON already (a number, a quoted string, an object, null).
  void Add(const char* name, const std::string& value);
  // The pairs of another object, after these.
  void AddFields(const JsonObject& other);
  std::string Text() const { return '{' + Fields + '}'; }

 private:
  std::string Fields;
};

class JsonList {
 public:
  void Add(const std::string& item);
  std::string Text() const { return '[' + Items + ']'; }

 private:
  std::string Items;
};
