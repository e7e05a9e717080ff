// The names of a rotated output (-o FILE with --max-size or --max-duration):
// the -o name's folder and stem, the run's start in UTC, the file's number
// from 1 in nine digits, then the -o name's extension:
//   rec.ts -> rec-20250307T140307Z-000000001.ts, rec-20250307T140307Z-000000002.ts, ...
// Every part is of fixed width, so the names sort in the order the files
// were written, within a run and across runs: a glob reads them back as one
// stream. Nine digits last over 30 years at a file a second. Pure: the time
// is given by the caller.
#pragma once

#include <stdint.h>

#include <string>

enum : int { kFileNumberDigits = 9 };

// "20250307T140307Z" for a moment in seconds since 1970 (UTC).
std::string UtcStamp(int64_t epochSeconds);

// The part of a path after its last folder separator ('/', or '\' as
// Windows has it too).
std::string BaseName(const std::string& path);

class RotationNames {
 public:
  RotationNames() = default;
  // path: the -o name as given; stamp: UtcStamp of the run's start.
  RotationNames(const std::string& path, const std::string& stamp);

  // File number (from 1) of the run.
  std::string File(uint64_t number) const;
  // Its JSON-lines companion: the file's name with ".jsonl" added.
  std::string Companion(uint64_t number) const { return File(number) + ".jsonl"; }
  const std::string& Stamp() const { return RunStamp; }

 private:
  std::string Stem;       // folder included
  std::string Extension;  // ".ts", or empty
  std::string RunStamp;
};
