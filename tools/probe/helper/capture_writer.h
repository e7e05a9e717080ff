// Writes the captured stream to a file or a pipe, whole packets only: every
// write is a multiple of 188 bytes, so the file holds whole packets even when
// the process ends abruptly (a second Ctrl-C) between two writes. A write
// that fails part-way (a full disk, a file-size limit) leaves the file cut
// back to its last whole packet. Optionally keeps only the packets of chosen
// PIDs, or one programme (ProgrammeFilter). To a rotated output
// (FileRotation) the whole packets of each block go at its end, so that
// each packet is in the file of its block's time; the filter carries on
// from file to file.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <vector>

#include "tools/probe/helper/file_rotation.h"
#include "tools/probe/helper/programme_filter.h"
#include "tools/ts/ts_packets.h"

class CaptureWriter {
 public:
  // 5576 packets: a little under 1 MB per write.
  static constexpr size_t kBufferPackets = 5576;

  // file: opened by the caller, unbuffered; not closed here. wanted: null
  // for every packet, otherwise kPidCount flags of the PIDs to keep.
  // programme: when given, it chooses the packets instead.
  CaptureWriter(FILE* file, const uint8_t* wanted,
                std::unique_ptr<ProgrammeFilter> programme = nullptr);
  // To the files of a rotation, which is not owned here.
  CaptureWriter(FileRotation* files, const uint8_t* wanted,
                std::unique_ptr<ProgrammeFilter> programme = nullptr);
  void Write(const uint8_t* data, size_t length);
  // The stream breaks here (a re-tune): the start of a packet that its end
  // can no longer complete is left out, so that no packet spans the seam.
  void Seam();
  // Writes what is buffered; an incomplete packet at the end is left out.
  // False when anything could not be written.
  bool Finish();

  // Bytes in the output, and bytes of the stream that are not.
  uint64_t WrittenBytes() const { return Kept; }
  uint64_t UnwrittenBytes() const { return Unwritten; }
  bool Failed() const { return WriteFailed; }
  // The system's error number (errno) of the failure; 0 before one.
  int ErrorNumber() const { return Error; }
  // The failure was a pipe whose reader had gone.
  bool ReaderGone() const { return NoReader; }

 private:
  void Append(const uint8_t* data, size_t length);
  void Filter(const uint8_t* data, size_t length);
  void FlushWholePackets();
  void WriteToFiles(size_t whole);
  size_t WriteOut(FILE* file, uint64_t fileBytes, const uint8_t* data, size_t length);
  size_t Failure(FILE* file, uint64_t fileBytes, size_t attempted, size_t written);

  FILE* File;
  FileRotation* Files = nullptr;
  std::vector<uint8_t> Buffer;
  size_t Used = 0;
  bool Filtering = false;
  uint8_t Wanted[kPidCount] = {};
  std::unique_ptr<ProgrammeFilter> Programme;
  uint8_t Partial[kTsPacketSize] = {};  // filtering: the start of a packet not yet complete
  size_t PartialLength = 0;
  uint64_t Kept = 0;  // bytes in the output, whole packets
  uint64_t Unwritten = 0;
  bool WriteFailed = false;
  int Error = 0;
  bool NoReader = false;
};
