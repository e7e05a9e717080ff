/*
 * Turns whole PSI sections into plain structures and offers word and name lookups over the
 * results. The parsers for the PAT, PMT, CAT and SDT first go through SectionBody, which checks
 * the table id and sets the end before the CRC, then step an offset through the entries up to that
 * end. Descriptor loops inside them are walked by NextDescriptor, whose results refine a stream, a
 * service or a list of CA PIDs. Each parser fills a local result and assigns it to the caller's
 * only on success, so a false return leaves the old contents untouched. Nothing is kept between
 * calls, and the CRC is not checked here.
 */
#include "tools/ts/psi_tables.h"

#include <string.h>

#include "tools/ts/dvb_text.h"
#include "tools/ts/psi_sections.h"

namespace {

uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }
uint16_t ReadPid(const uint8_t* at) { return static_cast<uint16_t>(Read16(at) & 0x1FFFu); }
// Keeps the low 12 bits, since the top four of these length fields hold other bits: bytes F0 1A
// give 0x01A, or 26.
size_t Read12(const uint8_t* at) { return Read16(at) & 0x0FFFu; }

// The body of a long-form section of the table: from after the 8 header
// bytes up to the CRC.
bool SectionBody(const uint8_t* section, size_t length, uint8_t tableId, size_t* end) {
  SectionHeader header;
  // The header reader refuses sections under 12 bytes, so the subtraction below cannot wrap and
  // the end is at least 8.
  if (!ReadSectionHeader(section, length, &header) || header.TableId != tableId) return false;
  *end = length - 4;
  return true;
}

// Descriptors: tag, length, data; walked within [at, end).
struct Descriptor {
  uint8_t Tag = 0;
  // Points into the section itself, not to a copy, so it is good only while that buffer is.
  const uint8_t* Data = nullptr;
  size_t Length = 0;
};

// Steps *at past the descriptor it returns. False means either the end of the loop or a descriptor
// that runs past it; callers keep what came before and are not told which it was.
bool NextDescriptor(const uint8_t** at, const uint8_t* end, Descriptor* descriptor) {
  if (end - *at < 2) return false;
  const size_t length = (*at)[1];
  // With 5 bytes left and a length byte of 4, the descriptor needs 6 and the walk stops.
  if (static_cast<size_t>(end - *at) < 2 + length) return false;
  descriptor->Tag = (*at)[0];
  descriptor->Data = *at + 2;
  descriptor->Length = length;
  *at += 2 + length;
  return true;
}

// Three letters of an ISO 639-2 code, or nothing.
std::string LanguageCode(const uint8_t* code, size_t length) {
  if (length < 3) return "";
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t c = code[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return "";
  }
  return std::string(reinterpret_cast<const char*>(code), 3);
}

StreamFormat FormatOfType(uint8_t streamType) {
  switch (streamType) {
    case 0x01: return StreamFormat::Mpeg1Video;
    case 0x02: return StreamFormat::Mpeg2Video;
    case 0x03: return StreamFormat::Mpeg1Audio;
    case 0x04: return StreamFormat::Mpeg2Audio;
    case 0x05: return StreamFormat::PrivateSections;
    // Provisional: DescribeStream looks through the descriptors for something more exact.
    case 0x06: return StreamFormat::PrivateData;
    case 0x0F: return StreamFormat::Aac;
    case 0x10: return StreamFormat::Mpeg4Video;
    case 0x11: return StreamFormat::AacLatm;
    case 0x1B: return StreamFormat::H264;
    case 0x24: return StreamFormat::Hevc;
    case 0x81: return StreamFormat::Ac3;  // ATSC's own stream types
    case 0x87: return StreamFormat::Eac3;
    default: return StreamFormat::Other;
  }
}

// Private data (stream type 6) says what it is in its descriptors.
StreamFormat FormatOfDescriptor(const Descriptor& descriptor) {
  switch (descriptor.Tag) {
    case 0x6A: return StreamFormat::Ac3;
    case 0x7A: return StreamFormat::Eac3;
    case 0x7B: return StreamFormat::Dts;
    case 0x7C: return StreamFormat::Aac;
    case 0x56:
    case 0x46: return StreamFormat::Teletext;
    case 0x59: return StreamFormat::DvbSubtitles;
    case 0x05:  // registration: a format identifier of four letters
      // Needed before the four-byte comparisons, which would otherwise read past the descriptor.
      if (descriptor.Length < 4) break;
      if (memcmp(descriptor.Data, "AC-3", 4) == 0) return StreamFormat::Ac3;
      if (memcmp(descriptor.Data, "EAC3", 4) == 0) return StreamFormat::Eac3;
      // Three bytes only, so the fourth may be anything.
      if (memcmp(descriptor.Data, "DTS", 3) == 0) return StreamFormat::Dts;
      break;
    default:
      break;
  }
  // Also the answer for descriptors that say nothing of the format, which lets DescribeStream go
  // on to the next one.
  return StreamFormat::PrivateData;
}

