// The capture as a self-contained SVG chart: bitrate above; signal strength,
// quality (%) and SNR (dB) below; the lock state shaded behind both.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "tools/probe/probe_report.h"

// False when the file could not be written.
bool WritePlot(FILE* out, const std::vector<StatusSample>& samples, const std::string& title);
