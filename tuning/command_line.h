// The four argument parsers of Quorvel_ParseCommandLine, one per tuner family.
// The module owns ShowTuneDialog (plugin/shared_state.h), which a parsed
// command line clears.
// Each scans `text` (the host's writable, terminated argument text) into the
// fields given, in order, shows the family's usage message on a failed scan
// unless `quiet` is non-zero, and returns 1 on success and 0 on failure.
#pragma once

#include <stdint.h>

// "freq pol sr lnbf 22khz mode fec {input}": at least 7 values. The host's
// helper may rewrite the text in place before it is scanned.
int32_t ParseSatelliteArguments(char* text, int32_t quiet, int32_t* frequency,
                                int32_t* polarization, int32_t* symbolRate,
                                int32_t* lnbFrequency, int32_t* tone22k, int32_t* modulation,
                                int32_t* codeRate, int32_t* diseqcInput);
// "freq inversion bandwidth": all 3 values.
int32_t ParseTerrestrialArguments(char* text, int32_t quiet, int32_t* frequency,
                                  int32_t* inversion, int32_t* bandwidth);
// "freq sr QAM inversion bandwidth": all 5 values.
int32_t ParseCableArguments(char* text, int32_t quiet, int32_t* frequency, int32_t* symbolRate,
                            int32_t* qamMode, int32_t* inversion, int32_t* bandwidth);
// "freq": the 1 value; a text starting with '0' gives a channel number, which
// the host's helper turns into the frequency.
int32_t ParseAtscArguments(char* text, int32_t quiet, int32_t* frequency);

// This module's part of ResetPluginState: the tuning dialog is shown.
void ResetCommandLine();
