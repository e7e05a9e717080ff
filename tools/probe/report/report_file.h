// A file the probe writes its findings to (--json, --plot): created before
// the run, so that a name that cannot be written is known at once, and
// closed when the run is over. "-" is standard output. The first error
// (creating, writing, flushing or closing) is kept with the system's reason.
#pragma once

#include <stdio.h>

#include <string>

class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() { Close(); }

  // False when the file cannot be created; Reason() says why.
  bool Create(const std::string& path);
  bool IsOpen() const { return File != nullptr; }
  FILE* Stream() const { return File; }
  // Writes text and sends it on at once (a JSON line that a reader
  // follows); nothing once a write has failed.
  void Write(const std::string& text);
  // Sends and closes. False when anything was not written.
  bool Close();
  // The system's reason for the first failure ("No space left on device").
  const char* Reason() const;

 private:
  void Failed(int error);

  FILE* File = nullptr;
  int Error = 0;
};
