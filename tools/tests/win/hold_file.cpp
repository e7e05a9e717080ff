// hold_file: a reader that holds a file open without sharing its deletion,
// as a player or a copy tool may. Opens the newest file that NAME matches
// (a name, or a pattern with * and ? in its last part; the names of a
// rotated output sort in the order written), reads from it, and keeps it
// open until the file RELEASE exists or SECONDS have passed; then closes it.
// Says "holding NAME: N bytes read" once it holds the file, "closed NAME"
// once it has let it go. Exit status 0 when released by RELEASE, 3 when
// SECONDS ran out first, 2 when no file could be opened.
//
// A file that the pattern found and that is gone before it could be opened
// (another program deleted it meanwhile) is passed over for the newest one
// then: once this program says it holds a file, no deletion of it came
// before.
//
// usage: hold_file.exe NAME RELEASE SECONDS
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// The file held; closed by its destructor.
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() {
    if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Readers and writers may go on, a deletion may not: the share mode
  // leaves out FILE_SHARE_DELETE. A file held before is let go.
  bool Open(const std::string& path) {
    if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
    Handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Handle != INVALID_HANDLE_VALUE;
  }
  // The bytes read from the start, up to a buffer's worth.
  unsigned long Read() const {
    static char buffer[65536];
    DWORD got = 0;
    if (ReadFile(Handle, buffer, sizeof buffer, &got, nullptr) == FALSE) return 0;
    return got;
  }

 private:
  HANDLE Handle = INVALID_HANDLE_VALUE;
};

// The folder part of a name, separator included ("" for none).
std::string FolderOf(const std::string& name) {
  const size_t separator = name.find_last_of("\\/:");
  return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

// The newest file that pattern matches (the last by name); "" for none.
std::string Newest(const std::string& pattern) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::string();
  std::string newest;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (newest.empty() || strcmp(found.cFileName, newest.c_str()) > 0) newest = found.cFileName;
  } while (FindNextFileA(search, &found) != FALSE);
  FindClose(search);
  return newest;
}

// Opens the newest file of the pattern; the name in *name. A file gone
// between the search and the open makes way for the next search.
bool OpenNewest(const std::string& pattern, HeldFile* file, std::string* name) {
  for (int tries = 0; tries < 100; ++tries) {
    *name = Newest(pattern);
    if (name->empty()) break;
    if (file->Open(FolderOf(pattern) + *name)) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      fprintf(stderr, "hold_file: cannot open %s: error %lu\n", name->c_str(),
              static_cast<unsigned long>(error));
      return false;
    }
  }
  fprintf(stderr, "hold_file: no file to hold: %s\n", pattern.c_str());
  return false;
}

// Waits for the file release to exist; false when seconds pass first.
bool AwaitRelease(const char* release, double seconds) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  while (GetFileAttributesA(release) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount64() >= until) return false;
    Sleep(20);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: hold_file.exe NAME RELEASE SECONDS\n");
    return 2;
  }
  char* end = nullptr;
  const double seconds = strtod(argv[3], &end);
  if (end == argv[3] || *end != '\0' || !(seconds > 0 && seconds <= 86400)) {
    fprintf(stderr, "hold_file: SECONDS must be a number from 0 to 86400: %s\n", argv[3]);
    return 2;
  }
  std::string name;
  bool released = false;
  {
    HeldFile file;
    if (!OpenNewest(argv[1], &file, &name)) return 2;
    printf("holding %s: %lu bytes read\n", name.c_str(), file.Read());
    fflush(stdout);
    released = AwaitRelease(argv[2], seconds);
  }
  printf("closed %s%s\n", name.c_str(), released ? "" : " (the time ran out)");
  fflush(stdout);
  return released ? 0 : 3;
}
