/*
 * Writes the report to one selectable stream and remembers the first failed write, after which
 * printing and flushing return at once. Both facts sit in unlocked statics.
 */
#include "tools/probe/run/probe_console.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include "tools/probe/os/output_file.h"

namespace {

FILE* Stream = stdout;
bool Lost = false;

void Lose(int error) {
  if (Lost) return;
  Lost = true;
  if (Stream == stderr) return;  // nowhere left to say it
  const char* reason =
      WriteFoundNoReader(Stream, error) ? "its reader has gone" : strerror(error != 0 ? error : EIO);
  fprintf(stderr, "probe: the report cannot be written any more (%s); the run goes on without it\n",
          reason);
  fflush(stderr);
}

}  // namespace

void ReportTo(FILE* stream) { Stream = stream; }

FILE* ReportStream() { return Stream; }

// NOLINTNEXTLINE(cert-dcl50-cpp): printf's own form, its arguments checked by the attribute
void ReportPrint(const char* format, ...) {
  if (Lost) return;
  va_list arguments;
  va_start(arguments, format);
  // Cleared so that a stale value is not given as the reason; Lose reports a 0 as EIO.
  errno = 0;
  const int written = vfprintf(Stream, format, arguments);
  const int error = errno;
  va_end(arguments);
  if (written < 0) Lose(error);
}

void ReportFlush() {
  if (Lost) return;
  errno = 0;
  // ferror also catches an earlier write's failure, when fflush has nothing left to send and
  // succeeds.
  if (fflush(Stream) != 0 || ferror(Stream) != 0) Lose(errno);
}

bool ReportLost() { return Lost; }

// NOLINTNEXTLINE(cert-dcl50-cpp): printf's own form, its arguments checked by the attribute
void ProbeMessage(const char* format, ...) {
  // A failed flush is ignored here; the stream's error flag lets the next ReportFlush find it.
  if (!Lost) fflush(Stream);
  fflush(stdout);
  fputs("probe: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  fputc('\n', stderr);
  fflush(stderr);
}
