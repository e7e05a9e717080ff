#!/usr/bin/python3
"""Static check: the tools declare the Windows they need, Vista (6.0).

probe.exe, its helper Quorvel_SourceHelper.dll and the simulated driver
tarvio.dll use std::thread, whose winpthreads imports GetTickCount64, which
Windows XP lacks. Their headers' lowest operating system and subsystem
versions are 6.0, so that XP refuses them with its own message instead of
failing on a missing entry point. (The plug-in keeps 4.0: check_imports.py.)

usage: check_tool_versions.py <Quorvel_TarvioEx.dll | any file beside the tools>
The tools are looked for in the named file's folder, the simulator also in
its "simulator" subfolder (as the probe kit of the release has it).
Prints one PASS/FAIL line per check; exits 1 if any check failed.
"""
import os
import sys

import pefile

from pe_report import check, counts, failed

TOOLS = [
    ("probe.exe", ["probe.exe"]),
    ("Quorvel_SourceHelper.dll", ["Quorvel_SourceHelper.dll"]),
    ("the simulator's tarvio.dll", ["tarvio.dll", os.path.join("simulator", "tarvio.dll")]),
]


def main():
    folder = os.path.dirname(os.path.abspath(sys.argv[1]))
    for name, places in TOOLS:
        paths = [os.path.join(folder, place) for place in places
                 if os.path.isfile(os.path.join(folder, place))]
        check(paths, f"{name} found in {folder}")
        if not paths:
            continue
        header = pefile.PE(paths[0], fast_load=True).OPTIONAL_HEADER
        os_version = (header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion)
        subsystem = (header.MajorSubsystemVersion, header.MinorSubsystemVersion)
        check(os_version == (6, 0) and subsystem == (6, 0),
              f"{name}: lowest operating system and subsystem version 6.0 (are %d.%d and %d.%d)"
              % (os_version + subsystem))


if __name__ == "__main__":
    main()
    passed, failures = counts()
    print(f"{passed} passed, {failures} failed")
    sys.exit(1 if failed() else 0)
