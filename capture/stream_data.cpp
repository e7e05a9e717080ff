// The data path: one forwarding call per block, nothing else. No copy, no
// lock and no test here; any hand-over with Quorvel_Stop is the driver's.
#include "capture/stream_data.h"

#include "host/helper.h"

int32_t TARVIO_STDCALL StreamDataCallback(intptr_t first, intptr_t second) {
  return HelperDeliverBlock(first, second);
}
