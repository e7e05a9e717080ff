// What the capture writer needs of the system beyond standard C: cutting a
// file back, telling a reader that went away from other write errors, and
// for a rotated output making and removing its files and asking for the
// free space. One implementation per system: output_file_posix.cpp,
// output_file_win32.cpp; the free space apart (free_space_posix.cpp,
// free_space_win32.cpp).
#pragma once

#include <stdint.h>
#include <stdio.h>

// Cuts a regular file back to size bytes. False for anything else (a pipe,
// a terminal) or when the system refuses.
bool TruncateOutputFile(FILE* file, uint64_t size);

// Whether the write to file that has just failed with errorNumber (errno)
// found the reading end of a pipe closed.
bool WriteFoundNoReader(FILE* file, int errorNumber);

// Creates a file for writing in binary, unbuffered, never replacing one
// that exists (EEXIST). Readers may open it while it is written, and on
// Windows delete or rename it. Null with errno set when the system refuses.
FILE* CreateNewOutputFile(const char* path);

// Removes a file: 0 when it is gone (also when it was not there), else the
// system's error number (errno) of the refusal, e.g. EACCES on Windows
// while a reader holds the file open without sharing its deletion.
int RemoveOutputFile(const char* path);

// The bytes free for this user on the volume of the folder that holds the
// file path names; false when the system cannot tell. In a file of its
// own, so that the unit tests can link a volume of their own in its place.
bool ProbeFreeBytes(const char* path, uint64_t* bytes);
