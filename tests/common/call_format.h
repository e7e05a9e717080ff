// Formats a call as "Name(arg, arg)" for the call logs of the test doubles:
// integers in decimal, pointers as "ptr" or "null".
#pragma once

#include <stdio.h>

#include <string>
#include <type_traits>

template <typename T>
std::string FakeFormatValue(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return value == nullptr ? "null" : "ptr";
  } else {
    char text[32];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
  }
}

template <typename... T>
std::string FakeFormatCall(const char* name, T... values) {
  std::string text = name;
  text += "(";
  [[maybe_unused]] const char* separator = "";  // unused for a call without arguments
  ((text += separator + FakeFormatValue(values), separator = ", "), ...);
  text += ")";
  return text;
}
