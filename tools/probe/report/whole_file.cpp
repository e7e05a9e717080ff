#include "tools/probe/report/whole_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "tools/probe/os/probe_os.h"

namespace {

// A device or a pipe (/dev/full, a named pipe): no rename there.
bool IsSpecialFile(const std::string& path) {
  struct stat info = {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// Whether an existing file of that name may be replaced: opened for
// update, neither created nor cut; the system's reason when not (a folder,
// a file without write permission).
int ReplaceRefused(const std::string& path) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) return 0;
  errno = 0;
  FILE* existing = fopen(path.c_str(), "r+");
  if (existing == nullptr) return errno != 0 ? errno : EACCES;
  fclose(existing);
  return 0;
}

}  // namespace

WholeFile::~WholeFile() { Close(); }

bool WholeFile::Create(const std::string& path, bool live, LineEnds ends) {
  Close();
  Error = 0;
  Path = path;
  Mode = ends == LineEnds::Lf ? "wb" : "w";
  Temporary.clear();
  if (path == "-" || IsSpecialFile(path)) {
    Made = path == "-" || OpenFinal();
    if (path == "-") File = stdout;
    return Made;
  }
  const int refused = ReplaceRefused(path);
  if (refused != 0) {
    Failed(refused);
    return false;
  }
  Temporary = path + ".tmp";
  errno = 0;
  File = fopen(Temporary.c_str(), Mode);
  if (File == nullptr) {
    Failed(errno);
    Temporary.clear();
    return false;
  }
  Made = true;
  InterruptSlot = ProbeRemoveOnInterrupt(Temporary.c_str());
  // A live file: the folder takes it; its own name comes with its first line.
  if (live) Discard();
  return true;
}

bool WholeFile::OpenFinal() {
  errno = 0;
  File = fopen(Path.c_str(), Mode);
  if (File == nullptr) Failed(errno);
  return File != nullptr;
}

void WholeFile::Discard() {
  if (File != nullptr) fclose(File);
  File = nullptr;
  if (!Temporary.empty()) remove(Temporary.c_str());
  Temporary.clear();
  ProbeKeepOnInterrupt(InterruptSlot);
  InterruptSlot = -1;
}

void WholeFile::Failed(int error) {
  if (Error == 0) Error = error != 0 ? error : EIO;
}

void WholeFile::Write(const std::string& text) {
  if (Sink != nullptr) {
    Sink(text.c_str());
    return;
  }
  if (!Made || Error != 0) return;
  if (File == nullptr && !OpenFinal()) return;
  errno = 0;
  if (fputs(text.c_str(), File) < 0 || fflush(File) != 0) Failed(errno);
}

bool WholeFile::Close() {
  if (!Made) return Error == 0;
  Made = false;
  if (File == nullptr && Temporary.empty() && Error == 0) OpenFinal();  // a live file without lines
  if (File != nullptr) {
    errno = 0;
    // A write that failed earlier leaves the error flag even when this
    // flush has nothing left to send.
    if (fflush(File) != 0 || ferror(File) != 0) Failed(errno);
    errno = 0;
    if (File != stdout && fclose(File) != 0) Failed(errno);
    File = nullptr;
  }
  if (!Temporary.empty()) {
    if (Error == 0 && !ProbeReplaceFile(Temporary.c_str(), Path.c_str())) Failed(errno);
    Discard();  // after a failure: nothing under either name
  }
  return Error == 0;
}

const char* WholeFile::Reason() const { return strerror(Error != 0 ? Error : EIO); }
