// What the probe prints while capturing and at the end.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "tools/probe/probe_helper.h"

// "  3.0 s    14.25 MB   38.00 Mbit/s | <signal> | <misc>"
std::string FormatStatusLine(double elapsedSeconds, uint64_t bytes, double bitsPerSecond,
                             const char* signal, const char* misc);

struct CaptureTiming {
  double WallSeconds = 0;  // from Quorvel_Start to Quorvel_Stop
  double CpuSeconds = 0;   // of the whole process over the same span
};

void PrintSummary(FILE* out, const ProbeStreamReport& report, const CaptureTiming& timing);

// Null when the stream arrived complete; otherwise what was wrong.
const char* CaptureProblem(const ProbeStreamReport& report);
