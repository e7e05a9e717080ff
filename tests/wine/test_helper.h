// Control block of the test "Quorvel_SourceHelper.dll". The test host fetches
// it with GetProcAddress(helper, "TestHelperControl").
#pragma once

#include <stdint.h>

#include "host/source_context.h"
#include "test_log.h"

struct TestHelperState {
  TestCallLog* Log;  // set by the test host; null = no logging
  int32_t ChannelFrequencyResult;  // ordinal 14
  int32_t DialogResult;            // ordinals 10, 11, 12, 13, 15, 47, 63
  int32_t DeliverResult;           // ordinal 34
  // Ordinal 34 is called from the driver's thread: it is not logged; the
  // blocks are counted and the first kMaxBlocks kept in order.
  enum { kMaxBlocks = 65536 };
  volatile LONG BlockCount;
  intptr_t BlockFirst[kMaxBlocks];
  intptr_t BlockSecond[kMaxBlocks];
  // Optional replacement of what ordinal 34 does; its result is returned.
  int32_t(__cdecl* OnBlock)(intptr_t first, intptr_t second);
  // Ordinal 4 may rewrite the text: when set, it is copied over the text
  // (bounded by the text's own length).
  char PreparedArguments[256];
  // What ordinal 32 received.
  SourceContext* StartedContext;
  int32_t StartedDssMode;
};

typedef TestHelperState*(__cdecl* TestHelperControlFn)(void);
