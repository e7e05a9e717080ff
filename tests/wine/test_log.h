// One call log shared by the test host, the test driver and the test helper,
// so that the order of calls across the three is visible.
#pragma once

#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

struct TestCallLog {
  enum { kCapacity = 1024, kEntrySize = 256 };
  CRITICAL_SECTION Lock;
  int Count;
  char Entries[kCapacity][kEntrySize];
};

inline void LogCall(TestCallLog* log, const std::string& call) {
  if (log == nullptr) return;
  EnterCriticalSection(&log->Lock);
  if (log->Count < TestCallLog::kCapacity) {
    snprintf(log->Entries[log->Count], TestCallLog::kEntrySize, "%s", call.c_str());
    ++log->Count;
  }
  LeaveCriticalSection(&log->Lock);
}
