// The test driver's answers drawn from the random program's seed, and the
// driver's own account of what the plug-in left open in it. Installed into
// the test "tarvio.dll" (its Behaviour table) and the test helper (OnBlock).
#pragma once

#include <stdint.h>

#include <vector>

#include "harness.h"
#include "splitmix.h"

// What the driver holds for the plug-in, as the driver sees it.
struct DriverLedger {
  int OpenDevices = 0;                        // StartDVB(Ex) answered non-zero, not stopped
  std::vector<int32_t> Filters;               // handles registered and not removed
  StreamDataCallbackType Callback = nullptr;  // the last one SetFilter received
  // Calls a careful driver survives but that hold nothing: StopDVB with no
  // device open, DelFilter of a handle not registered.
  long StrayStops = 0;
  long StrayDelFilters = 0;
  // SendDiseqCmd's arguments, as received.
  bool DiseqcCalled = false;
  intptr_t DiseqcFirst = 0;
  intptr_t DiseqcSecond = 0;
};

// Where the program stands, for the messages of broken invariants.
struct ProgramPosition {
  uint64_t Seed = 0;
  long Step = 0;
  const char* Action = "";
  long Violations = 0;
  long Deliveries = 0;
};
extern ProgramPosition Position;
extern DriverLedger Ledger;

// Reports a broken invariant with the seed and the step (the first 20 in
// full) and fails the scenario; returns ok.
bool Expect(bool ok, const char* what);

// Every entry point the plug-in calls answers from `random`; blocks go to
// the helper's OnBlock, which the delivery checks.
void InstallSeededDriver(TestEnvironment& environment, SplitMix64* random);

// The driver calls the data callback it was last given (if any) with a
// random block description, as a driver may at any time, and checks that the
// block reached the host's helper once, unchanged, with the helper's answer
// returned. `moment` names the occasion in messages.
void DeliverBlock(const char* moment);
