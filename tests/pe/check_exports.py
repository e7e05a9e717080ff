#!/usr/bin/python3
"""Static checks of the product DLL: machine, export table, imports.

usage: check_exports.py <Quorvel_TarvioEx.dll> [--machine i386|amd64]
Prints one PASS/FAIL line per check; exits 1 if any check failed.
"""
import sys

import pefile

from pe_report import check, run

EXPORTS = {
    1: "DllMain", 2: "Quorvel_Init", 3: "Quorvel_DeInit", 4: "Quorvel_Start",
    5: "Quorvel_Stop", 6: "Quorvel_Tune", 7: "Quorvel_GetDescription",
    8: "Quorvel_ParseCommandLine", 9: "Quorvel_TuneDialog", 10: "Quorvel_PIDManagement",
    11: "Quorvel_IsPIDActive", 12: "Quorvel_SetChannel", 13: "Quorvel_GetSignalString",
    14: "Quorvel_GetTunerString", 15: "Quorvel_SendDiSEqC", 16: "Quorvel_GetSyncLossCount",
    17: "Quorvel_GetRetuneCount", 18: "Quorvel_GetMiscString",
    19: "Quorvel_DisplayMultipleDevices",
}
HELPER = "quorvel_sourcehelper.dll"
HELPER_ORDINALS = {4, 10, 11, 12, 13, 14, 15, 32, 33, 34, 47, 63}
# Libraries every Windows installation has; nothing of a compiler's runtime.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "advapi32.dll", "gdi32.dll"}
MACHINES = {"i386": 0x14C, "amd64": 0x8664}

def main():
    path = sys.argv[1]
    machine = "i386"
    if "--machine" in sys.argv:
        machine = sys.argv[sys.argv.index("--machine") + 1]
    pe = pefile.PE(path)

    check(pe.FILE_HEADER.Machine == MACHINES[machine], f"machine is {machine}")
    check(pe.is_dll(), "image is a DLL")

    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    check(exports is not None, "has an export directory")
    if exports is None:
        return
    check(exports.name == b"Quorvel_TarvioEx.dll",
          f"export directory names Quorvel_TarvioEx.dll (is {exports.name!r})")
    found = {symbol.ordinal: (symbol.name or b"").decode() for symbol in exports.symbols}
    check(found == EXPORTS, "exactly the 19 exports at their ordinals")
    for ordinal, name in sorted(EXPORTS.items()):
        if found.get(ordinal) != name:
            print(f"     ordinal {ordinal}: expected {name}, found {found.get(ordinal)}")
    check(all(symbol.forwarder is None for symbol in exports.symbols), "no forwarded export")

    imports = {entry.dll.decode().lower(): entry for entry in pe.DIRECTORY_ENTRY_IMPORT}
    check("tarvio.dll" not in imports, "tarvio.dll is not imported (bound at run time)")
    check(HELPER in imports, "the host helper is imported")
    if HELPER in imports:
        entries = imports[HELPER].imports
        check(all(entry.import_by_ordinal and entry.name is None for entry in entries),
              "the host helper is imported by ordinal only")
        ordinals = {entry.ordinal for entry in entries}
        check(ordinals == HELPER_ORDINALS,
              f"helper ordinals are the twelve (imported: {sorted(ordinals)})")
    others = set(imports) - {HELPER}
    check(others <= SYSTEM_DLLS, f"only system DLLs besides the helper ({sorted(others)})")


if __name__ == "__main__":
    run(main)
