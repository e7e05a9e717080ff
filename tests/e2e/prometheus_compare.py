#!/usr/bin/env python3
"""What a Prometheus server stored of each probe against the probe's JSON
summary (tests/e2e/scenarios_prometheus.sh).

usage: prometheus_compare.py PROMETHEUS_URL JOB=SUMMARY.json,SIM_REPORT ...

For each job: the last value of every TR 101 290 counter is the JSON's count
of its indicator, with its priority; the counters of the stream and of the
lock are the JSON's; the lock gauge went 1, 0, 1; the last bitrate is the
JSON's within 1 %; the info series names the JSON's device and tuning. The
JSON itself must have counted the faults the simulator injected (its report
line), so that equal figures are not merely both 0. Prints each problem;
exits 1 when there is any.
"""
import json
import sys
import urllib.parse
import urllib.request

RANGE = "[10m]"  # the whole run; the last value outlives the target's end


def query(url, expr):
    """The result of an instant query: a list of {metric, value(s)}."""
    address = url + "/api/v1/query?" + urllib.parse.urlencode({"query": expr})
    with urllib.request.urlopen(address, timeout=10) as answer:
        body = json.load(answer)
    if body.get("status") != "success":
        raise RuntimeError("%s: %s" % (expr, body))
    return body["data"]["result"]


def last(url, job, metric, labels=""):
    """The last value of each series of METRIC of JOB, by its labels."""
    selector = '%s{job="%s"%s}' % (metric, job, labels)
    return [(s["metric"], float(s["value"][1]))
            for s in query(url, "last_over_time(%s%s)" % (selector, RANGE))]


def one(url, job, metric, labels=""):
    values = last(url, job, metric, labels)
    if len(values) != 1:
        raise RuntimeError("%s of %s: %d series" % (metric, job, len(values)))
    return values[0][1]


def runs(values):
    """The values with repeats folded: 1 1 0 0 1 -> 1 0 1."""
    folded = []
    for value in values:
        if not folded or folded[-1] != value:
            folded.append(value)
    return folded


def went(folded, pattern):
    """PATTERN occurs in FOLDED in order (other values may come between)."""
    position = 0
    for value in folded:
        if position < len(pattern) and value == pattern[position]:
            position += 1
    return position == len(pattern)


def simulator_tally(path):
    words = open(path).read().split()
    return {words[i]: int(words[i + 1]) for i in range(0, len(words) - 1, 2)
            if words[i + 1].isdigit()}


def injected(summary, sim):
    """The JSON counted what the simulator injected."""
    problems = []
    measured = summary["tr101290"]
    for indicator, word in (("PAT_error", "patgaps"), ("CRC_error", "crc")):
        if sim[word] == 0 or measured[indicator]["count"] != sim[word]:
            problems.append("JSON %s %d, simulator %s %d"
                            % (indicator, measured[indicator]["count"], word, sim[word]))
    if sim["unlocks"] != 1 or summary["lock_losses"]["count"] != 1:
        problems.append("JSON lock losses %d, simulator unlocks %d"
                        % (summary["lock_losses"]["count"], sim["unlocks"]))
    return problems


def tr101290(url, job, summary):
    problems = []
    stored = {m["indicator"]: (m.get("priority"), v)
              for m, v in last(url, job, "quorvel_probe_tr101290_errors_total")}
    measured = summary["tr101290"]
    if sorted(stored) != sorted(measured):
        problems.append("indicators %s, JSON %s" % (sorted(stored), sorted(measured)))
    for name, value in measured.items():
        priority, count = stored.get(name, (None, None))
        if priority != str(value["priority"]) or count != value["count"]:
            problems.append("%s: Prometheus %s (priority %s), JSON %d (priority %d)"
                            % (name, count, priority, value["count"], value["priority"]))
    return problems


# The counters whose last value is a figure of the JSON.
COUNTERS = (
    ("quorvel_probe_packets_total", lambda s: s["packets"]),
    ("quorvel_probe_bytes_total", lambda s: s["bytes"]),
    ("quorvel_probe_continuity_errors_total", lambda s: s["continuity_errors"]),
    ("quorvel_probe_data_gaps_total", lambda s: s["data_gaps"]["count"]),
    ("quorvel_probe_lock_losses_total", lambda s: s["lock_losses"]["count"]),
    ("quorvel_probe_retunes_total", lambda s: s["retune_count"]),
)


def figures(url, job, summary):
    problems = []
    for metric, figure in COUNTERS:
        if one(url, job, metric) != figure(summary):
            problems.append("%s: Prometheus %s, JSON %s"
                            % (metric, one(url, job, metric), figure(summary)))
    if one(url, job, "quorvel_probe_alarms_raised_total", ',name="no_lock"') < 1:
        problems.append("no no_lock alarm raised")
    stored = one(url, job, "quorvel_probe_bitrate_bytes_per_second")
    expected = summary["bitrate_mbps"] * 1e6 / 8
    if abs(stored - expected) > 0.01 * expected:
        problems.append("bitrate: Prometheus %.0f B/s, JSON %.0f B/s" % (stored, expected))
    info = latest(url, job, "quorvel_probe_info")
    if (info["metric"].get("device"), info["metric"].get("tuned"), info["values"][-1][1]) != \
            (summary["device"], summary["tuned"], "1"):
        problems.append("info %s, JSON device %r tuned %r"
                        % (info, summary["device"], summary["tuned"]))
    return problems


def latest(url, job, metric):
    """Of the series of METRIC (its labels may change during a run: the
    info series gets the device's once it is open), the one scraped last."""
    series = query(url, '%s{job="%s"}%s' % (metric, job, RANGE))
    if not series:
        raise RuntimeError("no %s of %s" % (metric, job))
    return max(series, key=lambda s: float(s["values"][-1][0]))


def lock_went_1_0_1(url, job, _summary):
    series = query(url, 'quorvel_probe_locked{job="%s"}%s' % (job, RANGE))
    if len(series) != 1:
        return ["quorvel_probe_locked: %d series" % len(series)]
    folded = runs(float(v) for _, v in series[0]["values"])
    return [] if went(folded, [1, 0, 1]) else ["quorvel_probe_locked went %s" % folded]


def first_priority_alert(url, job, _summary):
    """The fleet's rule saw the PAT_error counter rise."""
    expr = 'last_over_time(ALERTS{alertname="QuorvelTr101290FirstPriority",job="%s",' \
           'indicator="PAT_error"}%s)' % (job, RANGE)
    return [] if query(url, expr) else ["no QuorvelTr101290FirstPriority alert for PAT_error"]


def main():
    url, jobs = sys.argv[1], sys.argv[2:]
    problems = []
    for argument in jobs:
        job, files = argument.split("=", 1)
        summary_path, report_path = files.split(",")
        summary = json.load(open(summary_path))
        found = injected(summary, simulator_tally(report_path))
        for check in (tr101290, figures, lock_went_1_0_1, first_priority_alert):
            try:
                found += check(url, job, summary)
            except (OSError, RuntimeError, KeyError, ValueError) as error:
                found.append("%s: %s" % (check.__name__, error))
        problems += ["%s: %s" % (job, problem) for problem in found]
    for problem in problems:
        print("  " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
