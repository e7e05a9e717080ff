// The unit tests' volume: in their build ProbeFreeBytes (os/output_file.h)
// is this one, which counts the regular files of the folder asked about as
// used, out of a capacity the test sets. No test fills a real disk.
#pragma once

#include <stdint.h>

// 0: the volume cannot tell its free space (the default).
void SetTestVolume(uint64_t capacityBytes);
