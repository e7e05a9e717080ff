// The probe's metrics in the Prometheus text format: the same text for the
// endpoint (--metrics) and the file (--metrics-file). Every family is
// always there, so that rate() and increase() work from the first scrape;
// a signal figure the driver does not give is left out.
#pragma once

#include <string>

#include "tools/probe/record/live_figures.h"

// The prefix of every metric: it names the tool.
#define PROBE_METRIC_PREFIX "quorvel_probe_"

std::string MetricsExposition(const LiveFigures& figures);
