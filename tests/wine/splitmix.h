// A small deterministic generator (splitmix64) for the seeded random
// program: the same seed gives the same program and the same driver answers
// on every machine and build.
#pragma once

#include <stdint.h>

struct SplitMix64 {
  uint64_t State = 0;

  uint64_t Next() {
    State += 0x9E3779B97F4A7C15ull;
    uint64_t z = State;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. count-1 (0 for a count of 0).
  uint32_t Below(uint32_t count) {
    return count == 0 ? 0 : static_cast<uint32_t>(Next() % count);
  }
  bool Percent(uint32_t percent) { return Below(100) < percent; }
  int32_t Int32() { return static_cast<int32_t>(static_cast<uint32_t>(Next())); }
  // One of the values of a table.
  template <typename T, int N>
  T Pick(const T (&values)[N]) {
    return values[Below(N)];
  }
};
