#!/usr/bin/python3
"""Static check: no code of the DLL resets the x87 floating-point unit.

fninit (and finit, the same with a wait) sets the control word to 0x37F,
64-bit precision, where Windows gives every thread 0x27F. The MinGW runtime
runs it from its thread-attach code through _fpreset, on threads the host
owns; wine restores a thread's control word when the thread starts, so only
the code itself can show that it is gone. Every executable section is
disassembled with the MinGW objdump of the DLL's machine.

usage: check_fpu_state.py <Quorvel_TarvioEx.dll>
Prints one PASS/FAIL line per check; exits 1 if any check failed.
"""
import re
import subprocess
import sys

import pefile

from pe_report import check, run

OBJDUMP = {0x14C: "i686-w64-mingw32-objdump", 0x8664: "x86_64-w64-mingw32-objdump"}
RESETS = re.compile(r"\s(fn?init)\b")


def main():
    path = sys.argv[1]
    pe = pefile.PE(path, fast_load=True)
    objdump = OBJDUMP.get(pe.FILE_HEADER.Machine)
    check(objdump is not None, f"an objdump for machine 0x{pe.FILE_HEADER.Machine:x}")
    if objdump is None:
        return
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], capture_output=True,
                             text=True, check=False)
    check(listing.returncode == 0, f"{objdump} -d reads the DLL{listing.stderr.strip()[:200]}")
    instructions = [line for line in listing.stdout.splitlines()
                    if re.match(r"\s*[0-9a-f]+:\t", line)]
    check(len(instructions) > 1000, f"the code disassembles ({len(instructions)} instructions)")
    resets = [line.strip() for line in instructions if RESETS.search(line)]
    check(not resets, "no fninit or finit in the code (the host's x87 control word is left alone)")
    for line in resets[:5]:
        print(f"     {line}")


if __name__ == "__main__":
    run(main)
