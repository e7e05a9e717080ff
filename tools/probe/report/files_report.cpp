/*
 * Words a rotated output's files for people: one summary line with the counts and limits, and a
 * sentence for each file event. The summary line is written piece by piece, each optional part
 * bringing its own separator, so the newline has to come last.
 */
#include "tools/probe/report/files_report.h"

#include <errno.h>
#include <inttypes.h>
#include <string.h>


namespace {

// "2 GiB", "1.5 MiB", "100 bytes".
std::string ByteCount(uint64_t bytes) {
  static const struct {
    uint64_t Unit;
    const char* Name;
  } kUnits[] = {{1024ull * 1024 * 1024, "GiB"}, {1024ull * 1024, "MiB"}, {1024, "KiB"}};
  char text[48];
  // The largest unit that fits comes first: 1610612736 gives "1.5 GiB". Four significant digits
  // can round up to the next unit's size, so one byte less than 1 MiB reads "1024 KiB".
  for (const auto& unit : kUnits) {
    if (bytes < unit.Unit) continue;
    snprintf(text, sizeof text, "%.4g %s", static_cast<double>(bytes) / static_cast<double>(unit.Unit),
             unit.Name);
    return text;
  }
  snprintf(text, sizeof text, "%" PRIu64 " bytes", bytes);
  return text;
}

}  // namespace

void PrintFilesLine(FILE* out, const OutputFileFacts& files) {
  if (!files.Rotating) return;
  fprintf(out, "  Files:             %" PRIu64 " written, %" PRIu64 " deleted", files.Started,
          files.Deleted);
  std::string kept;
  // A limit of 0 was not asked for and is not shown; without both limits the brackets go too.
  if (files.MaxFiles > 0) kept = "--max-files " + std::to_string(files.MaxFiles);
  if (files.MinFreeBytes > 0) {
    kept += (kept.empty() ? "" : ", ") + std::string("--min-free ") + ByteCount(files.MinFreeBytes);
  }
  if (!kept.empty()) fprintf(out, " (%s)", kept.c_str());
  if (files.NotDeleted != 0) fprintf(out, ", %" PRIu64 " not deleted", files.NotDeleted);
  if (!files.Files.empty()) fprintf(out, ", the newest %s", files.Files.back().Name.c_str());
  if (files.FreeSpaceShort) {
    fprintf(out, "; ended: less than %s free", ByteCount(files.MinFreeBytes).c_str());
  }
  fprintf(out, "\n");
}

std::string DescribeFileEvent(const CaptureEvent& event) {
  // Whatever is neither opened nor deleted reads "not deleted", so only file events belong here.
  const char* done = event.Kind == EventKind::FileOpened    ? "opened"
                     : event.Kind == EventKind::FileDeleted ? "deleted"
                                                            : "not deleted";
  char text[320];
  // An event can stand for several files; File then names the first of them.
  if (event.Count > 1) {
    snprintf(text, sizeof text, "%llu files %s, the first %s",
             static_cast<unsigned long long>(event.Count), done, event.File);
  } else {
    snprintf(text, sizeof text, "file %s: %s", done, event.File);
  }
  // The reason is added outside the fixed buffer, so a long file name that is cut there cannot cut
  // it off.
  std::string words = text;
  if (event.Kind == EventKind::FileNotDeleted) {
    words += std::string(" (") + strerror(event.Error != 0 ? event.Error : EIO) +
             "), tried again before the next new file";
  }
  return words;
}
