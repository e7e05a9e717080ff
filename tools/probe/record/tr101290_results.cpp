/*
 * Copies the monitor's findings into a plain record that outlives it, and joins the records of two
 * stretches of one stream. Merging changes only the later record, and its times are compared with
 * nothing: the caller must pass the stretches in the right order and on the same clock. Neither
 * the copy nor the merge touches Marks.
 */
#include "tools/probe/record/tr101290_results.h"

#include <algorithm>

Tr101290Results Tr101290ResultsOf(const Tr101290Monitor& monitor) {
  Tr101290Results results;
  for (size_t i = 0; i < kTr101290Count; ++i) results.Tallies[i] = monitor.Tally(Tr101290At(i));
  results.PcrClock = monitor.OnPcrClock();
  results.VariableRate = monitor.VariableRate();
  results.VariableRateSeconds = monitor.VariableRateSeconds();
  results.RateSwing = monitor.RateSwing();
  results.Scrambled = monitor.ScrambledPids();
  results.EmmPids = monitor.EmmPids();
  results.EcmPids = monitor.EcmPids();
  return results;
}

bool Tr101290Measured(const Tr101290Results& results, Tr101290 indicator) {
  return !(results.VariableRate && indicator == Tr101290::PcrAccuracyError);
}

namespace {

void MergeTally(const Tr101290Tally& earlier, Tr101290Tally* later) {
  // Earlier errors at 2 s to 9 s, 3 in all, and one later at 15 s give first 2, last 15, count 4.
  // Had the later stretch none, last would be 9. Its Count must therefore be tested before the sum
  // is stored.
  if (earlier.Count != 0) {
    later->FirstSeconds = earlier.FirstSeconds;
    if (later->Count == 0) later->LastSeconds = earlier.LastSeconds;
    later->Count += earlier.Count;
  }
  later->LongestSeconds = std::max(later->LongestSeconds, earlier.LongestSeconds);
}

void MergePids(const std::vector<uint16_t>& earlier, std::vector<uint16_t>* later) {
  for (const uint16_t pid : earlier) {
    if (std::find(later->begin(), later->end(), pid) == later->end()) later->push_back(pid);
  }
  std::sort(later->begin(), later->end());
}

}  // namespace

void MergeTr101290Results(const Tr101290Results& earlier, Tr101290Results* later) {
  for (size_t i = 0; i < kTr101290Count; ++i) MergeTally(earlier.Tallies[i], &later->Tallies[i]);
  later->PcrClock = later->PcrClock || earlier.PcrClock;
  // The rate began to vary in the earlier stretch, so that moment replaces the later one;
  // otherwise the later record keeps its own.
  if (earlier.VariableRate) {
    later->VariableRate = true;
    later->VariableRateSeconds = earlier.VariableRateSeconds;
  }
  later->RateSwing = std::max(later->RateSwing, earlier.RateSwing);
  for (const ScrambledPid& old : earlier.Scrambled) {
    auto same = std::find_if(later->Scrambled.begin(), later->Scrambled.end(),
                             [&old](const ScrambledPid& pid) { return pid.Pid == old.Pid; });
    if (same == later->Scrambled.end()) {
      ScrambledPid gone = old;
      // The later stretch speaks for the present: a PID it does not list keeps its packets but is
      // no longer marked as scrambled now.
      gone.ScrambledNow = false;
      later->Scrambled.push_back(gone);
    } else {
      same->Packets += old.Packets;
    }
  }
  // PIDs carried over were appended at the end, so the list is put back in order of PID.
  std::sort(later->Scrambled.begin(), later->Scrambled.end(),
            [](const ScrambledPid& a, const ScrambledPid& b) { return a.Pid < b.Pid; });
  MergePids(earlier.EmmPids, &later->EmmPids);
  MergePids(earlier.EcmPids, &later->EcmPids);
}
