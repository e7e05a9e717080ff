// The host's tuning dialogs on a terminal: one question per parameter of
// the tuner family, the record's current value as the default.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

struct SourceContext;

enum class PromptFamily { Satellite, Terrestrial, Cable, Atsc, FrequencyOnly };

// Asks on out, reads answers from in, writes the record when every answer
// is in. 1 when done, 0 at the end of input (the record is then unchanged).
int32_t AskTuningParameters(PromptFamily family, SourceContext* record, FILE* in, FILE* out);

// The record's values as the probe's tuning arguments of the family, e.g.
// "11954 1 27500 10600 1 0 2 1": what to give on the command line to tune
// the same without the questions.
std::string TuningArgumentsText(PromptFamily family, const SourceContext& record);
