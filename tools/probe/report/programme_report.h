// The programmes of the multiplex in the probe's summary and JSON: each
// programme with its service name, provider and type, its PMT and PCR PIDs
// and its elementary streams, every PID with its bitrate, and the PIDs that
// belong to no programme.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "tools/probe/report/json_text.h"
#include "tools/ts/psi_reader.h"
#include "tools/ts/stream_checker.h"

// How the bitrates of PIDs are worked out: from the stream's PCR when it has
// one, else from the packets over the time they took to arrive.
struct PidRates {
  const StreamTotals* Totals = nullptr;
  double ReceivedSeconds = 0;
  bool ByPcr() const;
  double BitsPerSecond(uint64_t packets) const;
};

// The lines of the summary, indented as its other lines. written: the
// programme written to the output (--program, --service), or -1.
void PrintProgrammes(FILE* out, const PsiReader& tables, const PidRates& rates, int32_t written);

// "programmes", "pids_outside_programmes", "bitrates_by", "tables" and
// "programme_written" as JSON fields (without the braces around them).
JsonObject JsonProgrammeFields(const PsiReader& tables, const PidRates& rates, int32_t written);

// The number of the programme that --program or --service asked for (by
// number, or by the name of its service) when the tables have it; else -1.
int32_t ChosenProgramme(const PsiReader& tables, int32_t number, const std::string& serviceName);
// Why the tables lack it, e.g. "programme 7 is not in the stream (its PAT
// lists 1, 2)".
std::string MissingProgrammeReason(const PsiReader& tables, int32_t number,
                                   const std::string& serviceName);
