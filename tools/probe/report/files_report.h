// The files of a rotated output (--max-size, --max-duration) in the
// summary and the event log; files_json.h puts them in the JSON.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/record/output_file_facts.h"

// "  Files:             12 written, 9 deleted (--max-files 3), the newest
// rec-20250307T140307Z-000000012.ts"; nothing when the output was not
// rotated.
void PrintFilesLine(FILE* out, const OutputFileFacts& files);

// A file event in words: "file opened: rec-20250307T140307Z-000000002.ts",
// "3 files deleted, the first ...", "file not deleted: ... (Permission
// denied), tried again before the next new file".
std::string DescribeFileEvent(const CaptureEvent& event);
