#include "tools/probe/report/probe_plot.h"

#include <math.h>

namespace {

const double kWidth = 900;
const double kLeft = 70;    // room for the left axis labels
const double kRight = 830;  // the right axis (SNR) follows
const double kTopPanel[2] = {50, 230};     // top and bottom edge in pixels
const double kLowerPanel[2] = {290, 470};
const double kHeight = 560;

const char kBitrateColour[] = "#1f5fbf";
const char kStrengthColour[] = "#2e8b3a";
const char kQualityColour[] = "#8a3ab9";
const char kSnrColour[] = "#d2691e";
const char kLossColour[] = "#c81e1e";  // the stream's faults
const char kLockColour[] = "#e08a00";
const char kGapColour[] = "#707070";

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (byte < 0x20) {
      out += ' ';  // not allowed in XML
    } else if (byte >= 0x80) {
      char entity[12];
      snprintf(entity, sizeof entity, "&#x%x;", static_cast<unsigned>(byte));
      out += entity;
    } else {
      out += c;
    }
  }
  return out;
}

// A round step giving about five ticks up to maximum.
double TickStep(double maximum) {
  if (!(maximum > 0)) return 1;
  const double rough = maximum / 5;
  const double power = pow(10, floor(log10(rough)));
  const double fraction = rough / power;
  return (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
}

// A vertical axis: ticks every Step up to LastTick, the maximum rounded up
// to a whole step; the panel reaches a little higher (Top), so that a line
// at the last tick (100 %) is drawn inside the frame, not on it.
struct AxisRange {
  double Step;
  double LastTick;
  double Top;
};

AxisRange RangeFor(double maximum) {
  const double step = TickStep(maximum);
  double last = ceil(maximum / step) * step;
  if (!(last > 0)) last = step;
  return {step, last, last * 1.06};
}

struct Scale {
  double Seconds;  // the time axis runs from 0 to this
  double X(double seconds) const { return kLeft + (kRight - kLeft) * seconds / Seconds; }
};

double Y(const double* panel, double value, double top) {
  const double clamped = value < 0 ? 0 : value > top ? top : value;
  return panel[1] - (panel[1] - panel[0]) * clamped / top;
}

const char* LockColour(LockState lock) {
  switch (lock) {
    case LockState::Locked:
      return "#e3f4e1";
    case LockState::NoLock:
      return "#fde8c8";
    case LockState::NoSignal:
      return "#f8d3d3";
    case LockState::Unknown:
      break;
  }
  return nullptr;
}

// Where a sample's reading of the signal holds: from the moment it was
// taken to the next sample's (the last one to the end of the plot), as the
// events of the lock are placed at the sample that saw the change.
double ReadingEnd(const std::vector<StatusSample>& samples, size_t i, const Scale& scale) {
  return i + 1 < samples.size() ? samples[i + 1].ElapsedSeconds : scale.Seconds;
}

// The lock state behind a panel: one block per run of samples in the same
// state, with crisp edges, so that no seams show.
void ShadeLock(FILE* out, const std::vector<StatusSample>& samples, const Scale& scale,
               const double* panel) {
  for (size_t i = 0; i < samples.size(); ++i) {
    const LockState lock = samples[i].Signal.Lock;
    const double from = samples[i].ElapsedSeconds;
    while (i + 1 < samples.size() && samples[i + 1].Signal.Lock == lock) ++i;
    const double to = ReadingEnd(samples, i, scale);
    const char* colour = LockColour(lock);
    if (colour != nullptr && to > from) {
      fprintf(out,
              "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
              "shape-rendering=\"crispEdges\"/>\n",
              scale.X(from), panel[0], scale.X(to) - scale.X(from), panel[1] - panel[0], colour);
    }
  }
}

// Horizontal grid lines and the labels of one vertical axis.
void Axis(FILE* out, const double* panel, const AxisRange& range, double x, const char* anchor,
          const char* unit, const char* colour, bool grid) {
  // Counted in whole ticks: a sum of steps would drift.
  for (int tick = 0; tick * range.Step <= range.LastTick + range.Step / 2; ++tick) {
    const double value = tick * range.Step;
    const double y = Y(panel, value, range.Top);
    if (grid) {
      fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#d0d0d0\"/>\n",
              kLeft, y, kRight, y);
    }
    fprintf(out,
            "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" font-size=\"11\" fill=\"%s\">%g</text>\n",
            x, y + 4, anchor, colour, value);
  }
  const double middle = (panel[0] + panel[1]) / 2;
  const double labelX = anchor[0] == 'e' ? x - 40 : x + 40;
  fprintf(out,
          "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" fill=\"%s\" text-anchor=\"middle\" "
          "transform=\"rotate(-90 %.1f %.1f)\">%s</text>\n",
          labelX, middle, colour, labelX, middle, unit);
}

