// A synthetic transport stream: one radio-style programme (PAT, PMT, SDT,
// an MPEG-1 Layer II audio elementary stream carrying the PCR), or two,
// filled up to the multiplex bitrate with null packets. Every packet carries a stamp
// (ts_packets.h) so the receiver can check order and completeness.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct GeneratorSettings {
  uint64_t BitRate = 38000000;  // of the whole multiplex, bits per second
  uint16_t TransportStreamId = 1;
  uint16_t OriginalNetworkId = 1;
  uint16_t ProgramNumber = 1;
  uint16_t PmtPid = 0x0100;
  uint16_t AudioPid = 0x0101;  // also carries the PCR
  char ServiceName[33] = "Tarvio Sim";
  char ProviderName[33] = "Tarvio Sim";
  // A second programme when it has a name: the next programme number, with
  // audio of its own that carries its PCR.
  char SecondServiceName[33] = "";
  uint16_t SecondPmtPid = 0x0200;
  uint16_t SecondAudioPid = 0x0201;
  uint32_t FirstStamp = 0;
};

// The lowest multiplex bitrate that still carries the tables and the audio.
enum : uint64_t { kMinimumGeneratorBitRate = 1000000 };

class StreamGenerator {
 public:
  explicit StreamGenerator(const GeneratorSettings& settings);

  // Writes the next packets, 188 bytes each.
  void Fill(uint8_t* out, size_t packets);
  uint64_t PacketsMade() const { return PacketIndex; }

  // 27 MHz system-clock time of a packet index at the multiplex bitrate.
  uint64_t ClockAt(uint64_t packetIndex) const;

 private:
  // One programme: its PMT and its audio.
  struct Programme {
    uint16_t Number = 0;
    uint16_t PmtPid = 0;
    uint16_t AudioPid = 0;
    uint8_t Pmt[48] = {};
    size_t PmtLength = 0;
    unsigned PmtCounter = 0;
    unsigned AudioCounter = 0;
    uint64_t AudioFrameIndex = 0;
    uint8_t Pes[512] = {};
    size_t PesLength = 0;
    size_t PesSent = 0;
  };

  void NextPacket(uint8_t* out);
  void WriteSectionPacket(uint8_t* out, uint16_t pid, unsigned* counter, const uint8_t* section,
                          size_t length) const;
  void WriteTablePacket(uint8_t* out, int table);
  void WriteAudioPacket(uint8_t* out, Programme* programme, uint64_t clock);
  static void StartAudioFrame(Programme* programme);

  GeneratorSettings Settings;
  uint64_t PacketIndex = 0;
  uint64_t NextTablesClock = 0;
  int TablesPending = 0;  // of the current burst: PAT, each PMT, SDT
  Programme Programmes[2];
  int ProgrammeCount = 1;
  unsigned PatCounter = 0;
  unsigned SdtCounter = 0;
  uint8_t Pat[32];
  size_t PatLength = 0;
  uint8_t Sdt[184];
  size_t SdtLength = 0;
};
