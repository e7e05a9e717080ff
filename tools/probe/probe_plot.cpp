/*
 * Draws the status samples as an SVG document with two panels over the same span of time.
 * WritePlot first scans the samples for the longest time and the highest bitrate and SNR, because
 * the scales must be fixed before anything can be placed. It then writes shading, axes, frames,
 * curves and legend in that order, since SVG paints later elements over earlier ones. Scale::X and
 * Y turn seconds and values into pixels, and Series is handed a small function that picks one
 * figure from a sample and tells whether it is present.
 */
#include "tools/probe/probe_plot.h"

#include <math.h>

namespace {

const double kWidth = 900;
const double kLeft = 70;    // room for the left axis labels
const double kRight = 830;  // the right axis (SNR) follows
// SVG counts y downwards, so the top edge is the smaller number. Y and the rectangle heights rely
// on this order.
const double kTopPanel[2] = {50, 230};     // top and bottom edge in pixels
const double kLowerPanel[2] = {290, 470};
const double kHeight = 560;

const char kBitrateColour[] = "#1f5fbf";
const char kStrengthColour[] = "#2e8b3a";
const char kQualityColour[] = "#8a3ab9";
const char kSnrColour[] = "#d2691e";

// Makes text fit to stand between SVG tags. It works byte by byte, and a byte from 0x80 up becomes
// a numeric reference, 0xE9 giving "&#xe9;", so the output is plain ASCII.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative without this cast and be taken
    // for a control character.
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
  // Written as a negation so that NaN leaves here too; the logarithm below needs a number above 0.
  if (!(maximum > 0)) return 1;
  const double rough = maximum / 5;
  // The power of ten at or below the rough step, which leaves a fraction from 1 up to 10 to be
  // rounded up to 1, 2, 5 or 10. A maximum of 38 gives rough 7.6, power 1 and step 10; a maximum
  // of 12 gives rough 2.4 and step 5.
  const double power = pow(10, floor(log10(rough)));
  const double fraction = rough / power;
  return (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
}

// The axis end: the maximum rounded up to a whole step.
double AxisTop(double maximum) {
  const double step = TickStep(maximum);
  // For 38 the step is 10 and the axis ends at 40. A maximum of 0 would end it at 0, so one step
  // is returned instead, which keeps Y from dividing by zero.
  const double top = ceil(maximum / step) * step;
  return top > 0 ? top : step;
}

// Seconds must be above 0, as X divides by it. Time 0 falls on kLeft and the end of the capture on
// kRight.
struct Scale {
  double Seconds;  // the time axis runs from 0 to this
  double X(double seconds) const { return kLeft + (kRight - kLeft) * seconds / Seconds; }
};

// Values outside the axis are drawn on the panel's edge. In the top panel a value of 10 on an axis
// to 40 lands at 230 - 180 * 10 / 40 = 185.
double Y(const double* panel, double value, double top) {
  const double clamped = value < 0 ? 0 : value > top ? top : value;
  return panel[1] - (panel[1] - panel[0]) * clamped / top;
}

// The lock state of each interval, behind a panel.
void ShadeLock(FILE* out, const std::vector<StatusSample>& samples, const Scale& scale,
               const double* panel) {
  // A sample's lock state colours the time since the sample before it, the first one the time
  // since 0.
  double from = 0;
  for (const StatusSample& sample : samples) {
    const char* colour = nullptr;
    switch (sample.Signal.Lock) {
      case LockState::Locked:
        colour = "#e3f4e1";
        break;
      case LockState::NoLock:
        colour = "#fde8c8";
        break;
      case LockState::NoSignal:
        colour = "#f8d3d3";
        break;
      // An unknown state leaves the background white, but the interval still counts as passed, so
      // the next colour starts at the right place.
      case LockState::Unknown:
        break;
    }
    if (colour != nullptr && sample.ElapsedSeconds > from) {
      fprintf(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
              scale.X(from), panel[0], scale.X(sample.ElapsedSeconds) - scale.X(from),
              panel[1] - panel[0], colour);
    }
    from = sample.ElapsedSeconds;
  }
}

// A frame, horizontal grid lines and the labels of one vertical axis.
void Axis(FILE* out, const double* panel, double top, double x, const char* anchor,
          const char* unit, const char* colour, bool grid) {
  // The loop's half step of slack keeps the topmost tick when the product rounds slightly above
  // top. For 100 the step is 20, with labels from 0 to 100.
  const double step = TickStep(top);
  // Counted in whole ticks: a sum of steps would drift.
  for (int tick = 0; tick * step <= top + step / 2; ++tick) {
    const double value = tick * step;
    const double y = Y(panel, value, top);
    if (grid) {
      fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#d0d0d0\"/>\n",
              kLeft, y, kRight, y);
    }
    fprintf(out,
            "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" font-size=\"11\" fill=\"%s\">%g</text>\n",
            x, y + 4, anchor, colour, value);
  }
  const double middle = (panel[0] + panel[1]) / 2;
  // The first letter of the anchor tells the sides apart: "end" is a left axis, whose title goes
  // further left, and "start" a right one.
  const double labelX = anchor[0] == 'e' ? x - 40 : x + 40;
  fprintf(out,
          "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" fill=\"%s\" text-anchor=\"middle\" "
          "transform=\"rotate(-90 %.1f %.1f)\">%s</text>\n",
          labelX, middle, colour, labelX, middle, unit);
}

// The end of the time axis is not rounded to a whole step, so the last label may stand short of
// the right edge: 12 seconds give the labels 0, 5 and 10.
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