void TimeAxis(FILE* out, const Scale& scale, const double* panel) {
  fprintf(out,
          "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
          "stroke=\"#606060\"/>\n",
          kLeft, panel[0], kRight - kLeft, panel[1] - panel[0]);
  const double step = TickStep(scale.Seconds);
  for (int tick = 0; tick * step <= scale.Seconds + step / 1000; ++tick) {
    const double t = tick * step;
    fprintf(out,
            "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"11\">%g</text>\n",
            scale.X(t), panel[1] + 15, t);
  }
}

// Where a series' values hold: a rate over the interval before its sample
// (from the start of the capture on, so that a single sample shows too); a
// reading of the signal from its sample on (ReadingEnd).
enum class Span { Before, After };

// One series as polylines, each sample's value across its span. A sample
// without the value breaks the line.
void Series(FILE* out, const std::vector<StatusSample>& samples, const Scale& scale,
            const double* panel, double top, const char* colour, const char* name,
            const char* dash, Span span, bool (*value)(const StatusSample&, double*)) {
  fprintf(out, "<g class=\"series\" id=\"%s\">\n", name);
  std::string points;
  auto finish = [&]() {
    if (!points.empty()) {
      fprintf(out,
              "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\"%s points=\"%s\"/>\n",
              colour, dash, points.c_str());
    }
    points.clear();
  };
  for (size_t i = 0; i < samples.size(); ++i) {
    const StatusSample& sample = samples[i];
    const double before = i > 0 ? samples[i - 1].ElapsedSeconds : 0;
    const double from = span == Span::Before ? before : sample.ElapsedSeconds;
    const double to = span == Span::Before ? sample.ElapsedSeconds : ReadingEnd(samples, i, scale);
    double v = 0;
    if (!value(sample, &v)) {
      finish();
    } else if (to > from) {
      const double y = Y(panel, v, top);
      char step[96];
      snprintf(step, sizeof step, "%s%.1f,%.1f %.1f,%.1f", points.empty() ? "" : " ",
               scale.X(from), y, scale.X(to), y);
      points += step;
    }
  }
  finish();
  fprintf(out, "</g>\n");
}

bool Bitrate(const StatusSample& s, double* v) {
  *v = s.BitsPerSecond / 1e6;
  return true;
}
bool Strength(const StatusSample& s, double* v) {
  *v = s.Signal.StrengthPercent;
  return s.Signal.HaveSignal;
}
bool Quality(const StatusSample& s, double* v) {
  *v = s.Signal.QualityPercent;
  return s.Signal.HaveSignal;
}
bool Snr(const StatusSample& s, double* v) {
  *v = s.Signal.SnrDb;
  return s.Signal.HaveSnrBer && isfinite(s.Signal.SnrDb);
}

