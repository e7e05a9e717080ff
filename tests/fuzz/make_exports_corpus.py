#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_exports (tests/fuzz/corpus/exports/).

Each seed is a named program: a driver, the host's record and steps, encoded
the way fuzz_exports.cpp reads its input through FuzzedDataProvider
(integers from the end of the input, most significant byte first; text from
the front, ended by a backslash and another byte). The exports' and the
entry points' numbers come from their lists (plugin/export_list.h,
driver/entry_points.h). Together the seeds reach every export and every
state of the model; `QUORVEL_FUZZ_TRACE=1 fuzz_exports <seed>` shows them.

Usage: make_exports_corpus.py [output folder]
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read_list(path, pattern):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return re.findall(pattern, f.read())


EXPORTS = read_list("plugin/export_list.h", r"X\(\d+, (\w+),")
ENTRIES = [name for name, mandatory in
           read_list("driver/entry_points.h", r"X\((\w+), ([01]),")]
MANDATORY = [name for name, mandatory in
             read_list("driver/entry_points.h", r"X\((\w+), ([01]),") if mandatory == "1"]
STEP_BLOCK, STEP_REDRAW, STEP_RECORD = len(EXPORTS), len(EXPORTS) + 1, len(EXPORTS) + 2
ANSWERS = [0, 1, -1, 2, 2**31 - 1, -2**31, 8192, 0x7E]  # kAnswers, in order
INTPTRS = [0, 1, -1, 0xE0, 0x12345678, 2**63 - 1, -2**63]  # kValues, in order
# The parameters each export draws, in the order DrawArguments draws them.
DRAWN = ["text", "quiet", "value", "ignored", "first", "second", "owner", "deviceId"]
PARAMETERS = dict(read_list("plugin/export_list.h", r"X\(\d+, (\w+),[\s\\]*(\([^)]*\))"))


class Program:
    def __init__(self):
        self.front = bytearray()
        self.tail = []  # bytes in the order they are consumed

    def integer(self, value, low, high, size):
        span, result, count = high - low, value - low, 0
        while count < size and (span >> (8 * count)) > 0:
            count += 1
        assert 0 <= result <= span
        self.tail += list(result.to_bytes(count, "big"))

    def boolean(self, value):
        self.integer(1 if value else 0, 0, 255, 1)

    def pick(self, table, value):
        self.integer(table.index(value), 0, len(table) - 1, 8)

    def known_or_any(self, table, value, size):
        """A flag, then the value's place in table or, when it is not
        there, the value itself as a signed integer of size bytes."""
        self.boolean(value not in table)
        if value in table:
            self.pick(table, value)
        else:
            half = 2**(8 * size - 1)
            self.integer(value, -half, half - 1, size)

    def answer(self, value):
        self.known_or_any(ANSWERS, value, 4)

    def intptr(self, value):
        self.known_or_any(INTPTRS, value, 8)

    def text(self, value):
        assert "\\" not in value and len(value) < 48
        self.front += value.encode() + b"\\x"

    def data(self):
        return bytes(self.front) + bytes(reversed(self.tail))


def redraw(p, driver):
    p.integer(ENTRIES.index("GetCaps"), 0, len(ENTRIES) - 1, 4)
    p.answer(driver.get("caps", 0x7FFFFFFF))
    p.integer(driver.get("type", 2), -1, 13, 4)
    p.integer(driver.get("float", 2), 0, 7, 8)  # kOddFloats index
    p.integer(driver.get("record_byte", 0x11), 0, 255, 1)
    for flag in ("block_in_delfilter", "block_in_stopdvb", "handle_on_refusal"):
        p.boolean(driver.get(flag, False))
    devices = driver.get("devices", [(0, 2, False, 5), (1, 7, False, 6), (2, 8, False, 5)])
    p.integer(len(devices), 0, 40, 8)
    for ident, kind, null_name, name_length in devices:
        p.integer(ident, -2, 5, 4)
        p.integer(kind, 0, 13, 4)
        p.integer(0 if null_name else 1, 0, 15, 4)
        p.integer(name_length, 0, 260, 8)
    p.answer(driver.get("dialog", 1))
    p.answer(driver.get("helper", 0))
    block(p, driver.get("block", (0x1000, 3)))


def block(p, value):
    first, second = value
    p.pick([0, 1, -1, 0x1000, -2**63], first)
    p.integer(second, 0, 255, 1)


