// The files of a rotated output (--max-size, --max-duration) in the
// summary and the event log; files_json.h puts them in the JSON.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/helper/file_rotation.h"

struct OutputFileFacts {
  bool Rotating = false;  // the rest holds only then
  uint64_t Started = 0;
  uint64_t Deleted = 0;
  uint64_t NotDeleted = 0;  // refused at the end
  bool FreeSpaceShort = false;  // --min-free could not be had: the capture ended
  uint32_t MaxFiles = 0;        // as asked
  uint64_t MinFreeBytes = 0;
  std::vector<RotatedFile> Files;  // the last kKeptFiles, the newest last
};

// "  Files:             12 written, 9 deleted (--max-files 3), the newest
// rec-20250307T140307Z-000000012.ts"; nothing when the output was not
// rotated.
void PrintFilesLine(FILE* out, const OutputFileFacts& files);

// A file event in words: "file opened: rec-20250307T140307Z-000000002.ts",
// "3 files deleted, the first ...", "file not deleted: ... (Permission
// denied), tried again before the next new file".
std::string DescribeFileEvent(const CaptureEvent& event);
