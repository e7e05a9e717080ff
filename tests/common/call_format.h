// Formats a call as "Name(arg, arg)" for the call logs of the test doubles:
// integers in decimal, pointers as "ptr" or "null".
#pragma once

#include <stdio.h>

#include <string>
#include <type_traits>

template <typename T>
std::string FakeFormatValue(T value) {
  char text[32];
  if constexpr (std::is_pointer_v<T>) {
    return value == nullptr ? "null" : "ptr";
  } else {
    snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
  }
}

template <typename... T>
std::string FakeFormatCall(const char* name, T... values) {
  std::string text = name;
  text += "(";
  bool first = true;
  ((text += (first ? "" : ", ") + FakeFormatValue(values), first = false), ...);
  text += ")";
  return text;
}
