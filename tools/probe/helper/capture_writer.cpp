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

void CaptureWriter::FlushWholePackets() {
  const size_t whole = Used - Used % kTsPacketSize;
  if (whole == 0) return;
  if (WriteFailed) {
    // A reader that went away does not come back: count, do not retry.
    Unwritten += whole;
  } else {
    errno = 0;
    const size_t written = fwrite(Buffer.data(), 1, whole, File);
    if (written == whole) {
      Kept += whole;
    } else {
      Failure(whole, written);
    }
  }
  memmove(Buffer.data(), Buffer.data() + whole, Used - whole);
  Used -= whole;
}

// A write that failed after written of attempted bytes: noted, and the
// part of a packet it left at the end of a file cut off.
void CaptureWriter::Failure(size_t attempted, size_t written) {
  Error = errno != 0 ? errno : EIO;
  NoReader = WriteFoundNoReader(File, Error);
  WriteFailed = true;
  size_t kept = written;
  const size_t partial = written % kTsPacketSize;
  if (partial != 0 && TruncateOutputFile(File, Kept + written - partial)) kept -= partial;
  Kept += kept;
  Unwritten += attempted - kept;
}

void CaptureWriter::Write(const uint8_t* data, size_t length) {
  if (!Filtering) {
    Append(data, length);
    return;
  }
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
  if (!WriteFailed && fflush(File) != 0) Failure(0, 0);
  return !WriteFailed && Unwritten == 0;
}
