/*
 * Wraps one stdio stream whose first failure sticks: once Error is set, Write does nothing and
 * Close returns false until the next Create clears it.
 */
#include "tools/probe/report/report_file.h"

#include <errno.h>
#include <string.h>

bool ReportFile::Create(const std::string& path) {
  Close();
  Error = 0;
  if (path == "-") {
    File = stdout;
    return true;
  }
  errno = 0;
  File = fopen(path.c_str(), "w");
  if (File == nullptr) Failed(errno);
  return File != nullptr;
}

void ReportFile::Failed(int error) {
  // A failure that left errno at 0 is kept as EIO, since Error 0 means success.
  if (Error == 0) Error = error != 0 ? error : EIO;
}

void ReportFile::Write(const std::string& text) {
  if (File == nullptr || Error != 0) return;
  errno = 0;
  if (fputs(text.c_str(), File) < 0 || fflush(File) != 0) Failed(errno);
}

bool ReportFile::Close() {
  if (File == nullptr) return Error == 0;
  errno = 0;
  // A write that failed earlier leaves the error flag even when this flush
  // has nothing left to send.
  if (fflush(File) != 0 || ferror(File) != 0) Failed(errno);
  // Standard output is the whole process's stream, so it is flushed but left open.
  if (File != stdout) {
    errno = 0;
    if (fclose(File) != 0) Failed(errno);
  }
  File = nullptr;
  return Error == 0;
}

const char* ReportFile::Reason() const { return strerror(Error != 0 ? Error : EIO); }
