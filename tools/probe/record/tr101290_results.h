// The TR 101 290 monitor's results of a run, copied once the capture is
// over, for everything that shows them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tools/ts/tr101290.h"

// An indicator's first error in a second, for the plot.
struct Tr101290Mark {
  Tr101290 Indicator = Tr101290::PatError;
  double Seconds = 0;
};
enum : size_t { kKeptTr101290Marks = 200 };

struct Tr101290Results {
  Tr101290Tally Tallies[kTr101290Count];
  bool PcrClock = false;
  // The multiplex rate varied (PCR_accuracy not measured): from when, and
  // the largest swing between two half-second spans (a fraction).
  bool VariableRate = false;
  double VariableRateSeconds = 0;
  double RateSwing = 0;
  std::vector<ScrambledPid> Scrambled;
  std::vector<uint16_t> EmmPids;
  std::vector<uint16_t> EcmPids;
  std::vector<Tr101290Mark> Marks;  // the first kKeptTr101290Marks
};

Tr101290Results Tr101290ResultsOf(const Tr101290Monitor& monitor);
// False for PCR_accuracy on a variable rate: its count means nothing then.
bool Tr101290Measured(const Tr101290Results& results, Tr101290 indicator);
// The results of two stretches of one stream, earlier into later: counts
// added, the first and last times and the longest intervals of both, the
// PIDs of both. The marks are the caller's.
void MergeTr101290Results(const Tr101290Results& earlier, Tr101290Results* later);
