#include "tools/probe/helper/file_rotation.h"

#include <errno.h>

#include "tools/probe/os/output_file.h"
#include "tools/ts/ts_packets.h"

namespace {

// Runs of the same name started within this many seconds of each other
// still get names of their own.
enum : int { kStampTries = 100 };

}  // namespace

FileRotation::FileRotation(const RotationSettings& settings, CaptureTimeline* events)
    : Settings(settings), Events(events) {}

bool FileRotation::Start(int64_t epochSeconds) {
  if (!FreeEnough()) {
    Short = true;
    Fail(ENOSPC);
    return false;
  }
  for (int later = 0; later < kStampTries; ++later) {
    Names = RotationNames(Settings.Path, UtcStamp(epochSeconds + later));
    if (OpenFile(1)) return true;
    if (Error != EEXIST) return false;
    // Another run of this name began in that second: its files keep their
    // names, and this run's sort after them.
    Error = 0;
  }
  Fail(EEXIST);
  return false;
}

void FileRotation::AskNextFile() { NextAsked = Current != nullptr && FileBytes() > 0; }

bool FileRotation::Due() const {
  const RotatedFile& file = Listed.back();
  if (file.Bytes == 0) return false;
  if (NextAsked) return true;
  if (Settings.MaxSeconds > 0 && Now - file.FirstSeconds >= Settings.MaxSeconds) return true;
  return Settings.MaxBytes > 0 && file.Bytes + kTsPacketSize > Settings.MaxBytes;
}

size_t FileRotation::Room(size_t length) {
  if (Failed()) return 0;
  if ((Current == nullptr || Due()) && !OpenNext()) return 0;
  if (Settings.MaxBytes == 0) return length;
  const uint64_t left = Settings.MaxBytes - FileBytes();
  const uint64_t whole = left - left % kTsPacketSize;
  return whole < length ? static_cast<size_t>(whole) : length;
}

void FileRotation::Wrote(size_t bytes) {
  if (bytes == 0 || Listed.empty()) return;
  RotatedFile& file = Listed.back();
  if (file.FirstSeconds < 0) file.FirstSeconds = Now;
  file.LastSeconds = Now;
  file.Bytes += bytes;
}

void FileRotation::WriteLine(const char* text) {
  if (Lines == nullptr || Failed()) return;
  errno = 0;
  if (fputs(text, Lines) < 0 || fflush(Lines) != 0) Fail(errno != 0 ? errno : EIO);
}

bool FileRotation::Close() {
  CloseCurrent();
  return !Failed();
}

bool FileRotation::OpenNext() {
  CloseCurrent();
  if (Failed()) return false;
  MakeRoom();
  if (Short) {
    // As a full disk ends the capture: the files so far hold whole packets.
    Fail(ENOSPC);
    return false;
  }
  return OpenFile(Number + 1);
}

bool FileRotation::OpenFile(uint64_t number) {
  const std::string name = Names.File(number);
  FILE* file = CreateNewOutputFile(name.c_str());
  if (file == nullptr) {
    Fail(errno != 0 ? errno : EIO);
    return false;
  }
  FILE* lines = nullptr;
  if (Settings.Companions) {
    lines = CreateNewOutputFile(Names.Companion(number).c_str());
    if (lines == nullptr) {
      Fail(errno != 0 ? errno : EIO);
      fclose(file);
      RemoveOutputFile(name.c_str());
      return false;
    }
  }
  Current = file;
  Lines = lines;
  Number = number;
  NextAsked = false;
  if (Listed.size() == kKeptFiles) Listed.pop_front();
  RotatedFile record;
  record.Number = number;
  record.Name = name;
  Listed.push_back(record);
  Note(EventKind::FileOpened, number, 0);
  return true;
}

void FileRotation::CloseCurrent() {
  for (FILE** file : {&Current, &Lines}) {
    if (*file == nullptr) continue;
    errno = 0;
    if (fclose(*file) != 0) Fail(errno != 0 ? errno : EIO);
    *file = nullptr;
  }
}

// Before a new file: the deletions refused before, then the oldest files
// beyond --max-files (the new one counts), then the oldest but the file
// just finished until --min-free is free.
void FileRotation::MakeRoom() {
  std::deque<uint64_t> refused;
  refused.swap(Retry);
  for (const uint64_t number : refused) Remove(number);
  while (Settings.MaxFiles > 0 && Oldest <= Number && Number - Oldest + 2 > Settings.MaxFiles) {
    Remove(Oldest++);
  }
  while (Oldest < Number && !FreeEnough()) Remove(Oldest++);
  Short = !FreeEnough();
}

bool FileRotation::FreeEnough() const {
  if (Settings.MinFreeBytes == 0) return true;
  uint64_t free = 0;
  // A volume that cannot tell its free space is not judged.
  return !ProbeFreeBytes(Settings.Path.c_str(), &free) || free >= Settings.MinFreeBytes;
}

void FileRotation::Remove(uint64_t number) {
  int error = RemoveOutputFile(Names.File(number).c_str());
  if (error == 0 && Settings.Companions) error = RemoveOutputFile(Names.Companion(number).c_str());
  if (error != 0) {
    // Bounded: past kKeptFiles refusals the oldest is no longer tried.
    if (Retry.size() == kKeptFiles) Retry.pop_front();
    Retry.push_back(number);
    Note(EventKind::FileNotDeleted, number, error);
    return;
  }
  ++Deleted;
  if (!Listed.empty() && number >= Listed.front().Number) {
    Listed[static_cast<size_t>(number - Listed.front().Number)].Deleted = true;
  }
  Note(EventKind::FileDeleted, number, 0);
}

void FileRotation::Note(EventKind kind, uint64_t number, int error) {
  if (Events == nullptr) return;
  CaptureEvent event;
  event.Seconds = Now;
  event.Kind = kind;
  event.Count = 1;
  event.Error = error;
  snprintf(event.File, sizeof event.File, "%s", BaseName(Names.File(number)).c_str());
  Events->Add(event);
}

void FileRotation::Fail(int error) {
  if (Error == 0) Error = error != 0 ? error : EIO;
}
