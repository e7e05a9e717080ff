// The host's tuning dialogs on a terminal: one question per parameter of
// the tuner family, the record's current value as the default.
#pragma once

#include <stdint.h>
#include <stdio.h>

struct SourceContext;

enum class PromptFamily { Satellite, Terrestrial, Cable, Atsc, FrequencyOnly };

// Asks on out, reads answers from in, writes the record when every answer
// is in. 1 when done, 0 at the end of input (the record is then unchanged).
int32_t AskTuningParameters(PromptFamily family, SourceContext* record, FILE* in, FILE* out);
