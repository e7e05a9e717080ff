// The tables of programme-specific information that say what a multiplex
// carries: the PAT (programmes and their PMT PIDs), the PMT (a programme's
// elementary streams) and the SDT (service names and providers). Each parser
// takes one whole section, CRC already checked (psi_sections.h), and reads
// nothing outside it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

enum : uint8_t { kTablePat = 0x00, kTableCat = 0x01, kTablePmt = 0x02, kTableSdtActual = 0x42 };

struct PatEntry {
  uint16_t ProgramNumber = 0;  // 0: the network PID (NIT)
  uint16_t Pid = 0;
};

// What an elementary stream holds, from its stream type and descriptors.
enum class StreamFormat {
  Mpeg1Video,
  Mpeg2Video,
  Mpeg4Video,
  H264,
  Hevc,
  Mpeg1Audio,
  Mpeg2Audio,
  Aac,
  AacLatm,
  Ac3,
  Eac3,
  Dts,
  Teletext,
  DvbSubtitles,
  PrivateSections,
  PrivateData,
  Other,
};

struct ElementaryStream {
  uint16_t Pid = 0;
  uint8_t StreamType = 0;
  StreamFormat Format = StreamFormat::Other;
  std::string Language;  // ISO 639-2, three letters; empty when none is given
};

struct ProgramMap {
  uint16_t ProgramNumber = 0;
  uint8_t Version = 0;
  uint16_t PcrPid = 0x1FFF;  // 0x1FFF: no PCR
  std::vector<ElementaryStream> Streams;
  // The PIDs of its CA descriptors (the programme's and its streams'): ECMs.
  std::vector<uint16_t> EcmPids;
};

struct ServiceEntry {
  uint16_t ServiceId = 0;  // the programme number
  bool HaveDescriptor = false;
  uint8_t ServiceType = 0;
  std::string Name;      // UTF-8
  std::string Provider;  // UTF-8
  // The service's loop entry within the section, for copying it unchanged.
  size_t EntryOffset = 0;
  size_t EntryLength = 0;
};

struct ServiceTable {
  uint16_t TransportStreamId = 0;
  uint16_t OriginalNetworkId = 0;
  std::vector<ServiceEntry> Services;
};

// Each false when the section is not that table or is malformed.
bool ParsePat(const uint8_t* section, size_t length, std::vector<PatEntry>* entries);
bool ParsePmt(const uint8_t* section, size_t length, ProgramMap* map);
bool ParseSdt(const uint8_t* section, size_t length, ServiceTable* table);
// The CAT: the PIDs of its CA descriptors, those of the EMMs.
bool ParseCat(const uint8_t* section, size_t length, std::vector<uint16_t>* emmPids);

// The format in words: "MPEG-2 video", "H.264", "AC-3", "DVB subtitles", ...;
// null for Other (the caller shows the stream type's number).
const char* StreamFormatWords(StreamFormat format);
// DVB service types in words: "digital television", "digital radio", ...;
// null for a type without a name here.
const char* ServiceTypeWords(uint8_t serviceType);

// The service of that name: the first of exactly that name, else the first
// whose name differs only in the case of its letters; null when none.
const ServiceEntry* FindServiceByName(const std::vector<ServiceEntry>& services,
                                      const std::string& name);
