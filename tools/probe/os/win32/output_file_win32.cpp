#include <errno.h>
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
