// The capture as a self-contained SVG chart: bitrate above; signal strength,
// quality (%) and SNR (dB) below; the lock state shaded behind both, the
// data gaps hatched across both, the events of the log marked above the
// bitrate (each mark names its event when pointed at), and each re-tune a
// line across both panels.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "tools/probe/report/probe_report.h"

struct PlotMarks {
  std::vector<DataGap> Gaps;
  std::vector<CaptureEvent> Events;
  std::vector<Tr101290Mark> Measures;  // TR 101 290: the first and second priority are marked
  std::vector<RetuneRecord> Retunes;   // a line across both panels where each began
};

// False when the file could not be written.
bool WritePlot(FILE* out, const std::vector<StatusSample>& samples, const PlotMarks& marks,
               const std::string& title);
