#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include "platform_types.h"
#include "tools/probe/os/output_file.h"

bool TruncateOutputFile(FILE* file, uint64_t size) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands the handle as an integer
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) != FALSE &&
         SetEndOfFile(handle) != FALSE;
}

bool WriteFoundNoReader(FILE* file, int errorNumber) {
  // The C runtime reports a pipe whose reader has gone as EPIPE, EINVAL or
  // a short write without an error, by version; a pipe fails for no other
  // reason.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands the handle as an integer
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return errorNumber == EPIPE ||
         (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE);
}

namespace {

// The system's error as the C runtime's number, for the reasons a file
// cannot be made or removed.
int ErrorNumber(DWORD code) {
  static const struct {
    DWORD Code;
    int Number;
  } kErrors[] = {
      {ERROR_FILE_EXISTS, EEXIST},        {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_FILE_NOT_FOUND, ENOENT},     {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},      {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_LOCK_VIOLATION, EACCES},     {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},   {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_INVALID_NAME, EINVAL},       {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
  };
  for (const auto& row : kErrors) {
    if (row.Code == code) return row.Number;
  }
  return EIO;
}

}  // namespace

FILE* CreateNewOutputFile(const char* path) {
  // Readers may read the file while it is written, and delete or rename it.
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrorNumber(GetLastError());
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  if (descriptor < 0) {
    CloseHandle(handle);
    DeleteFileA(path);
    errno = EMFILE;
    return nullptr;
  }
  FILE* file = _fdopen(descriptor, "wb");
  if (file == nullptr) {
    _close(descriptor);
    DeleteFileA(path);
    errno = EMFILE;
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

int RemoveOutputFile(const char* path) {
  if (DeleteFileA(path) != FALSE) return 0;
  const int error = ErrorNumber(GetLastError());
  return error == ENOENT ? 0 : error;
}
