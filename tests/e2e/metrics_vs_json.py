#!/usr/bin/env python3
"""Compares the probe's metrics text (a --metrics-file or a scrape) with its
JSON summary: every counter the two share must agree, and the bitrate too.

usage: metrics_vs_json.py METRICS_FILE JSON_FILE
Prints each disagreement and exits 1 when there is one."""
import json
import re
import sys

PREFIX = "quorvel_probe_"
SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})?\s+(\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"')


def read_metrics(path):
    samples = {}
    with open(path, encoding="utf-8") as text:
        for line in text:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            match = SAMPLE.match(line)
            if not match:
                raise SystemExit("not a sample line: %r" % line)
            labels = tuple(sorted(LABEL.findall(match.group(3) or "")))
            samples[(match.group(1), labels)] = float(match.group(4))
    return samples


def last_json_object(path):
    with open(path, encoding="utf-8") as text:
        lines = [line for line in text if line.strip()]
    return json.loads(lines[-1])


def nested(summary, *keys):
    value = summary
    for key in keys:
        if value is None:
            return 0
        value = value.get(key)
    return 0 if value is None else value


def expected_pairs(summary):
    pairs = {
        "packets_total": summary["packets"],
        "bytes_total": summary["bytes"],
        "continuity_errors_total": summary["continuity_errors"],
        "lost_packets_total": nested(summary, "stamps", "missing"),
        "duplicate_packets_total": summary["duplicate_packets"],
        "out_of_order_packets_total": nested(summary, "stamps", "out_of_order"),
        "sync_losses_total": summary["sync_losses"],
        "sync_byte_errors_total": summary["sync_byte_errors"],
        "transport_errors_total": summary["transport_errors"],
        "data_gaps_total": summary["data_gaps"]["count"],
        "lock_losses_total": summary["lock_losses"]["count"],
        "retunes_total": summary["retune_count"],
        "written_bytes_total": summary["written_bytes"],
        "files_started_total": summary.get("files_started") or 0,
    }
    found = {(PREFIX + name, ()): value for name, value in pairs.items()}
    for name, indicator in summary["tr101290"].items():
        labels = (("indicator", name), ("priority", str(indicator["priority"])))
        found[(PREFIX + "tr101290_errors_total", labels)] = indicator["count"]
    for name, count in summary["alarm_counts"].items():
        found[(PREFIX + "alarms_raised_total", (("name", name),))] = count
        raised = 1 if name in summary["alarms_raised_now"] else 0
        found[(PREFIX + "alarm", (("name", name),))] = raised
    locked = 1 if (summary.get("signal") or {}).get("lock") == "locked" else 0
    found[(PREFIX + "locked", ())] = locked
    return found


def main():
    samples = read_metrics(sys.argv[1])
    summary = last_json_object(sys.argv[2])
    wrong = 0
    for key, value in expected_pairs(summary).items():
        if samples.get(key) != value:
            print("  %s%s: metrics %s, JSON %s" % (key[0], dict(key[1]) or "", samples.get(key),
                                                   value))
            wrong += 1
    rate = samples.get((PREFIX + "bitrate_bytes_per_second", ()))
    json_rate = summary["bitrate_mbps"] * 1e6 / 8
    # The JSON gives the rate to 100 bit/s.
    if rate is None or abs(rate - json_rate) > 7:
        print("  bitrate: metrics %s bytes/s, JSON %s bytes/s" % (rate, json_rate))
        wrong += 1
    if samples.get((PREFIX + "capture_running", ())) != 0:
        print("  the last metrics say the capture runs")
        wrong += 1
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
