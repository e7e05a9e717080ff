/*
 * Works out the free space as the set capacity less the sizes of the regular files beside the path
 * asked about, listing the folder anew on each call, so files that grow between calls are seen; a
 * folder holding more than the capacity has 0 bytes free.
 */
#include "tools/tests/test_volume.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "tools/probe/os/output_file.h"

namespace {

uint64_t Capacity = 0;

}  // namespace

void SetTestVolume(uint64_t capacityBytes) { Capacity = capacityBytes; }

bool ProbeFreeBytes(const char* path, uint64_t* bytes) {
  if (Capacity == 0) return false;
  const std::string name = path;
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash);
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  uint64_t used = 0;
  while (const dirent* entry = readdir(listing)) {
    struct stat info;
    const std::string file = folder + "/" + entry->d_name;
    // An entry that cannot be looked up is passed over and does not fail the call.
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      used += static_cast<uint64_t>(info.st_size);
    }
  }
  closedir(listing);
  *bytes = used < Capacity ? Capacity - used : 0;
  return true;
}
