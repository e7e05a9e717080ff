#include "tools/probe/report/status_line.h"

#include <stdio.h>

#include <vector>

#include "tools/probe/helper/status_figures.h"

namespace {

// One part of the line: its text, the group it belongs to (0 the capture,
// 1 the signal line, 2 the misc line) and when it goes if the line is too
// long (0 never, then 1, 2, ...).
struct StatusItem {
  std::string Text;
  int Group;
  int DropOrder;
};

enum : int { kLastDropOrder = 7 };

int DropOrderOf(SignalPart part) {
  switch (part) {
    case SignalPart::Ber:
      return 1;
    case SignalPart::Rf:
      return 2;
    case SignalPart::Quality:
      return 4;
    case SignalPart::Strength:
      return 5;
    case SignalPart::Snr:
      return 6;
    case SignalPart::Lock:
      break;
  }
  return 0;
}

// The items of one of the plug-in's lines.
void AddPluginLine(const char* line, bool signalLine, int group, std::vector<StatusItem>* items) {
  if (line == nullptr || line[0] == '\0') {
    items->push_back({"-", group, 2});
    return;
  }
  SignalFigures figures;
  if (signalLine) {
    ParseSignalLine(line, &figures);
  } else {
    ParseMiscLine(line, &figures);
  }
  const std::vector<NamedFigure> named = NameFigures(figures);
  if (named.empty()) items->push_back({line, group, kLastDropOrder});
  for (const NamedFigure& figure : named) {
    items->push_back({figure.Text, group, DropOrderOf(figure.Part)});
  }
}

// The capture's figures separated by blanks, then each group that still has
// items after " | ", its items separated by commas.
std::string Join(const std::vector<StatusItem>& items) {
  std::string line;
  for (int group = 0; group <= 2; ++group) {
    bool first = true;
    for (const StatusItem& item : items) {
      if (item.Group != group) continue;
      if (!first) line += group == 0 ? " " : ", ";
      if (first && group != 0) line += " | ";
      line += item.Text;
      first = false;
    }
  }
  return line;
}

}  // namespace

std::string FormatBitRate(double bitsPerSecond, int width) {
  const bool mega = bitsPerSecond >= 1e6;
  char text[64];
  snprintf(text, sizeof text, mega ? "%*.2f Mbit/s" : "%*.1f kbit/s", width,
           bitsPerSecond / (mega ? 1e6 : 1e3));
  return text;
}

std::string FormatStatusLine(double elapsedSeconds, uint64_t bytes, double bitsPerSecond,
                             const char* signal, const char* misc, size_t maxLength) {
  std::vector<StatusItem> items;
  char text[64];
  snprintf(text, sizeof text, "%6.1f s", elapsedSeconds);
  items.push_back({text, 0, 0});
  snprintf(text, sizeof text, "%10.2f MB", static_cast<double>(bytes) / 1e6);
  items.push_back({text, 0, 3});
  items.push_back({FormatBitRate(bitsPerSecond, 8), 0, 0});
  AddPluginLine(signal, true, 1, &items);
  AddPluginLine(misc, false, 2, &items);
  std::string line = Join(items);
  for (int order = 1; maxLength > 0 && line.size() > maxLength && order <= kLastDropOrder;
       ++order) {
    std::vector<StatusItem> kept;
    for (const StatusItem& item : items) {
      if (item.DropOrder != order) kept.push_back(item);
    }
    items = kept;
    line = Join(items);
  }
  if (maxLength > 0 && line.size() > maxLength) line.resize(maxLength);
  return line;
}