// The data gaps, hatched over both panels.
void ShadeGaps(FILE* out, const std::vector<DataGap>& gaps, const Scale& scale) {
  fprintf(out,
          "<defs><pattern id=\"gap\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
          "patternTransform=\"rotate(45)\"><rect width=\"2\" height=\"6\" fill=\"%s\"/>"
          "</pattern></defs>\n<g class=\"gaps\">\n",
          kGapColour);
  for (const DataGap& gap : gaps) {
    const double from = scale.X(gap.Start);
    const double width = scale.X(gap.Start + gap.Length) - from;
    for (const double* panel : {kTopPanel, kLowerPanel}) {
      fprintf(out,
              "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"url(#gap)\">"
              "<title>no data for %.2f s from %.2f s</title></rect>\n",
              from, panel[0], width, panel[1] - panel[0], gap.Length, gap.Start);
    }
  }
  fprintf(out, "</g>\n");
}

const char* MarkColour(EventKind kind) {
  switch (kind) {
    case EventKind::DataGap:
    case EventKind::NoData:
      return kGapColour;
    case EventKind::LockLost:
    case EventKind::LockRegained:
      return kLockColour;
    default:
      return kLossColour;
  }
}

// A triangle above the bitrate panel for each event, its line as a title.
void MarkEvents(FILE* out, const std::vector<CaptureEvent>& events, const Scale& scale) {
  fprintf(out, "<g class=\"events\">\n");
  const double tip = kTopPanel[0] - 2;
  for (const CaptureEvent& event : events) {
    if (IsFileEvent(event.Kind)) continue;  // the recording's, not the signal's
    // The monitor's: diamonds of their own, below, and the summary's words.
    if (event.Kind == EventKind::Tr101290Finding || event.Kind == EventKind::VariableRate) continue;
    const double x = scale.X(event.Seconds);
    fprintf(out,
            "<path d=\"M%.1f %.1f l-4 -8 h8 z\" fill=\"%s\"><title>%.2f s: %s</title></path>\n",
            x, tip, MarkColour(event.Kind), event.Seconds, Escaped(DescribeEvent(event)).c_str());
  }
  fprintf(out, "</g>\n");
}

// TR 101 290: a diamond below the events' triangles for each indicator's
// first error in a second, one colour per priority.
const char* const kPriorityColours[3] = {"#b000b0", "#0070c0", nullptr};

void MarkMeasures(FILE* out, const std::vector<Tr101290Mark>& marks, const Scale& scale) {
  fprintf(out, "<g class=\"tr101290\">\n");
  const double y = kTopPanel[0] + 8;
  for (const Tr101290Mark& mark : marks) {
    const char* colour = kPriorityColours[Tr101290Priority(mark.Indicator) - 1];
    if (colour == nullptr) continue;
    fprintf(out,
            "<path d=\"M%.1f %.1f l4 4 l-4 4 l-4 -4 z\" fill=\"%s\"><title>%.2f s: TR 101 290 "
            "%s</title></path>\n",
            scale.X(mark.Seconds), y - 4, colour, mark.Seconds, Tr101290Name(mark.Indicator));
  }
  fprintf(out, "</g>\n");
}

const char kRetuneColour[] = "#6a3d9a";

// A dashed line across both panels where each re-tune began, its cause and
// result as a title.
void MarkRetunes(FILE* out, const std::vector<RetuneRecord>& retunes, const Scale& scale) {
  fprintf(out, "<g class=\"retunes\">\n");
  for (const RetuneRecord& retune : retunes) {
    const double x = scale.X(retune.AtSeconds);
    fprintf(out,
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
            "stroke-width=\"1.5\" stroke-dasharray=\"2 3\"><title>%.2f s: re-tune (%s), %s"
            "</title></line>\n",
            x, kTopPanel[0], x, kLowerPanel[1], kRetuneColour, retune.AtSeconds,
            RetuneCauseWords(retune.Cause), retune.Failed() ? "failed" : "data back");
  }
  fprintf(out, "</g>\n");
}

// Where the last gap, event, measurement or re-tune mark ends.
double LastMark(const PlotMarks& marks) {
  double last = 0;
  for (const DataGap& gap : marks.Gaps) last = fmax(last, gap.Start + gap.Length);
  for (const CaptureEvent& event : marks.Events) last = fmax(last, event.Seconds);
  for (const Tr101290Mark& mark : marks.Measures) last = fmax(last, mark.Seconds);
  for (const RetuneRecord& retune : marks.Retunes) last = fmax(last, retune.AtSeconds);
  return last;
}

void LegendLine(FILE* out, double x, double y, const char* colour, const char* dash,
                const char* text) {
  fprintf(out,
          "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
          "stroke-width=\"2\"%s/><text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n",
          x, y, x + 24, y, colour, dash, x + 30, y + 4, text);
}

void LegendBox(FILE* out, double x, double y, const char* colour, const char* text) {
  fprintf(out,
          "<rect x=\"%.1f\" y=\"%.1f\" width=\"24\" height=\"12\" fill=\"%s\" stroke=\"#a0a0a0\"/>"
          "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n",
          x, y - 6, colour, x + 30, y + 4, text);
}

// What each line, shade and mark means, below the panels.
void Legend(FILE* out, const char* dashed) {
  const double legend = kHeight - 28;
  LegendLine(out, kLeft, legend, kBitrateColour, "", "bitrate (Mbit/s)");
  LegendLine(out, kLeft + 150, legend, kStrengthColour, "", "strength (%)");
  LegendLine(out, kLeft + 270, legend, kQualityColour, "", "quality (%)");
  LegendLine(out, kLeft + 380, legend, kSnrColour, dashed, "SNR (dB, right)");
  LegendBox(out, kLeft, legend + 18, "#e3f4e1", "locked");
  LegendBox(out, kLeft + 150, legend + 18, "#fde8c8", "no lock");
  LegendBox(out, kLeft + 270, legend + 18, "#f8d3d3", "no signal");
  LegendBox(out, kLeft + 380, legend + 18, "url(#gap)", "data gap");
  fprintf(out,
          "<path d=\"M%.1f %.1f l-4 -8 h8 z\" fill=\"%s\"/><text x=\"%.1f\" y=\"%.1f\" "
          "font-size=\"12\">event (stream fault; lock: orange; gap: grey)</text>\n",
          kLeft + 512, legend + 22, kLossColour, kLeft + 530, legend + 22);
  fprintf(out,
          "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
          "stroke-width=\"1.5\" stroke-dasharray=\"2 3\"/><text x=\"%.1f\" y=\"%.1f\" "
          "font-size=\"12\">re-tune</text>\n",
          kLeft + 512, legend - 6, kLeft + 512, legend + 6, kRetuneColour, kLeft + 530, legend + 4);
}

// The axes' ranges, from the samples.
struct PlotRanges {
  AxisRange Rate;
  AxisRange Percent;
  AxisRange Snr;
};

// The time scale and the ranges: a gap or an event after the last sample
// (at the stop) still shows.
PlotRanges RangesOf(const std::vector<StatusSample>& samples, const PlotMarks& marks,
                    Scale* scale) {
  double maxRate = 0;
  double maxSnr = 0;
  for (const StatusSample& sample : samples) {
    if (sample.ElapsedSeconds > scale->Seconds) scale->Seconds = sample.ElapsedSeconds;
    if (sample.BitsPerSecond / 1e6 > maxRate) maxRate = sample.BitsPerSecond / 1e6;
    double snr = 0;
    if (Snr(sample, &snr) && snr > maxSnr) maxSnr = snr;
  }
  scale->Seconds = fmax(scale->Seconds, LastMark(marks));
  return {RangeFor(maxRate), RangeFor(100), RangeFor(maxSnr > 0 ? maxSnr : 20)};
}

void Heading(FILE* out, const std::string& title) {
  fprintf(out,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
          "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n"
          "<title>probe: %s</title>\n"
          "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
          "<text x=\"%.1f\" y=\"24\" font-size=\"15\" text-anchor=\"middle\">%s</text>\n",
          kWidth, kHeight, kWidth, kHeight, Escaped(title).c_str(), kWidth / 2,
          Escaped(title).c_str());
}

void Axes(FILE* out, const PlotRanges& ranges, const Scale& scale) {
  Axis(out, kTopPanel, ranges.Rate, kLeft - 6, "end", "bitrate (Mbit/s)", "#000000", true);
  Axis(out, kLowerPanel, ranges.Percent, kLeft - 6, "end", "strength, quality (%)", "#000000",
       true);
  Axis(out, kLowerPanel, ranges.Snr, kRight + 6, "start", "SNR (dB)", kSnrColour, false);
  TimeAxis(out, scale, kTopPanel);
  TimeAxis(out, scale, kLowerPanel);
  fprintf(out,
          "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"12\">time (s)</text>\n",
          (kLeft + kRight) / 2, kLowerPanel[1] + 32);
}

void AllSeries(FILE* out, const std::vector<StatusSample>& samples, const PlotRanges& ranges,
               const Scale& scale, const char* dashed) {
  Series(out, samples, scale, kTopPanel, ranges.Rate.Top, kBitrateColour, "bitrate", "",
         Span::Before, Bitrate);
  Series(out, samples, scale, kLowerPanel, ranges.Percent.Top, kStrengthColour, "strength", "",
         Span::After, Strength);
  Series(out, samples, scale, kLowerPanel, ranges.Percent.Top, kQualityColour, "quality", "",
         Span::After, Quality);
  Series(out, samples, scale, kLowerPanel, ranges.Snr.Top, kSnrColour, "snr", dashed, Span::After,
         Snr);
}

}  // namespace

bool WritePlot(FILE* out, const std::vector<StatusSample>& samples, const PlotMarks& marks,
               const std::string& title) {
  Scale scale{1};
  const PlotRanges ranges = RangesOf(samples, marks, &scale);
  const char* const dashed = " stroke-dasharray=\"6 4\"";
  Heading(out, title);
  ShadeLock(out, samples, scale, kTopPanel);
  ShadeLock(out, samples, scale, kLowerPanel);
  ShadeGaps(out, marks.Gaps, scale);
  Axes(out, ranges, scale);
  AllSeries(out, samples, ranges, scale, dashed);
  MarkEvents(out, marks.Events, scale);
  MarkMeasures(out, marks.Measures, scale);
  MarkRetunes(out, marks.Retunes, scale);
  if (samples.empty()) {
    fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">no samples</text>\n",
            (kLeft + kRight) / 2, kTopPanel[1] / 2 + kTopPanel[0] / 2);
  }
  Legend(out, dashed);
  fprintf(out, "</svg>\n");
  return ferror(out) == 0;
}
