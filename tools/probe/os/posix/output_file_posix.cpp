#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/probe/os/output_file.h"

bool TruncateOutputFile(FILE* file, uint64_t size) {
  struct stat info;
  const int descriptor = fileno(file);
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

bool WriteFoundNoReader(FILE*, int errorNumber) { return errorNumber == EPIPE; }
