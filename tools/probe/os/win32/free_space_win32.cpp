/*
 * Gets the free space for an output path by querying its folder, so the file itself need not exist
 * yet.
 */
#include <string>

#include "platform_types.h"
#include "tools/probe/os/output_file.h"

bool ProbeFreeBytes(const char* path, uint64_t* bytes) {
  const std::string name = path;
  const size_t separator = name.find_last_of("\\/");
  // The folder with its separator ("C:\rec\"), or the current one.
  const std::string folder = separator == std::string::npos ? "" : name.substr(0, separator + 1);
  ULARGE_INTEGER available;
  // This output is what the calling user may use, which a quota can make less than the disk's free
  // total.
  if (GetDiskFreeSpaceExA(folder.empty() ? nullptr : folder.c_str(), &available, nullptr,
                          nullptr) == FALSE) {
    return false;
  }
  *bytes = available.QuadPart;
  return true;
}
