// The probe's report: the lines it prints while it runs and at the end, on
// standard output, or on standard error when standard output carries the
// stream or the JSON. When the report cannot be written any more (its
// reader closed the pipe, the terminal went away) the run goes on to its
// end without it; one note on standard error says so.
#pragma once

#include <stdio.h>

#if defined(__MINGW32__)
#define PROBE_PRINTF(string, first) __attribute__((format(__MINGW_PRINTF_FORMAT, string, first)))
#elif defined(__GNUC__)
#define PROBE_PRINTF(string, first) __attribute__((format(printf, string, first)))
#else
#define PROBE_PRINTF(string, first)
#endif

void ReportTo(FILE* stream);
FILE* ReportStream();
// A text for the report; nothing once the report is lost.
void ReportPrint(const char* format, ...) PROBE_PRINTF(1, 2);
// Sends what is buffered; finds out whether the report was lost.
void ReportFlush();
bool ReportLost();

// A message on standard error, "probe: " first, after everything the
// report said so far.
void ProbeMessage(const char* format, ...) PROBE_PRINTF(1, 2);
