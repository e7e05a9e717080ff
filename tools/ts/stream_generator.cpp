#include "tools/ts/stream_generator.h"

#include <string.h>

#include "tools/ts/ts_packets.h"

// Timing in 27 MHz system-clock ticks.
enum : uint64_t {
  kClockRate = 27000000,
  kTablesInterval = kClockRate / 10,     // PAT, PMT and SDT ten times a second
  kAudioFrameClock = 648000,             // 1152 samples at 48 kHz = 24 ms
  kAudioFramePts = 2160,                 // the same in 90 kHz units
  kPtsLead = 18000,                      // presentation 200 ms after arrival
  kTimestampMask = (1ull << 33) - 1,     // PTS and PCR base wrap at 33 bits
};

// MPEG-1 Layer II, 128 kbit/s, 48 kHz, stereo, no CRC: 384 bytes a frame.
// With every bit allocation zero the frame is valid silence.
enum : size_t { kAudioFrameSize = 384 };
static const uint8_t kAudioFrameHeader[4] = {0xFF, 0xFD, 0x84, 0x00};
enum : uint8_t { kStreamTypeMpeg1Audio = 0x03 };

static size_t FinishSection(uint8_t* section, size_t lengthWithoutCrc) {
  // section_length counts from after its own field through the CRC.
  const size_t sectionLength = lengthWithoutCrc - 3 + 4;
  section[1] = static_cast<uint8_t>((section[1] & 0xF0u) | ((sectionLength >> 8) & 0x0Fu));
  section[2] = static_cast<uint8_t>(sectionLength);
  const uint32_t crc = Crc32Mpeg(section, lengthWithoutCrc);
  section[lengthWithoutCrc + 0] = static_cast<uint8_t>(crc >> 24);
  section[lengthWithoutCrc + 1] = static_cast<uint8_t>(crc >> 16);
  section[lengthWithoutCrc + 2] = static_cast<uint8_t>(crc >> 8);
  section[lengthWithoutCrc + 3] = static_cast<uint8_t>(crc);
  return lengthWithoutCrc + 4;
}

static size_t PutU16(uint8_t* out, size_t at, unsigned value) {
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value);
  return at + 2;
}

// The services of the stream: number, PMT PID and name of each. Local to
// this file: the tests' table builders have a type of the same name.
namespace {
struct ServiceLine {
  uint16_t Number;
  uint16_t PmtPid;
  const char* Name;
  size_t NameSize;
};
}  // namespace

static size_t BuildPat(uint8_t* out, uint16_t streamId, const ServiceLine* services, int count) {
  size_t at = 0;
  out[at++] = 0x00;  // table_id
  out[at++] = 0xB0;  // syntax indicator, length filled in later
  out[at++] = 0x00;
  at = PutU16(out, at, streamId);
  out[at++] = 0xC1;  // version 0, current
  out[at++] = 0x00;  // section_number
  out[at++] = 0x00;  // last_section_number
  for (int i = 0; i < count; ++i) {
    at = PutU16(out, at, services[i].Number);
    at = PutU16(out, at, 0xE000u | services[i].PmtPid);
  }
  return FinishSection(out, at);
}

static size_t BuildPmt(uint8_t* out, uint16_t programNumber, uint16_t audioPid) {
  size_t at = 0;
  out[at++] = 0x02;
  out[at++] = 0xB0;
  out[at++] = 0x00;
  at = PutU16(out, at, programNumber);
  out[at++] = 0xC1;
  out[at++] = 0x00;
  out[at++] = 0x00;
  at = PutU16(out, at, 0xE000u | audioPid);  // PCR_PID
  at = PutU16(out, at, 0xF000u);             // no programme descriptors
  out[at++] = kStreamTypeMpeg1Audio;
  at = PutU16(out, at, 0xE000u | audioPid);
  at = PutU16(out, at, 0xF000u | 6u);
  // ISO 639 language descriptor: "eng", undefined audio type.
  const uint8_t language[6] = {0x0A, 0x04, 'e', 'n', 'g', 0x00};
  memcpy(out + at, language, sizeof language);
  at += sizeof language;
  return FinishSection(out, at);
}

