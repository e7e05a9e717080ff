// The Prometheus text exposition format (version 0.0.4), as the probe writes
// its metrics: each family once, with its HELP and TYPE lines and its
// samples together; label values escaped; values as Prometheus reads them
// (counters to the last unit, +Inf, -Inf, NaN). No timestamps: a textfile
// collector refuses them, and a scrape's time is the scraper's.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum class MetricType { Counter, Gauge };

struct MetricLabel {
  const char* Name;   // [a-zA-Z_][a-zA-Z0-9_]*
  std::string Value;  // UTF-8, any text (escaped here)
};
typedef std::vector<MetricLabel> MetricLabels;

class MetricsText {
 public:
  // Begins a family; its samples follow. name: [a-zA-Z_:][a-zA-Z0-9_:]*,
  // a counter's ending in _total. False (and the family left out, with its
  // samples) when the name is not one Prometheus takes.
  bool Family(const char* name, MetricType type, const char* help);
  // A sample of the family begun last.
  void Sample(const MetricLabels& labels, double value);
  void Sample(const MetricLabels& labels, uint64_t value);
  void Sample(double value) { Sample(MetricLabels{}, value); }
  void Sample(uint64_t value) { Sample(MetricLabels{}, value); }
  // The whole text, ending with a newline (empty when nothing was added).
  const std::string& Text() const { return Lines; }

 private:
  void Begin(const MetricLabels& labels);

  std::string Lines;
  std::string Name;  // of the family begun last; empty: none (or refused)
};

// A text of the plug-in's (single bytes in the system's code page, read as
// Latin-1) as UTF-8, which label values must be.
std::string Latin1ToUtf8(const std::string& text);
// A value as Prometheus reads it: "+Inf", "-Inf", "NaN", or the shortest
// decimal that reads back as the same double.
std::string MetricValue(double value);