// One series as polylines; a sample without the value breaks the line.
void Series(FILE* out, const std::vector<StatusSample>& samples, const Scale& scale,
            const double* panel, double top, const char* colour, const char* name,
            const char* dash, bool (*value)(const StatusSample&, double*)) {
  fprintf(out, "<g class=\"series\" id=\"%s\">\n", name);
  std::string points;
  // Writes the points gathered so far as one polyline and starts afresh. With no points it writes
  // nothing, so several gaps in a row do no harm.
  auto finish = [&]() {
    if (!points.empty()) {
      fprintf(out,
              "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\"%s points=\"%s\"/>\n",
              colour, dash, points.c_str());
    }
    points.clear();
  };
  for (const StatusSample& sample : samples) {
    double v = 0;
    if (!value(sample, &v)) {
      // Ending the line here leaves a visible gap; going on would join the neighbours as if the
      // value had been known.
      finish();
      continue;
    }
    char point[48];
    snprintf(point, sizeof point, "%s%.1f,%.1f", points.empty() ? "" : " ",
             scale.X(sample.ElapsedSeconds), Y(panel, v, top));
    points += point;
  }
  finish();
  fprintf(out, "</g>\n");
}

// A rate of 0 is a real reading, so the bitrate curve has no gaps.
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
// NaN would slip through the clamp in Y and end up as a coordinate, and infinity would spoil the
// axis maximum in WritePlot, so both count as missing.
bool Snr(const StatusSample& s, double* v) {
  *v = s.Signal.SnrDb;
  return s.Signal.HaveSnrBer && isfinite(s.Signal.SnrDb);
}

// The text goes out unescaped, so it must hold no markup characters; the callers pass fixed words.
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

}  // namespace

bool WritePlot(FILE* out, const std::vector<StatusSample>& samples, const std::string& title) {
  // Starting at 1 keeps the division in X sound without samples, and draws a capture shorter than
  // a second on an axis of one second.
  Scale scale{1};
  double maxRate = 0;
  double maxSnr = 0;
  for (const StatusSample& sample : samples) {
    if (sample.ElapsedSeconds > scale.Seconds) scale.Seconds = sample.ElapsedSeconds;
    if (sample.BitsPerSecond / 1e6 > maxRate) maxRate = sample.BitsPerSecond / 1e6;
    double snr = 0;
    if (Snr(sample, &snr) && snr > maxSnr) maxSnr = snr;
  }
  const double rateTop = AxisTop(maxRate);
  // Without an SNR above 0 the right axis still needs a range, and 20 gives the labels 0, 5, 10,
  // 15 and 20.
  const double snrTop = AxisTop(maxSnr > 0 ? maxSnr : 20);
  const char* const dashed = " stroke-dasharray=\"6 4\"";

  fprintf(out,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
          "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n"
          "<title>probe: %s</title>\n"
          "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
          "<text x=\"%.1f\" y=\"24\" font-size=\"15\" text-anchor=\"middle\">%s</text>\n",
          kWidth, kHeight, kWidth, kHeight, Escaped(title).c_str(), kWidth / 2,
          Escaped(title).c_str());
  ShadeLock(out, samples, scale, kTopPanel);
  ShadeLock(out, samples, scale, kLowerPanel);
  Axis(out, kTopPanel, rateTop, kLeft - 6, "end", "bitrate (Mbit/s)", "#000000", true);
  Axis(out, kLowerPanel, 100, kLeft - 6, "end", "strength, quality (%)", "#000000", true);
  // No grid for the right axis: its steps differ from those of the percentages, whose lines
  // already cross this panel.
  Axis(out, kLowerPanel, snrTop, kRight + 6, "start", "SNR (dB)", kSnrColour, false);
  TimeAxis(out, scale, kTopPanel);
  TimeAxis(out, scale, kLowerPanel);
  fprintf(out,
          "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"12\">time (s)</text>\n",
          (kLeft + kRight) / 2, kLowerPanel[1] + 32);
  Series(out, samples, scale, kTopPanel, rateTop, kBitrateColour, "bitrate", "", Bitrate);
  Series(out, samples, scale, kLowerPanel, 100, kStrengthColour, "strength", "", Strength);
  Series(out, samples, scale, kLowerPanel, 100, kQualityColour, "quality", "", Quality);
  Series(out, samples, scale, kLowerPanel, snrTop, kSnrColour, "snr", dashed, Snr);
  // An empty capture still gives a complete chart, with this note in the middle of the top panel.
  if (samples.empty()) {
    fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">no samples</text>\n",
            (kLeft + kRight) / 2, kTopPanel[1] / 2 + kTopPanel[0] / 2);
  }
  const double legend = kHeight - 28;
  LegendLine(out, kLeft, legend, kBitrateColour, "", "bitrate (Mbit/s)");
  LegendLine(out, kLeft + 150, legend, kStrengthColour, "", "strength (%)");
  LegendLine(out, kLeft + 270, legend, kQualityColour, "", "quality (%)");
  LegendLine(out, kLeft + 380, legend, kSnrColour, dashed, "SNR (dB, right)");
  LegendBox(out, kLeft, legend + 18, "#e3f4e1", "locked");
  LegendBox(out, kLeft + 150, legend + 18, "#fde8c8", "no lock");
  LegendBox(out, kLeft + 270, legend + 18, "#f8d3d3", "no signal");
  fprintf(out, "</svg>\n");
  // A stream's error mark stays set once a write has failed, so one check here serves for the
  // whole chart.
  return ferror(out) == 0;
}
