// The host's record of one source. Its layout is shared with the host byte for
// byte; every byte not named here belongs to the host.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform_types.h"  // HostLockType, WindowHandle: chosen per operating system

struct SourceContext {
  int32_t Inversion;     // 0x000
  int32_t Frequency;     // 0x004 MHz (satellite, ATSC) or kHz (terrestrial, cable)
  int32_t Polarization;  // 0x008 0 vertical/RHC, 1 horizontal/LHC
  int32_t SymbolRate;    // 0x00C kS/s
  int32_t LnbFrequency;  // 0x010 MHz
  int32_t Tone22k;       // 0x014
  int32_t DiseqcInput;   // 0x018 1..4 committed switch, 5/6 single-value mode
  int32_t Bandwidth;     // 0x01C 0 = 6, 1 = 7, 2 = 8 MHz
  int32_t Modulation;    // 0x020 satellite mode word
  int32_t CodeRate;      // 0x024 FEC index
  int32_t QamMode;       // 0x028
  int32_t StreamId;      // 0x02C -1 = no stream selection
  int32_t DeviceId;      // 0x030
  unsigned char HostArea1[0x23C - 0x034];
  int32_t StopMark;  // 0x23C
  unsigned char HostArea2[0x248 - 0x240];
  HostLockType HostLock;  // 0x248, initialised and owned by the host
  unsigned char HostArea3[0xE7C - 0x248 - sizeof(HostLockType)];
  int32_t StoppedFlag;  // 0xE7C
  int32_t CaptureFlag;  // 0xE80
  unsigned char HostArea4[0xE88 - 0xE84];
  int32_t SilentMode;  // 0xE88
  unsigned char HostArea5[0xE98 - 0xE8C];
  int32_t StartMark;  // 0xE98
  // 0xE9C: a window handle. In 64-bit builds it is 8 bytes at an offset that is
  // not 8-aligned, so it is kept as bytes and read with GetHostWindow.
  unsigned char HostWindow[sizeof(WindowHandle)];
};

static_assert(offsetof(SourceContext, Inversion) == 0x000);
static_assert(offsetof(SourceContext, Frequency) == 0x004);
static_assert(offsetof(SourceContext, Polarization) == 0x008);
static_assert(offsetof(SourceContext, SymbolRate) == 0x00C);
static_assert(offsetof(SourceContext, LnbFrequency) == 0x010);
static_assert(offsetof(SourceContext, Tone22k) == 0x014);
static_assert(offsetof(SourceContext, DiseqcInput) == 0x018);
static_assert(offsetof(SourceContext, Bandwidth) == 0x01C);
static_assert(offsetof(SourceContext, Modulation) == 0x020);
static_assert(offsetof(SourceContext, CodeRate) == 0x024);
static_assert(offsetof(SourceContext, QamMode) == 0x028);
static_assert(offsetof(SourceContext, StreamId) == 0x02C);
static_assert(offsetof(SourceContext, DeviceId) == 0x030);
static_assert(offsetof(SourceContext, StopMark) == 0x23C);
static_assert(offsetof(SourceContext, HostLock) == 0x248);
static_assert(offsetof(SourceContext, StoppedFlag) == 0xE7C);
static_assert(offsetof(SourceContext, CaptureFlag) == 0xE80);
static_assert(offsetof(SourceContext, SilentMode) == 0xE88);
static_assert(offsetof(SourceContext, StartMark) == 0xE98);
static_assert(offsetof(SourceContext, HostWindow) == 0xE9C);

inline WindowHandle GetHostWindow(const SourceContext* context) {
  WindowHandle window;
  memcpy(&window, context->HostWindow, sizeof(WindowHandle));
  return window;
}

inline void SetHostWindow(SourceContext* context, WindowHandle window) {
  memcpy(context->HostWindow, &window, sizeof(WindowHandle));
}
