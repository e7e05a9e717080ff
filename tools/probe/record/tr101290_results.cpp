#include "tools/probe/record/tr101290_results.h"

Tr101290Results Tr101290ResultsOf(const Tr101290Monitor& monitor) {
  Tr101290Results results;
  for (size_t i = 0; i < kTr101290Count; ++i) results.Tallies[i] = monitor.Tally(Tr101290At(i));
  results.PcrClock = monitor.OnPcrClock();
  results.Scrambled = monitor.ScrambledPids();
  results.EmmPids = monitor.EmmPids();
  results.EcmPids = monitor.EcmPids();
  return results;
}
