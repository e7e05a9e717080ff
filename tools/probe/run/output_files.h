// A rotated output (--max-size, --max-duration): the options as the
// helper's capture settings, and the files it wrote, read back for the
// report.
#pragma once

#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/report/files_report.h"
#include "tools/probe/run/probe_options.h"

bool RotationAsked(const ProbeOptions& options);

// The rotation's part of the capture settings (nothing without one); its
// JSON lines go to companions of the files with --json-lines.
void SetFileRotation(const ProbeOptions& options, ProbeCaptureSettings* settings);

// After the capture: the files the helper wrote, or not Rotating.
OutputFileFacts ReadOutputFiles(const ProbeOptions& options);
