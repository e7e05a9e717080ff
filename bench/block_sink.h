// What the benchmark's helper does with each block: it folds both values
// into a global that the compiler must keep.
#pragma once

#include <stdint.h>

extern intptr_t BlockSink;
