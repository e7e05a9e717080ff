// PSI sections out of transport-stream packets. One assembler per PID
// collects the sections its packets carry (several in one packet, or one
// across several packets), checks the CRC-32 of each and hands the good ones
// on. The packets come from outside: every length and pointer is checked
// against the packet and the section before it is used.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// A section is at most 4096 bytes: the 3-byte header and a 12-bit length.
enum : size_t { kMaxSectionSize = 3 + 4093 };
// Long form: 8 header bytes and the CRC at least.
enum : size_t { kMinLongSection = 12 };

// The header of a long-form section (section_syntax_indicator 1).
struct SectionHeader {
  uint8_t TableId = 0;
  uint16_t Extension = 0;  // table_id_extension: the programme, the transport stream
  uint8_t Version = 0;
  bool Current = false;  // current_next_indicator: applies now, not next
  uint8_t Number = 0;
  uint8_t LastNumber = 0;
};

// The version of a table whose sections are held, and the extension
// (transport stream) they belong to.
struct TableVersion {
  int Version = -1;  // none yet
  uint16_t Extension = 0;

  // Takes the header's version and extension; true when they differ from
  // those held, so that the sections held are to be dropped.
  bool Renew(const SectionHeader& header) {
    if (Version == header.Version && Extension == header.Extension) return false;
    Version = header.Version;
    Extension = header.Extension;
    return true;
  }
};

// Reads the header of a whole long-form section; false when the section is
// shorter than kMinLongSection or not in the long form.
bool ReadSectionHeader(const uint8_t* section, size_t length, SectionHeader* header);

// Receives the sections an assembler completes: long form, CRC checked,
// length as the section's own header gives it (and short form unchecked,
// when the assembler is asked to pass them).
class SectionSink {
 public:
  virtual void OnSection(uint16_t pid, const uint8_t* section, size_t length) = 0;

 protected:
  ~SectionSink() = default;
};

struct SectionCounts {
  uint64_t Good = 0;     // complete, with a good CRC
  uint64_t BadCrc = 0;   // complete, but the CRC did not match: ignored
  uint64_t Dropped = 0;  // begun but never completed: a lost packet, a bad pointer
};

class SectionAssembler {
 public:
  explicit SectionAssembler(uint16_t pid) : Pid(pid) {}

  // Short-form sections (no CRC of the assembler's own) are handed on as
  // they are too, from now on; otherwise they are skipped.
  void PassShortSections() { ShortToo = true; }

  // One whole 188-byte packet of this PID.
  void Feed(const uint8_t* packet, SectionSink* sink, SectionCounts* counts);

 private:
  size_t Collect(const uint8_t* data, size_t length, SectionSink* sink, SectionCounts* counts);
  void Abandon(SectionCounts* counts);

  uint16_t Pid;
  bool ShortToo = false;
  int LastCounter = -1;  // continuity counter of the last packet with payload
  bool Collecting = false;
  size_t Have = 0;
  uint8_t Buffer[kMaxSectionSize] = {};
};

// Completes a long-form section built up to before its CRC: fills in its
// section_length and appends the CRC-32.
void SealSection(std::vector<uint8_t>* section);