static size_t BuildSdt(uint8_t* out, const GeneratorSettings& settings,
                       const ServiceLine* services, int count) {
  const size_t providerLength = strnlen(settings.ProviderName, sizeof settings.ProviderName - 1);
  size_t at = 0;
  out[at++] = 0x42;  // actual transport stream
  out[at++] = 0xF0;
  out[at++] = 0x00;
  at = PutU16(out, at, settings.TransportStreamId);
  out[at++] = 0xC1;
  out[at++] = 0x00;
  out[at++] = 0x00;
  at = PutU16(out, at, settings.OriginalNetworkId);
  out[at++] = 0xFF;
  for (int i = 0; i < count; ++i) {
    const size_t nameLength = strnlen(services[i].Name, services[i].NameSize - 1);
    at = PutU16(out, at, services[i].Number);
    out[at++] = 0xFC;  // no EIT
    const size_t descriptorLength = 2 + 3 + providerLength + nameLength;
    at = PutU16(out, at, 0x8000u | static_cast<unsigned>(descriptorLength));  // running, free
    out[at++] = 0x48;                                  // service_descriptor
    out[at++] = static_cast<uint8_t>(descriptorLength - 2);
    out[at++] = 0x02;  // digital radio sound service
    out[at++] = static_cast<uint8_t>(providerLength);
    memcpy(out + at, settings.ProviderName, providerLength);
    at += providerLength;
    out[at++] = static_cast<uint8_t>(nameLength);
    memcpy(out + at, services[i].Name, nameLength);
    at += nameLength;
  }
  return FinishSection(out, at);
}

StreamGenerator::StreamGenerator(const GeneratorSettings& settings) : Settings(settings) {
  if (Settings.BitRate < kMinimumGeneratorBitRate) Settings.BitRate = kMinimumGeneratorBitRate;
  const ServiceLine services[2] = {
      {Settings.ProgramNumber, Settings.PmtPid, Settings.ServiceName,
       sizeof Settings.ServiceName},
      {static_cast<uint16_t>(Settings.ProgramNumber + 1), Settings.SecondPmtPid,
       Settings.SecondServiceName, sizeof Settings.SecondServiceName}};
  ProgrammeCount = Settings.SecondServiceName[0] != '\0' ? 2 : 1;
  const uint16_t audioPids[2] = {Settings.AudioPid, Settings.SecondAudioPid};
  for (int i = 0; i < ProgrammeCount; ++i) {
    Programme& programme = Programmes[i];
    programme.Number = services[i].Number;
    programme.PmtPid = services[i].PmtPid;
    programme.AudioPid = audioPids[i];
    programme.PmtLength = BuildPmt(programme.Pmt, programme.Number, programme.AudioPid);
  }
  PatLength = BuildPat(Pat, Settings.TransportStreamId, services, ProgrammeCount);
  SdtLength = BuildSdt(Sdt, Settings, services, ProgrammeCount);
}

uint64_t StreamGenerator::ClockAt(uint64_t packetIndex) const {
  // bits * 27 MHz / bitrate, split so that no product leaves 64 bits.
  const uint64_t bits = packetIndex * (kTsPacketSize * 8);
  const uint64_t whole = bits / Settings.BitRate;
  const uint64_t rest = bits % Settings.BitRate;
  return whole * kClockRate + rest * kClockRate / Settings.BitRate;
}

void StreamGenerator::Fill(uint8_t* out, size_t packets) {
  for (size_t i = 0; i < packets; ++i) NextPacket(out + i * kTsPacketSize);
}

// Header and adaptation field of a stamped packet; returns the offset where
// the payload begins. The adaptation field is stuffed so that exactly
// payloadLength bytes remain.
static size_t WriteStampedHeader(uint8_t* out, uint16_t pid, bool unitStart, unsigned counter,
                                 const uint64_t* pcrClock, uint32_t stamp, size_t payloadLength) {
  out[0] = kTsSyncByte;
  out[1] = static_cast<uint8_t>((unitStart ? 0x40u : 0u) | ((pid >> 8) & 0x1Fu));
  out[2] = static_cast<uint8_t>(pid);
  out[3] = static_cast<uint8_t>(0x30u | (counter & 0x0Fu));  // adaptation and payload
  const size_t adaptationLength = kTsPacketSize - 4 - 1 - payloadLength;
  out[4] = static_cast<uint8_t>(adaptationLength);
  size_t at = 5;
  out[at++] = static_cast<uint8_t>(0x02u | (pcrClock != nullptr ? 0x10u : 0u));
  if (pcrClock != nullptr) {
    WritePcr(out + at, *pcrClock);
    at += 6;
  }
  out[at++] = kStampSize;
  WriteStamp(out + at, stamp);
  at += kStampSize;
  const size_t payloadStart = 5 + adaptationLength;
  memset(out + at, 0xFF, payloadStart - at);
  return payloadStart;
}

// Room for payload behind a header with a stamp (and a PCR).
static size_t StampedPayloadRoom(bool withPcr) {
  return kTsPacketSize - 4 - 1 - 1 - (withPcr ? 6 : 0) - 1 - kStampSize;
}

