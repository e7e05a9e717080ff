// A rotated output (-o FILE with --max-size or --max-duration): the stream
// goes to a sequence of files whose names sort in the order written
// (file_names.h). A new file starts when the current one would pass the
// size limit, when a block comes the duration limit or later after the
// current file's first packet (both on the capture's clock), or when asked
// (AskNextFile, around a re-tune); never for a file that holds no packet
// yet. The first file is made at the start, so that a name that cannot be
// made is known at once; each later one once there are packets for it.
// Before each new file the run's oldest files go, as --max-files and
// --min-free ask: only files of this run, known by their numbers, and for
// --min-free never the file just finished. A deletion the system refuses
// is told and tried again before the next new file, never fatal. Each file
// can have a companion of JSON lines, which goes with it. Every file
// opened, deleted and not deleted is an event of the capture's timeline at
// the time of the block. What grows with the run is bounded: the last
// kKeptFiles files are listed, the others counted. Not thread-safe: the
// helper library holds its lock.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <deque>
#include <string>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/helper/file_names.h"

struct RotationSettings {
  std::string Path;           // the -o name as given
  uint64_t MaxBytes = 0;      // per file, at least one packet; 0: no limit
  double MaxSeconds = 0;      // per file; 0: no limit
  uint32_t MaxFiles = 0;      // the newest this many stay; 0: all
  uint64_t MinFreeBytes = 0;  // free before each new file; 0: not asked
  bool Companions = false;    // a file of JSON lines beside each (WriteLine)
};

// A file of the sequence, as the report lists it.
struct RotatedFile {
  uint64_t Number = 0;
  std::string Name;
  uint64_t Bytes = 0;
  // The first and the last packet written to it, on the capture's clock;
  // -1: none.
  double FirstSeconds = -1;
  double LastSeconds = -1;
  bool Deleted = false;
};

enum : uint32_t { kKeptFiles = 1000 };

class FileRotation {
 public:
  // events: where the files opened and deleted are told; may be null.
  FileRotation(const RotationSettings& settings, CaptureTimeline* events);
  ~FileRotation() { CloseCurrent(); }
  FileRotation(const FileRotation&) = delete;
  FileRotation& operator=(const FileRotation&) = delete;

  // Makes the first file, with the run's start (seconds since 1970, UTC)
  // in the names; a second later when another run of that name began in
  // the same second. False when it cannot be made (ErrorNumber()).
  bool Start(int64_t epochSeconds);
  // A block arrived: its packets are of this time.
  void Block(double seconds) { Now = seconds; }
  // The next packets go to a new file, unless the current one has none.
  void AskNextFile();
  // How many of length bytes (whole packets) go to File() next: a new file
  // is made first when one is due. 0 when none could be made.
  size_t Room(size_t length);
  FILE* File() const { return Current; }
  // The bytes in File() so far.
  uint64_t FileBytes() const { return Listed.empty() ? 0 : Listed.back().Bytes; }
  // bytes were written to File().
  void Wrote(size_t bytes);
  // A JSON line for the current file's companion.
  void WriteLine(const char* text);
  // Closes the current file and its companion; false after any failure.
  bool Close();

  bool Failed() const { return Error != 0; }
  // The system's error number (errno) of the first failure; ENOSPC when
  // --min-free could not be had.
  int ErrorNumber() const { return Error; }
  bool FreeSpaceShort() const { return Short; }
  uint64_t Started() const { return Number; }
  uint64_t DeletedCount() const { return Deleted; }
  // The files whose deletion was refused and waits for the next new file.
  size_t NotDeleted() const { return Retry.size(); }
  // The last kKeptFiles files, the current one last.
  const std::deque<RotatedFile>& Files() const { return Listed; }

 private:
  bool Due() const;
  bool OpenNext();
  bool OpenFile(uint64_t number);
  void CloseCurrent();
  void MakeRoom();
  bool FreeEnough() const;
  void Remove(uint64_t number);
  void Note(EventKind kind, uint64_t number, int error);
  void Fail(int error);

  RotationSettings Settings;
  CaptureTimeline* Events;
  RotationNames Names;
  FILE* Current = nullptr;
  FILE* Lines = nullptr;  // the current file's companion
  uint64_t Number = 0;    // of the current file: the files started
  uint64_t Oldest = 1;    // the oldest file of the run not yet deleted or tried
  std::deque<uint64_t> Retry;  // refused, the oldest first; at most kKeptFiles
  std::deque<RotatedFile> Listed;
  uint64_t Deleted = 0;
  double Now = 0;
  bool NextAsked = false;
  bool Short = false;
  int Error = 0;
};
