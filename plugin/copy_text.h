// Bounded text copy for the plug-in's fixed-size buffers.
#pragma once

#include <stddef.h>

// Bounded copy that always terminates (size > 0). Returns the length written.
size_t CopyText(char* out, size_t size, const char* text);
