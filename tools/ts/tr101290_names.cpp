/*
 * Ties each indicator to its standard name, its priority and whether it is timed, through one
 * constant table. The getters index it by the enumeration's value, while the lookup by name
 * searches it row by row.
 */
#include <string.h>

#include "tools/ts/tr101290.h"

namespace {

struct IndicatorRow {
  const char* Name;
  int Priority;
  // True for the indicators that the monitor times with watches.
  bool Interval;
};

// In the order of the enumeration.
const IndicatorRow kRows[kTr101290Count] = {
    {"TS_sync_loss", 1, false},
    {"Sync_byte_error", 1, false},
    {"PAT_error", 1, true},
    {"Continuity_count_error", 1, false},
    {"PMT_error", 1, true},
    {"PID_error", 1, true},
    {"Transport_error", 2, false},
    {"CRC_error", 2, false},
    {"PCR_repetition_error", 2, true},
    {"PCR_discontinuity_indicator_error", 2, false},
    {"PCR_accuracy_error", 2, false},
    {"PTS_error", 2, true},
    {"CAT_error", 2, false},
    {"NIT_error", 3, true},
    {"SDT_error", 3, true},
    {"EIT_error", 3, true},
    {"TDT_error", 3, true},
    {"Unreferenced_PID", 3, false},
};

// The value is the row number, so it must lie below kTr101290Count.
const IndicatorRow& RowOf(Tr101290 indicator) { return kRows[static_cast<size_t>(indicator)]; }

}  // namespace

const char* Tr101290Name(Tr101290 indicator) { return RowOf(indicator).Name; }
int Tr101290Priority(Tr101290 indicator) { return RowOf(indicator).Priority; }
bool Tr101290IsInterval(Tr101290 indicator) { return RowOf(indicator).Interval; }

// The match is exact, case included; an unknown name leaves *indicator unchanged.
bool Tr101290FromName(const char* name, Tr101290* indicator) {
  for (size_t i = 0; i < kTr101290Count; ++i) {
    if (strcmp(kRows[i].Name, name) == 0) {
      *indicator = Tr101290At(i);
      return true;
    }
  }
  return false;
}
