// The driver's entry points, in the order they are looked up.
//
// This list is the single source of the driver interface: DriverTable, the
// binding and the test doubles are all generated from it.
//
// X(name, mandatory, parameters, arguments)
//   parameters: the parameter list with names, as written in a declaration;
//   arguments:  the same names as a call argument list.
// Every entry point returns int32_t and uses the C calling convention.
// Entry points the plug-in never calls are declared without parameters: only
// their presence is ever looked at.
#pragma once

#include "driver/abi.h"

// Applies a macro supplied by the includer, X, to one row per driver function, so types, struct
// members and tables can be generated without repeating the list. driver_table.h expands it twice:
// first to make a pointer type for each row, then to make the DriverFunctions member of that type.
// The type expansion has to come first, because the members use its names. The rest of the plug-in
// calls the driver through those members, so a signature changed here changes what the compiler
// accepts at the call sites. Row order also becomes the member order of DriverFunctions.
#define TARVIO_ENTRY_POINTS(X)                                                                    \
  X(CheckForDVB, 1, (void), ())                                                                   \
  X(CheckForDVBEx, 0, (DeviceReportCallback report), (report))                                    \
  X(CheckForDVBExEx, 0, (DeviceReportWithTypeCallback report), (report))                          \
  X(StartDVB, 1, (void), ())                                                                      \
  X(StartDVBEx, 0, (int32_t deviceId), (deviceId))                                                \
  X(StopDVB, 1, (void), ())                                                                       \
  X(GetTunerType, 0, (int32_t * tunerType), (tunerType))                                          \
  X(SendDiSEqC, 0, (int32_t mode, int32_t value), (mode, value))                                  \
  X(SendDiseqCmd, 0, (intptr_t first, intptr_t second), (first, second))                         \
  X(SendDiseqCmdEx, 0, (void), ())                                                                \
  X(SetChannel, 1,                                                                                \
    (int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7),         \
    (a1, a2, a3, a4, a5, a6, a7))                                                                 \
  X(SetChannelEx, 0,                                                                              \
    (int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,          \
     int32_t a8),                                                                                 \
    (a1, a2, a3, a4, a5, a6, a7, a8))                                                             \
  X(SetChannelExEx, 0,                                                                            \
    (int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,          \
     int32_t a8, int32_t a9, int32_t a10, int32_t a11),                                           \
    (a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11))                                               \
  X(SetFilter, 1,                                                                                 \
    (int32_t pid, StreamDataCallbackType callback, int32_t mode, int32_t count,                   \
     int32_t * filterHandle),                                                                     \
    (pid, callback, mode, count, filterHandle))                                                   \
  X(SetFilterEx, 0, (void), ())                                                                   \
  X(SetBitFilter, 0, (void), ())                                                                  \
  X(SetBBFilter, 0, (void), ())                                                                   \
  X(SetRemoteControl, 0, (void), ())                                                              \
  X(DelFilter, 1, (int32_t filterHandle), (filterHandle))                                         \
  X(GetSignal, 0, (int32_t * strength, int32_t * quality), (strength, quality))                   \
  X(GetSignalStrength, 0, (float* strength, int32_t* quality), (strength, quality))               \
  X(GetSignalEx, 0, (float* snr, float* ber), (snr, ber))                                         \
  X(GetSignalExEx, 0, (void), ())                                                                 \
  X(Statistic, 0, (void* record), (record))                                                       \
  X(GetMAC, 0, (void), ())                                                                        \
  X(GetEEPROM, 0, (void), ())                                                                     \
  X(SetEEPROM, 0, (void), ())                                                                     \
  X(GetCaps, 0, (void), ())                                                                       \
  X(MISSel, 0, (int32_t enable, int32_t stream, int32_t mask), (enable, stream, mask))            \
  X(RFScan, 0, (void), ())                                                                        \
  X(BLScan, 0, (void), ())                                                                        \
  X(BLScanEx, 0, (void), ())                                                                      \
  X(IQScan, 0, (void), ())                                                                        \
  X(RFScan2, 0, (void), ())                                                                       \
  X(BLScan2, 0, (void), ())                                                                       \
  X(SignalInfo, 0, (void* record), (record))                                                      \
  X(SignalInfo2, 0, (void* record), (record))                                                     \
  X(SetChannel2, 0, (int32_t a1, int32_t a2), (a1, a2))                                           \
  X(SetChannel2Ex, 0, (int32_t a1, int32_t a2, int32_t a3, int32_t a4), (a1, a2, a3, a4))         \
  X(SetChannel2ExEx, 0, (int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5),             \
    (a1, a2, a3, a4, a5))                                                                         \
  X(PLSSel, 0, (int32_t enable, int32_t code), (enable, code))                                    \
  X(IQScan2, 0, (void), ())                                                                       \
  X(IQScan2Range, 0, (void), ())                                                                  \
  X(CIRScanRange, 0, (void), ())                                                                  \
  X(CIRScan, 0, (void), ())                                                                       \
  X(CarRange, 0, (void), ())                                                                      \
  X(CarEsNo, 0, (void), ())                                                                       \
  X(AirScan, 0, (void), ())                                                                       \
  X(ModSel, 0, (void), ())                                                                        \
  X(ModInv, 0, (void), ())                                                                        \
  X(FFTInit, 0, (void), ())                                                                       \
  X(FFTScan, 0, (void), ())                                                                       \
  X(FFTTerm, 0, (void), ())
