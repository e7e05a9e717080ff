#include "tools/probe/helper/capture_writer.h"

#include <errno.h>
#include <string.h>

#include "tools/probe/os/output_file.h"

CaptureWriter::CaptureWriter(FILE* file, const uint8_t* wanted,
                             std::unique_ptr<ProgrammeFilter> programme)
    : File(file), Buffer(kBufferPackets * kTsPacketSize), Programme(std::move(programme)) {
  Filtering = Programme != nullptr;
  if (wanted != nullptr) {
    Filtering = true;
    memcpy(Wanted, wanted, sizeof Wanted);
  }
}

void CaptureWriter::Append(const uint8_t* data, size_t length) {
  while (length > 0) {
    const size_t room = Buffer.size() - Used;
    const size_t part = length < room ? length : room;
    memcpy(Buffer.data() + Used, data, part);
    Used += part;
    data += part;
    length -= part;
    if (Used == Buffer.size()) FlushWholePackets();
  }
}

CaptureWriter::CaptureWriter(FileRotation* files, const uint8_t* wanted,
                             std::unique_ptr<ProgrammeFilter> programme)
    : CaptureWriter(static_cast<FILE*>(nullptr), wanted, std::move(programme)) {
  Files = files;
}

void CaptureWriter::FlushWholePackets() {
  const size_t whole = Used - Used % kTsPacketSize;
  if (whole == 0) return;
  if (WriteFailed) {
    // A reader that went away does not come back: count, do not retry.
    Unwritten += whole;
  } else if (Files != nullptr) {
    WriteToFiles(whole);
  } else {
    Kept += WriteOut(File, Kept, Buffer.data(), whole);
  }
  memmove(Buffer.data(), Buffer.data() + whole, Used - whole);
  Used -= whole;
}

// The whole packets at the start of the buffer, across as many files of
// the rotation as they fill.
void CaptureWriter::WriteToFiles(size_t whole) {
  for (size_t at = 0; at < whole && !WriteFailed;) {
    const size_t room = Files->Room(whole - at);
    if (room == 0) {
      // No new file (none could be made, or --min-free): as a full disk.
      Error = Files->ErrorNumber();
      WriteFailed = true;
      Unwritten += whole - at;
      break;
    }
    const size_t kept = WriteOut(Files->File(), Files->FileBytes(), Buffer.data() + at, room);
    Files->Wrote(kept);
    Kept += kept;
    if (kept != room) Unwritten += whole - at - room;
    at += room;
  }
}

// Writes length bytes of whole packets to file, which holds fileBytes
// before them; the bytes it keeps.
size_t CaptureWriter::WriteOut(FILE* file, uint64_t fileBytes, const uint8_t* data,
                               size_t length) {
  errno = 0;
  const size_t written = fwrite(data, 1, length, file);
  if (written == length) return length;
  return Failure(file, fileBytes, length, written);
}

// A write to file (fileBytes before it) that failed after written of
// attempted bytes: noted, and the part of a packet it left at the end of a
// file cut off. The bytes kept.
size_t CaptureWriter::Failure(FILE* file, uint64_t fileBytes, size_t attempted, size_t written) {
  Error = errno != 0 ? errno : EIO;
  NoReader = WriteFoundNoReader(file, Error);
  WriteFailed = true;
  size_t kept = written;
  const size_t partial = written % kTsPacketSize;
  if (partial != 0 && TruncateOutputFile(file, fileBytes + written - partial)) kept -= partial;
  Unwritten += attempted - kept;
  return kept;
}

void CaptureWriter::Write(const uint8_t* data, size_t length) {
  if (!Filtering) {
    Append(data, length);
  } else {
    Filter(data, length);
  }
  // Each packet in the file of its block's time.
  if (Files != nullptr) FlushWholePackets();
}

void CaptureWriter::Filter(const uint8_t* data, size_t length) {
  // Packets are cut from the stream as it comes; a packet whose first byte
  // is not the sync byte may not be a packet at all, and is left out (the
  // checker counts it, as a sync byte error or a sync loss).
  while (length > 0) {
    const size_t part =
        length < kTsPacketSize - PartialLength ? length : kTsPacketSize - PartialLength;
    memcpy(Partial + PartialLength, data, part);
    PartialLength += part;
    data += part;
    length -= part;
    if (PartialLength < kTsPacketSize) break;
    PartialLength = 0;
    if (Partial[0] != kTsSyncByte) continue;
    if (Programme != nullptr) {
      uint8_t kept[ProgrammeFilter::kMaxOutPackets * kTsPacketSize];
      Append(kept, Programme->Pass(Partial, kept) * kTsPacketSize);
    } else if (Wanted[PacketPid(Partial)] != 0) {
      Append(Partial, kTsPacketSize);
    }
  }
}

void CaptureWriter::Seam() {
  PartialLength = 0;
  Used -= Used % kTsPacketSize;
}

bool CaptureWriter::Finish() {
  FlushWholePackets();
  errno = 0;
  if (!WriteFailed && File != nullptr && fflush(File) != 0) Failure(File, Kept, 0, 0);
  return !WriteFailed && Unwritten == 0;
}