def set_up(p, driver):
    present = driver.get("present", (1 << 64) - 1)
    p.integer(present, 0, 2**64 - 1, 8)
    missing = driver.get("missing")
    p.integer(ENTRIES.index(missing) if missing else 31, 0, 31, 4)
    answers = driver.get("answers", {})
    for name in ENTRIES:
        p.answer(answers.get(name, driver.get("answer", 1)))
    p.boolean(driver.get("check_succeeds", True))
    redraw(p, driver)


def record(p, silent=0, device=0):
    p.integer(device, -2, 40, 4)
    p.integer(silent, 0, 2, 4)
    p.integer(11778, -2**31, 2**31 - 1, 4)  # Frequency
    p.integer(1, -1, 7, 4)  # DiseqcInput
    p.integer(-1, -2**31, 2**31 - 1, 4)  # StreamId
    p.integer(2, -1, 3, 4)  # Bandwidth
    p.integer(0, -2**31, 2**31 - 1, 4)  # Modulation


def step(p, name, nulls=0, text="", quiet=1, value=0, device=0):
    p.integer(EXPORTS.index(name), 0, STEP_RECORD, 4)
    p.integer(nulls, 0, 255, 1)
    parameters = PARAMETERS[name]
    for drawn in DRAWN:
        if not re.search(r"\b%s\b" % drawn, parameters):
            continue
        if drawn == "text":
            p.text(text)
        elif drawn == "quiet":
            p.integer(quiet, -1, 1, 4)
        elif drawn == "deviceId":
            p.integer(device, -2, 40, 4)
        else:
            p.intptr(value)


def program(driver, steps, silent=0):
    p = Program()
    set_up(p, driver)
    record(p, silent)
    for s in steps:
        if s == "block":
            p.integer(STEP_BLOCK, 0, STEP_RECORD, 4)
            block(p, (0, 188))
        elif s == "redraw":
            p.integer(STEP_REDRAW, 0, STEP_RECORD, 4)
            redraw(p, driver)
        elif s == "record":
            p.integer(STEP_RECORD, 0, STEP_RECORD, 4)
            record(p, 1 - silent)
        elif isinstance(s, tuple):
            step(p, s[0], **s[1])
        else:
            step(p, s)
    return p.data()


ALL = list(EXPORTS)
STATUS = ["GetSignalString", "GetTunerString", "GetMiscString"]
SEEDS = {
    "usual_order": ({}, ["GetDescription", "Init",
                         ("ParseCommandLine", {"text": "11778 0 27500 9750 1 0 2"}),
                         "TuneDialog", "Tune", "Start", "block"] + STATUS +
                    ["Stop", "DeInit"]),
    "every_export_before_init": ({}, ALL[2:] + ["block", "Init", "DeInit"]),
    "every_export_twice": ({}, [name for name in ALL for _ in (0, 1)]),
    "every_export_after_deinit": ({}, ["Init", "DeInit", "block"] + ALL[2:] + ["record"]),
    "every_export_while_capturing": ({}, ["Init", "Tune", "Start"] + ALL[4:] + ALL[:2]),
    "deinit_while_capturing": ({}, ["Init", "Start", "block", "DeInit", "block", "Stop"]),
    "blocks_inside_stop": ({"block_in_delfilter": True, "block_in_stopdvb": True},
                           ["Start", "Init", "Start", "Stop", "DeInit", "block"]),
    "unbound_driver": ({"missing": "DelFilter"}, ["Start"] + ALL + ["block"]),
    "failing_driver": ({"answer": 0, "check_succeeds": False},
                       ["Init", "redraw", "Init", "Start", "Stop", "Tune", "DeInit"]),
    "odd_answers": ({"answer": -2**31, "float": 3, "type": 9, "record_byte": 0xFF},
                    ["Init"] + STATUS + ["Tune", "SendDiSEqC", "Start", "Start", "Stop"]),
    "names_full_and_too_many_devices": (
        {"devices": [(i % 8 - 2, i % 14, i % 5 == 4, 260 - i % 3) for i in range(40)]},
        ["Init", "GetDescription", ("ParseCommandLine", {"text": "474000 0 2"}), "DeInit"]),
    "null_buffers": ({}, [(name, {"nulls": 255}) for name in ALL] + ["Init"] +
                     [(name, {"nulls": 255}) for name in ALL[1:]]),
    "silent_record_without_device": ({"answers": {"StartDVB": 0, "StartDVBEx": 0}},
                                     ["Init", "Tune", "TuneDialog", "Start", "DeInit"]),
}
SILENT = {"silent_record_without_device"}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests/fuzz/corpus/exports")
    os.makedirs(out, exist_ok=True)
    for name, (driver, steps) in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(program(driver, steps, 1 if name in SILENT else 0))


if __name__ == "__main__":
    main()
