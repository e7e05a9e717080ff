// The plug-in's exports: the one list the declarations (exports.h), the
// module's export table (the .def made from it at build time), the probe's
// and the Windows tests' tables of the exports are all made from.
//
// X(ordinal, name, parameters, arguments)
//   ordinal:    its number in the export table, part of the host interface;
//   name:       the export's name without its prefix Quorvel_ (which each
//               use pastes on), so that a table may name it short;
//   parameters: the parameter list with names, as written in a declaration;
//   arguments:  the same names as a call argument list.
// Every export returns int32_t and uses the C calling convention. Ordinal 1
// is DllMain (Windows only), which is not on the list. The build reads each
// "X(ordinal, name," to write the .def: keep those three together.
#pragma once

#define QUORVEL_EXPORTS(X)                                                                         \
  X(2, Init, (SourceContext * context), (context))                                                 \
  X(3, DeInit, (void), ())                                                                         \
  X(4, Start, (void), ())                                                                          \
  X(5, Stop, (void), ())                                                                           \
  X(6, Tune, (void), ())                                                                           \
  X(7, GetDescription,                                                                             \
    (char* description, char* usage, int32_t* zero, int32_t* blockSize, int32_t* flags),           \
    (description, usage, zero, blockSize, flags))                                                  \
  X(8, ParseCommandLine, (SourceContext * context, char* text, int32_t quiet),                     \
    (context, text, quiet))                                                                        \
  X(9, TuneDialog, (intptr_t value), (value))                                                      \
  X(10, PIDManagement, (intptr_t ignored), (ignored))                                              \
  X(11, IsPIDActive, (intptr_t ignored), (ignored))                                                \
  X(12, SetChannel, (intptr_t ignored), (ignored))                                                 \
  X(13, GetSignalString, (char* out), (out))                                                       \
  X(14, GetTunerString, (char* out), (out))                                                        \
  X(15, SendDiSEqC, (intptr_t first, intptr_t second), (first, second))                            \
  X(16, GetSyncLossCount, (intptr_t ignored), (ignored))                                           \
  X(17, GetRetuneCount, (intptr_t ignored), (ignored))                                             \
  X(18, GetMiscString, (char* out), (out))                                                         \
  X(19, DisplayMultipleDevices, (WindowHandle owner, int32_t deviceId), (owner, deviceId))
