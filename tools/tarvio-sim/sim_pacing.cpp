#include "tools/tarvio-sim/sim_pacing.h"

#include <algorithm>

PaceDecision DecidePace(const uint64_t* due, size_t held, bool full, uint64_t now,
                        uint64_t lastHandOver) {
  PaceDecision decision;
  size_t ready = 0;
  while (ready < held && due[ready] <= now) ++ready;
  if (full && ready == held) {
    decision.HandOver = held;
    return decision;
  }
  const uint64_t flushAt = lastHandOver + kLongestHold;
  if (ready > 0 && now >= flushAt) {
    decision.HandOver = ready;
    return decision;
  }
  // The whole block due, or the next packet once the hold is over,
  // whichever comes first.
  const uint64_t fullAt = due[held - 1];
  const uint64_t nextAt = due[ready < held ? ready : held - 1];
  decision.WaitUntil = std::min(fullAt, std::max(flushAt, nextAt));
  return decision;
}
