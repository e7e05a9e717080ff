/*
 * Copies as much text as fits and cuts the rest; null text gives an empty string.
 */
#include "plugin/copy_text.h"

#include <string.h>

size_t CopyText(char* out, size_t size, const char* text) {
  // Size 0 leaves no room even for the terminator, so nothing is written.
  if (size == 0) return 0;
  size_t length = 0;
  if (text != nullptr) {
    while (length + 1 < size && text[length] != '\0') ++length;
    memcpy(out, text, length);
  }
  out[length] = '\0';
  return length;
}
