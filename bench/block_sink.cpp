// A trivial helper ordinal 34 for the benchmark, in its own translation unit
// so that neither caller can see through it.
#include "bench/block_sink.h"

#include "host/helper.h"

intptr_t BlockSink;

extern "C" int32_t TARVIO_CDECL HelperDeliverBlock(intptr_t first, intptr_t second) {
  BlockSink += first ^ second;
  return static_cast<int32_t>(second);
}
