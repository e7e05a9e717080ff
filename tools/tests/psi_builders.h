// Small builders of PSI sections and the packets that carry them, for the
// tests of the section reader and the programme filter.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/ts/pcr_clock.h"
#include "tools/ts/psi_sections.h"
#include "tools/ts/stream_generator.h"
#include "tools/ts/ts_packets.h"

typedef std::vector<uint8_t> Bytes;

inline void Put16(Bytes* out, unsigned value) {
  out->push_back(static_cast<uint8_t>(value >> 8));
  out->push_back(static_cast<uint8_t>(value));
}

// A long-form section with its CRC.
inline Bytes MakeSection(uint8_t table, uint16_t extension, uint8_t version, const Bytes& body,
                         bool current = true) {
  Bytes section = {table, 0xB0, 0x00};
  Put16(&section, extension);
  section.push_back(static_cast<uint8_t>(0xC0u | (version << 1) | (current ? 1u : 0u)));
  section.push_back(0);  // section_number
  section.push_back(0);  // last_section_number
  section.insert(section.end(), body.begin(), body.end());
  SealSection(&section);
  return section;
}

struct PatLine {
  uint16_t Number;
  uint16_t Pid;
};

inline Bytes PatSection(uint8_t version, const std::vector<PatLine>& lines, bool current = true) {
  Bytes body;
  for (const PatLine& line : lines) {
    Put16(&body, line.Number);
    Put16(&body, 0xE000u | line.Pid);
  }
  return MakeSection(0x00, 7, version, body, current);
}

struct StreamLine {
  uint8_t Type;
  uint16_t Pid;
  Bytes Descriptors;
};

inline Bytes PmtSection(uint16_t number, uint8_t version, uint16_t pcrPid,
                        const std::vector<StreamLine>& streams) {
  Bytes body;
  Put16(&body, 0xE000u | pcrPid);
  Put16(&body, 0xF000u);
  for (const StreamLine& stream : streams) {
    body.push_back(stream.Type);
    Put16(&body, 0xE000u | stream.Pid);
    Put16(&body, 0xF000u | static_cast<unsigned>(stream.Descriptors.size()));
    body.insert(body.end(), stream.Descriptors.begin(), stream.Descriptors.end());
  }
  return MakeSection(0x02, number, version, body);
}

// An ISO 639 language descriptor.
inline Bytes Language(const char* code) {
  return {0x0A, 4, static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]),
          static_cast<uint8_t>(code[2]), 0};
}

struct ServiceLine {
  uint16_t Id;
  uint8_t Type;
  std::string Provider;
  std::string Name;
};

inline Bytes SdtSection(uint8_t version, const std::vector<ServiceLine>& services,
                        uint8_t table = 0x42) {
  Bytes body;
  Put16(&body, 1);  // original_network_id
  body.push_back(0xFF);
  for (const ServiceLine& service : services) {
    Put16(&body, service.Id);
    body.push_back(0xFC);
    const size_t length = 2 + 3 + service.Provider.size() + service.Name.size();
    Put16(&body, 0x8000u | static_cast<unsigned>(length));
    body.push_back(0x48);
    body.push_back(static_cast<uint8_t>(length - 2));
    body.push_back(service.Type);
    body.push_back(static_cast<uint8_t>(service.Provider.size()));
    body.insert(body.end(), service.Provider.begin(), service.Provider.end());
    body.push_back(static_cast<uint8_t>(service.Name.size()));
    body.insert(body.end(), service.Name.begin(), service.Name.end());
  }
  return MakeSection(table, 7, version, body);
}

// Packets of one PID that carry the sections back to back, as a
// multiplexer packs them: a packet in which a section begins starts the
// unit, its pointer field says where; the last packet is stuffed.
inline Bytes PackSections(uint16_t pid, const std::vector<Bytes>& sections, unsigned* counter) {
  Bytes all;
  std::vector<size_t> starts;
  for (const Bytes& section : sections) {
    starts.push_back(all.size());
    all.insert(all.end(), section.begin(), section.end());
  }
  Bytes packets;
  size_t at = 0;
  while (at < all.size()) {
    size_t start = all.size();  // the next section to begin
    for (const size_t s : starts) {
      if (s >= at && s < start) start = s;
    }
    const bool unitStart = start < all.size() && start < at + 183;
    uint8_t packet[kTsPacketSize];
    memset(packet, 0xFF, sizeof packet);
    packet[0] = kTsSyncByte;
    packet[1] = static_cast<uint8_t>((unitStart ? 0x40u : 0u) | (pid >> 8));
    packet[2] = static_cast<uint8_t>(pid);
    packet[3] = static_cast<uint8_t>(0x10u | (*counter & 0x0Fu));
    *counter += 1;
    size_t payload = 4;
    if (unitStart) packet[payload++] = static_cast<uint8_t>(start - at);
    // Without a unit start, no section may begin in the packet.
    const size_t room = unitStart ? kTsPacketSize - payload : start - at < 184 ? start - at : 184;
    const size_t part = std::min(all.size() - at, room);
    memcpy(packet + payload, all.data() + at, part);
    at += part;
    packets.insert(packets.end(), packet, packet + kTsPacketSize);
  }
  return packets;
}

// One packet of a PID with a payload of stuffing, for elementary streams.
inline Bytes PayloadPacket(uint16_t pid, unsigned* counter) {
  Bytes packet(kTsPacketSize, 0xAA);
  packet[0] = kTsSyncByte;
  packet[1] = static_cast<uint8_t>(pid >> 8);
  packet[2] = static_cast<uint8_t>(pid);
  packet[3] = static_cast<uint8_t>(0x10u | (*counter & 0x0Fu));
  *counter += 1;
  return packet;
}

inline void Append(Bytes* stream, const Bytes& more) {
  stream->insert(stream->end(), more.begin(), more.end());
}

// The simulator's stream at 2 Mbit/s with two programmes, "First" (PMT PID
// 0x100, audio 0x101) and "Second" (0x200, 0x201); 1333 packets a second.
inline Bytes TwoProgrammeStream(size_t packets) {
  GeneratorSettings settings;
  settings.BitRate = 2000000;
  snprintf(settings.ServiceName, sizeof settings.ServiceName, "First");
  snprintf(settings.SecondServiceName, sizeof settings.SecondServiceName, "Second");
  StreamGenerator generator(settings);
  Bytes stream(packets * kTsPacketSize);
  generator.Fill(stream.data(), packets);
  return stream;
}
