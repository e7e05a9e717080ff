// What the capture writer needs of the system beyond standard C: cutting a
// file back, and telling a reader that went away from other write errors.
// One implementation per system: output_file_posix.cpp, output_file_win32.cpp.
#pragma once

#include <stdint.h>
#include <stdio.h>

// Cuts a regular file back to size bytes. False for anything else (a pipe,
// a terminal) or when the system refuses.
bool TruncateOutputFile(FILE* file, uint64_t size);

// Whether the write to file that has just failed with errorNumber (errno)
// found the reading end of a pipe closed.
bool WriteFoundNoReader(FILE* file, int errorNumber);