// The PID of a CA descriptor: ECMs in a PMT, EMMs in the CAT.
void AddCaPid(const Descriptor& descriptor, std::vector<uint16_t>* pids) {
  // The PID follows the two-byte CA system id, hence the offset and the minimum of 4. A PID named
  // twice is listed twice.
  if (descriptor.Tag == 0x09 && descriptor.Length >= 4) pids->push_back(ReadPid(descriptor.Data + 2));
}

void AddCaPids(const uint8_t* at, const uint8_t* end, std::vector<uint16_t>* pids) {
  Descriptor descriptor;
  while (NextDescriptor(&at, end, &descriptor)) AddCaPid(descriptor, pids);
}

void DescribeStream(const uint8_t* at, const uint8_t* end, ElementaryStream* stream,
                    std::vector<uint16_t>* caPids) {
  // The caller must have set StreamType before this.
  stream->Format = FormatOfType(stream->StreamType);
  std::string fallbackLanguage;  // from a teletext or subtitling descriptor
  Descriptor descriptor;
  while (NextDescriptor(&at, end, &descriptor)) {
    AddCaPid(descriptor, caPids);
    if (descriptor.Tag == 0x0A && stream->Language.empty()) {
      stream->Language = LanguageCode(descriptor.Data, descriptor.Length);
    } else if ((descriptor.Tag == 0x56 || descriptor.Tag == 0x59) && fallbackLanguage.empty()) {
      fallbackLanguage = LanguageCode(descriptor.Data, descriptor.Length);
    }
    // The first descriptor that names a format settles it, as the format is then no longer
    // PrivateData. Other stream types keep what their number says.
    if (stream->StreamType == 0x06 && stream->Format == StreamFormat::PrivateData) {
      stream->Format = FormatOfDescriptor(descriptor);
    }
  }
  // Done after the loop, so that a language descriptor (0x0A) wins even when it follows the
  // teletext or subtitling one.
  if (stream->Language.empty()) stream->Language = fallbackLanguage;
}

}  // namespace

bool ParsePat(const uint8_t* section, size_t length, std::vector<PatEntry>* entries) {
  size_t end = 0;
  if (!SectionBody(section, length, kTablePat, &end)) return false;
  std::vector<PatEntry> parsed;
  // A 16-byte section ends its body at 12 and holds one entry, at 8. One to three bytes left over
  // are ignored.
  for (size_t at = 8; at + 4 <= end; at += 4) {
    PatEntry entry;
    entry.ProgramNumber = Read16(section + at);
    entry.Pid = ReadPid(section + at + 2);
    parsed.push_back(entry);
  }
  *entries = parsed;
  return true;
}

bool ParsePmt(const uint8_t* section, size_t length, ProgramMap* map) {
  size_t end = 0;
  // Bytes 8 to 11 hold the PCR PID and the length of the programme's descriptors, both read below
  // without another check.
  if (!SectionBody(section, length, kTablePmt, &end) || end < 12) return false;
  ProgramMap parsed;
  SectionHeader header;
  // The result needs no check: SectionBody has just read the same header successfully.
  ReadSectionHeader(section, length, &header);
  parsed.ProgramNumber = header.Extension;
  parsed.Version = header.Version;
  parsed.PcrPid = ReadPid(section + 8);
  // The streams begin after the programme's descriptors: with 6 bytes of them, at 18.
  size_t at = 12 + Read12(section + 10);
  if (at > end) return false;
  AddCaPids(section + 12, section + at, &parsed.EcmPids);
  while (at < end) {
    if (at + 5 > end) return false;
    ElementaryStream stream;
    stream.StreamType = section[at];
    stream.Pid = ReadPid(section + at + 1);
    const size_t infoLength = Read12(section + at + 3);
    at += 5;
    // A stream entry that overruns the body fails the whole table, unlike a descriptor that
    // overruns its loop.
    if (at + infoLength > end) return false;
    DescribeStream(section + at, section + at + infoLength, &stream, &parsed.EcmPids);
    parsed.Streams.push_back(stream);
    at += infoLength;
  }
  *map = parsed;
  return true;
}

bool ParseCat(const uint8_t* section, size_t length, std::vector<uint16_t>* emmPids) {
  size_t end = 0;
  if (!SectionBody(section, length, kTableCat, &end)) return false;
  std::vector<uint16_t> parsed;
  // The CAT's descriptors start right after the header. Without a CA descriptor the list is empty
  // and the call still succeeds.
  AddCaPids(section + 8, section + end, &parsed);
  *emmPids = parsed;
  return true;
}

