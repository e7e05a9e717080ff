#include <errno.h>
#include <io.h>

#include "platform_types.h"
#include "tools/probe/output_file.h"

bool TruncateOutputFile(FILE* file, uint64_t size) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

bool WriteFoundNoReader(int errorNumber) {
  // The C runtime maps some of the pipe's errors to EPIPE, not all.
  const DWORD code = GetLastError();
  return errorNumber == EPIPE || code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE;
}
