/*
 * Implements the capture writer's file operations with POSIX calls on descriptors, reporting
 * failures by return value or errno.
 */
#include <errno.h>
#include <fcntl.h>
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

FILE* CreateNewOutputFile(const char* path) {
  errno = 0;
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    // Saved first because close and unlink may change errno. Removing the path is right here:
    // O_EXCL guarantees that this call created the file.
    const int error = errno;
    close(descriptor);
    unlink(path);
    errno = error;
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

int RemoveOutputFile(const char* path) {
  // unlink, not remove: a folder of that name is not this run's file.
  if (unlink(path) == 0 || errno == ENOENT) return 0;
  return errno != 0 ? errno : EIO;
}