static void ReadServiceDescriptor(const Descriptor& descriptor, ServiceEntry* service) {
  const uint8_t* at = descriptor.Data;
  const uint8_t* end = descriptor.Data + descriptor.Length;
  if (end - at < 2) return;
  const uint8_t type = at[0];
  const size_t providerLength = at[1];
  at += 2;
  // The extra byte is the name's length, read next. Of 10 data bytes with a provider of 3, 8 are
  // left here and 4 are needed, leaving up to 4 for the name.
  if (static_cast<size_t>(end - at) < providerLength + 1) return;
  const uint8_t* provider = at;
  at += providerLength;
  const size_t nameLength = at[0];
  ++at;
  if (static_cast<size_t>(end - at) < nameLength) return;
  // Set only once both lengths fit; until then the service is unchanged, and ParseSdt will try a
  // later service descriptor.
  service->HaveDescriptor = true;
  service->ServiceType = type;
  service->Provider = DvbTextToUtf8(provider, providerLength);
  service->Name = DvbTextToUtf8(at, nameLength);
}

bool ParseSdt(const uint8_t* section, size_t length, ServiceTable* table) {
  size_t end = 0;
  // The original network id and a reserved byte fill 8 to 10; services start at 11.
  if (!SectionBody(section, length, kTableSdtActual, &end) || end < 11) return false;
  ServiceTable parsed;
  parsed.TransportStreamId = Read16(section + 3);
  parsed.OriginalNetworkId = Read16(section + 8);
  size_t at = 11;
  while (at < end) {
    if (at + 5 > end) return false;
    ServiceEntry service;
    service.ServiceId = Read16(section + at);
    const size_t loopLength = Read12(section + at + 3);
    if (at + 5 + loopLength > end) return false;
    // Counted from the start of the section, with the five fixed bytes included: a first service
    // with 20 bytes of descriptors has offset 11 and length 25, and the next starts at 36.
    service.EntryOffset = at;
    service.EntryLength = 5 + loopLength;
    const uint8_t* descriptors = section + at + 5;
    const uint8_t* descriptorsEnd = descriptors + loopLength;
    Descriptor descriptor;
    while (NextDescriptor(&descriptors, descriptorsEnd, &descriptor)) {
      if (descriptor.Tag == 0x48 && !service.HaveDescriptor) {
        ReadServiceDescriptor(descriptor, &service);
      }
    }
    parsed.Services.push_back(service);
    at += 5 + loopLength;
  }
  *table = parsed;
  return true;
}

const char* StreamFormatWords(StreamFormat format) {
  switch (format) {
    case StreamFormat::Mpeg1Video: return "MPEG-1 video";
    case StreamFormat::Mpeg2Video: return "MPEG-2 video";
    case StreamFormat::Mpeg4Video: return "MPEG-4 video";
    case StreamFormat::H264: return "H.264";
    case StreamFormat::Hevc: return "HEVC";
    case StreamFormat::Mpeg1Audio: return "MPEG-1 audio";
    case StreamFormat::Mpeg2Audio: return "MPEG-2 audio";
    case StreamFormat::Aac: return "AAC";
    case StreamFormat::AacLatm: return "AAC (LATM)";
    case StreamFormat::Ac3: return "AC-3";
    case StreamFormat::Eac3: return "E-AC-3";
    case StreamFormat::Dts: return "DTS";
    case StreamFormat::Teletext: return "teletext";
    case StreamFormat::DvbSubtitles: return "DVB subtitles";
    case StreamFormat::PrivateSections: return "private sections";
    case StreamFormat::PrivateData: return "private data";
    // Listed by name with no default, so a compiler that warns of unhandled enumerators can point
    // out a new format without words.
    case StreamFormat::Other: break;
  }
  return nullptr;
}

const char* ServiceTypeWords(uint8_t serviceType) {
  switch (serviceType) {
    case 0x01: return "digital television";
    case 0x02: return "digital radio";
    case 0x03: return "teletext";
    case 0x04: return "NVOD reference";
    case 0x05: return "NVOD time-shifted";
    case 0x06: return "mosaic";
    case 0x07: return "FM radio";
    case 0x0A: return "advanced codec digital radio";
    case 0x0C: return "data broadcast";
    case 0x11: return "MPEG-2 HD digital television";
    case 0x16: return "advanced codec SD digital television";
    case 0x19: return "advanced codec HD digital television";
    case 0x1F: return "HEVC digital television";
    case 0x20: return "HEVC UHD digital television";
    default: return nullptr;
  }
}

const ServiceEntry* FindServiceByName(const std::vector<ServiceEntry>& services,
                                      const std::string& name) {
  // Two passes, so that an exact name later in the list beats an earlier one differing in case.
  // The result points into the caller's vector and lasts only as long as its elements stay in
  // place.
  for (const ServiceEntry& service : services) {
    if (service.HaveDescriptor && service.Name == name) return &service;
  }
  for (const ServiceEntry& service : services) {
    if (service.HaveDescriptor && EqualIgnoringCase(service.Name, name)) return &service;
  }
  return nullptr;
}
