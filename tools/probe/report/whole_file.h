// A file the probe writes its findings to (--json, --plot): written whole
// or not at all. It is written under a temporary name in the same folder
// (the name with ".tmp" added) and renamed when complete, so that a run
// that ends early (a second Ctrl-C, a failed write) leaves no empty or
// partial file under the name asked for. Made before the run, so that a
// name that cannot be written is known at once. "-" is standard output; a
// device or a pipe is written directly. A live file (--json-lines, which a
// reader follows while the run goes on) is written under its own name from
// its first line on. The first error (creating, writing, flushing, closing
// or renaming) is kept with the system's reason.
#pragma once

#include <stdio.h>

#include <string>

// How its lines end: as the system's text files do (CR LF on Windows), or
// with LF alone wherever the reader insists (the Prometheus text format).
enum class LineEnds { System, Lf };

class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile();

  // False when the file cannot be made; Reason() says why.
  bool Create(const std::string& path, bool live = false, LineEnds ends = LineEnds::System);
  bool IsOpen() const { return Made; }
  // Where to write; null for a live file before its first line.
  FILE* Stream() const { return File; }
  // Writes text and sends it on at once (a JSON line that a reader
  // follows); nothing once a write has failed.
  void Write(const std::string& text);
  // The lines written go to sink instead, and no file is made (a rotated
  // output's JSON lines, which the helper puts beside its files).
  void SendTo(void (*sink)(const char* text)) { Sink = sink; }
  // Sends, closes, and gives the file its name. False when anything was
  // not written; the file is then not there.
  bool Close();
  // The system's reason for the first failure ("No space left on device").
  const char* Reason() const;

 private:
  bool OpenFinal();
  void Failed(int error);
  void Discard();

  FILE* File = nullptr;
  std::string Path;
  std::string Temporary;  // empty: written under its own name
  int InterruptSlot = -1;
  const char* Mode = "w";
  bool Made = false;
  int Error = 0;
  void (*Sink)(const char* text) = nullptr;
};
