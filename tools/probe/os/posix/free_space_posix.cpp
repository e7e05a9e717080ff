#include <sys/statvfs.h>

#include <string>

#include "tools/probe/os/output_file.h"

bool ProbeFreeBytes(const char* path, uint64_t* bytes) {
  const std::string name = path;
  const size_t slash = name.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  struct statvfs volume;
  if (statvfs(folder.c_str(), &volume) != 0) return false;
  // What this user may fill, not what root alone may.
  *bytes = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
  return true;
}
