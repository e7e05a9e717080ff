// What the run keeps of a rotated output's files (--max-size,
// --max-duration): the counts of all, the last ones listed.
#pragma once

#include <stdint.h>

#include <vector>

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
