"""The TR 101 290 counts a file's own PCRs call for, worked out here from
the standard's definitions, against those of the probe's JSON.

Usage: tr101290_pcrs.py FILE.ts SUMMARY.json

- PCR_repetition_error: each step between two PCR values of the PCR PID
  longer than 40 ms; the stream's end may count once more (the interval
  then open, up to its last packet).
- PCR_discontinuity_indicator_error: each step longer than 100 ms or
  backwards (ffmpeg sets no discontinuity indicator).
- PAT_error: each interval between two PATs longer than 0.5 s, each PAT
  timed as the systems layer times a byte: on the line between the PCRs
  before and after it.
- Variable rate: the rate over two consecutive spans of at least half a
  second of PCR intervals differs by more than 1 %. PCR_accuracy_error is
  then not measured (null), else 0 (ffmpeg's PCRs are exact).
Every other first- and second-priority indicator stays at 0.
"""
import json
import sys

TICKS = 27000000


def packets(data):
    for at in range(0, len(data) - 187, 188):
        yield at // 188, data[at:at + 188]


def pid_of(packet):
    return ((packet[1] & 0x1F) << 8) | packet[2]


def pcr_of(packet):
    if not packet[3] & 0x20 or packet[4] < 7 or not packet[5] & 0x10:
        return None
    b = packet[6:12]
    base = (b[0] << 25) | (b[1] << 17) | (b[2] << 9) | (b[3] << 1) | (b[4] >> 7)
    return base * 300 + (((b[4] & 1) << 8) | b[5])


def section_start(packet):
    if not packet[1] & 0x40:
        return None
    at = 4 + (1 + packet[4] if packet[3] & 0x20 else 0)
    return at + 1 + packet[at]


def pcr_pid(data):
    pmt = None
    for _, packet in packets(data):
        start = section_start(packet)
        if start is None:
            continue
        if pid_of(packet) == 0 and pmt is None:
            pmt = ((packet[start + 10] & 0x1F) << 8) | packet[start + 11]
        elif pmt is not None and pid_of(packet) == pmt:
            return ((packet[start + 8] & 0x1F) << 8) | packet[start + 9]
    sys.exit("no PMT in the file")


def expected(data):
    clock = pcr_pid(data)
    pcrs = [(i, pcr_of(p)) for i, p in packets(data) if pid_of(p) == clock and pcr_of(p) is not None]
    wrap = (1 << 33) * 300
    steps = [(b[1] - a[1]) % wrap for a, b in zip(pcrs, pcrs[1:])]
    repetition = sum(1 for s in steps if s > TICKS * 0.04 and s <= wrap // 2)
    discontinuity = sum(1 for s in steps if s > TICKS // 10)

    def time_of(index):
        for (i0, p0), (i1, p1) in zip(pcrs, pcrs[1:]):
            if i0 <= index <= i1:
                return p0 + (index - i0) * (p1 - p0) / (i1 - i0)
        return None

    pats = [time_of(i) for i, p in packets(data) if pid_of(p) == 0 and p[1] & 0x40]
    pats = [t for t in pats if t is not None]
    pat = sum(1 for a, b in zip(pats, pats[1:]) if b - a > TICKS / 2)

    rates, ticks, size = [], 0, 0
    for (i0, p0), (i1, p1) in zip(pcrs, pcrs[1:]):
        ticks += p1 - p0
        size += (i1 - i0) * 188
        if ticks >= TICKS // 2:
            rates.append(size / ticks)
            ticks = size = 0
    variable = any(abs(b - a) / a > 0.01 for a, b in zip(rates, rates[1:]))
    return {"repetition": repetition, "discontinuity": discontinuity, "pat": pat,
            "variable": variable, "pcrs": len(pcrs)}


def main():
    path, summary_path = sys.argv[1:3]
    want = expected(open(path, "rb").read())
    summary = json.load(open(summary_path))
    counts = summary["tr101290"]
    problems = []

    def count(name):
        return counts[name]["count"]

    if not want["repetition"] <= count("PCR_repetition_error") <= want["repetition"] + 1:
        problems.append("PCR_repetition_error %s, expected %d (or one more at the end)"
                        % (count("PCR_repetition_error"), want["repetition"]))
    for name, key in (("PCR_discontinuity_indicator_error", "discontinuity"), ("PAT_error", "pat")):
        if count(name) != want[key]:
            problems.append("%s %s, expected %d" % (name, count(name), want[key]))
    if summary["variable_rate"] != want["variable"]:
        problems.append("variable_rate %s, expected %s" % (summary["variable_rate"], want["variable"]))
    accuracy = counts["PCR_accuracy_error"]
    if want["variable"] and (accuracy["count"] is not None or "not_measured" not in accuracy):
        problems.append("PCR_accuracy_error %s, expected not measured" % accuracy)
    if not want["variable"] and accuracy["count"] != 0:
        problems.append("PCR_accuracy_error %s, expected 0" % accuracy["count"])
    checked = ("PCR_repetition_error", "PCR_discontinuity_indicator_error", "PAT_error",
               "PCR_accuracy_error")
    for name, value in counts.items():
        if name not in checked and value["priority"] <= 2 and value["count"] != 0:
            problems.append("%s: %s, expected 0" % (name, value["count"]))
    print("  %s: %d PCRs; expected %s; the probe: PCR_repetition_error %s, "
          "PCR_discontinuity_indicator_error %s, PAT_error %s, variable_rate %s"
          % (path.rsplit("/", 1)[-1], want["pcrs"], want, count("PCR_repetition_error"),
             count("PCR_discontinuity_indicator_error"), count("PAT_error"), summary["variable_rate"]))
    if problems:
        print("\n".join("  " + p for p in problems))
        sys.exit(1)


main()