void StreamGenerator::WriteSectionPacket(uint8_t* out, uint16_t pid, unsigned* counter,
                                         const uint8_t* section, size_t length) const {
  const uint32_t stamp = Settings.FirstStamp + static_cast<uint32_t>(PacketIndex);
  const size_t room = StampedPayloadRoom(false);
  size_t at = WriteStampedHeader(out, pid, true, *counter, nullptr, stamp, room);
  *counter = (*counter + 1) & 0x0Fu;
  out[at++] = 0x00;  // pointer_field
  memcpy(out + at, section, length);
  at += length;
  memset(out + at, 0xFF, kTsPacketSize - at);
}

void StreamGenerator::StartAudioFrame(Programme* programme) {
  const uint64_t pts = (kPtsLead + programme->AudioFrameIndex * kAudioFramePts) & kTimestampMask;
  uint8_t* pes = programme->Pes;
  size_t at = 0;
  pes[at++] = 0x00;
  pes[at++] = 0x00;
  pes[at++] = 0x01;
  pes[at++] = 0xC0;  // audio stream 0
  const size_t pesPacketLength = 3 + 5 + kAudioFrameSize;
  at = PutU16(pes, at, static_cast<unsigned>(pesPacketLength));
  pes[at++] = 0x80;  // marker bits
  pes[at++] = 0x80;  // PTS only
  pes[at++] = 0x05;
  pes[at++] = static_cast<uint8_t>(0x21u | ((pts >> 29) & 0x0Eu));
  pes[at++] = static_cast<uint8_t>(pts >> 22);
  pes[at++] = static_cast<uint8_t>(((pts >> 14) & 0xFEu) | 1u);
  pes[at++] = static_cast<uint8_t>(pts >> 7);
  pes[at++] = static_cast<uint8_t>(((pts << 1) & 0xFEu) | 1u);
  memcpy(pes + at, kAudioFrameHeader, sizeof kAudioFrameHeader);
  memset(pes + at + sizeof kAudioFrameHeader, 0, kAudioFrameSize - sizeof kAudioFrameHeader);
  programme->PesLength = at + kAudioFrameSize;
  programme->PesSent = 0;
  ++programme->AudioFrameIndex;
}

void StreamGenerator::WriteAudioPacket(uint8_t* out, Programme* programme, uint64_t clock) {
  if (programme->PesSent >= programme->PesLength) StartAudioFrame(programme);
  const bool first = programme->PesSent == 0;
  const uint32_t stamp = Settings.FirstStamp + static_cast<uint32_t>(PacketIndex);
  const size_t room = StampedPayloadRoom(first);
  size_t length = programme->PesLength - programme->PesSent;
  if (length > room) length = room;
  // The PCR rides on the first packet of every frame: one each 24 ms.
  const size_t at = WriteStampedHeader(out, programme->AudioPid, first, programme->AudioCounter,
                                       first ? &clock : nullptr, stamp, length);
  programme->AudioCounter = (programme->AudioCounter + 1) & 0x0Fu;
  memcpy(out + at, programme->Pes + programme->PesSent, length);
  programme->PesSent += length;
}

// Table number i of a burst: the PAT, each programme's PMT, the SDT.
void StreamGenerator::WriteTablePacket(uint8_t* out, int table) {
  if (table == 0) {
    WriteSectionPacket(out, kPidPat, &PatCounter, Pat, PatLength);
  } else if (table <= ProgrammeCount) {
    Programme& programme = Programmes[table - 1];
    WriteSectionPacket(out, programme.PmtPid, &programme.PmtCounter, programme.Pmt,
                       programme.PmtLength);
  } else {
    WriteSectionPacket(out, kPidSdt, &SdtCounter, Sdt, SdtLength);
  }
}

void StreamGenerator::NextPacket(uint8_t* out) {
  const uint64_t clock = ClockAt(PacketIndex);
  const int tables = ProgrammeCount + 2;
  if (TablesPending == 0 && clock >= NextTablesClock) {
    TablesPending = tables;
    NextTablesClock += kTablesInterval;
  }
  Programme* audio = nullptr;
  for (int i = 0; i < ProgrammeCount && audio == nullptr; ++i) {
    Programme& programme = Programmes[i];
    const bool due = programme.PesSent < programme.PesLength ||
                     clock >= programme.AudioFrameIndex * kAudioFrameClock;
    if (due) audio = &programme;
  }
  if (TablesPending > 0) {
    WriteTablePacket(out, tables - TablesPending--);
  } else if (audio != nullptr) {
    WriteAudioPacket(out, audio, clock);
  } else {
    // Null packet: continuity counter 0, the stamp, then stuffing.
    out[0] = kTsSyncByte;
    out[1] = 0x1F;
    out[2] = 0xFF;
    out[3] = 0x10;
    WriteStamp(out + 4, Settings.FirstStamp + static_cast<uint32_t>(PacketIndex));
    memset(out + 4 + kStampSize, 0xFF, kTsPacketSize - 4 - kStampSize);
  }
  ++PacketIndex;
}
