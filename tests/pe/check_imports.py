#!/usr/bin/python3
"""Static check: the DLL still loads on the oldest Windows it supports, XP SP3.

Every function the DLL imports from a system DLL must be on the allow-list
below, and every entry of the list exists in the system DLLs of Windows XP
SP3 (KERNEL32, USER32, msvcrt). A new import fails this check until someone
has made sure that XP has it and added it here; an import only later systems
have would make the load fail on XP with a missing entry point. The host's
helper is checked by ordinal in check_exports.py. The header's lowest
operating system and subsystem versions stay at 4.0, which every Windows
loader accepts.

usage: check_imports.py <Quorvel_TarvioEx.dll>
Prints one PASS/FAIL line per check; exits 1 if any check failed.
"""
import sys

import pefile

from pe_report import check, run

HELPER = "quorvel_sourcehelper.dll"
# What the DLL imports today. Each of these is in Windows XP SP3.
ALLOWED = {
    "kernel32.dll": {
        "DeleteCriticalSection", "EnterCriticalSection", "FreeLibrary", "GetLastError",
        "GetModuleFileNameA", "GetModuleHandleA", "GetModuleHandleW", "GetPrivateProfileIntA",
        "GetProcAddress", "InitializeCriticalSection", "IsDBCSLeadByteEx", "LeaveCriticalSection",
        "LoadLibraryA", "MultiByteToWideChar", "Sleep", "TlsGetValue", "VirtualProtect",
        "VirtualQuery", "WideCharToMultiByte",
    },
    "user32.dll": {
        "DialogBoxParamA", "EndDialog", "MessageBoxA", "SendDlgItemMessageA", "SetDlgItemInt",
    },
    "msvcrt.dll": {
        "__mb_cur_max", "_amsg_exit", "_errno", "_initterm", "_iob", "_lock", "_unlock", "abort",
        "atoi", "calloc", "fputc", "free", "fwrite", "localeconv", "malloc", "memcpy", "memset",
        "realloc", "setlocale", "strchr", "strerror", "strlen", "strncmp", "strrchr", "vfprintf",
        "wcslen",
    },
}


def main():
    pe = pefile.PE(sys.argv[1])
    header = pe.OPTIONAL_HEADER
    os_version = (header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion)
    subsystem_version = (header.MajorSubsystemVersion, header.MinorSubsystemVersion)
    check(os_version == (4, 0), "the header's lowest operating system version is 4.0 (is %d.%d)"
          % os_version)
    check(subsystem_version == (4, 0), "the header's subsystem version is 4.0 (is %d.%d)"
          % subsystem_version)

    imports = {entry.dll.decode().lower(): entry.imports
               for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    check(set(ALLOWED) <= set(imports), "imports from KERNEL32, USER32 and msvcrt")
    for dll in sorted(set(imports) - {HELPER}):
        allowed = ALLOWED.get(dll, set())
        by_ordinal = [entry.ordinal for entry in imports[dll] if entry.name is None]
        names = {entry.name.decode() for entry in imports[dll] if entry.name is not None}
        unknown = sorted(names - allowed)
        check(dll in ALLOWED and not unknown and not by_ordinal,
              f"{dll}: every import is on the list of what Windows XP SP3 has"
              + (f"; not on it: {', '.join(unknown)}" if unknown else "")
              + (f"; by ordinal: {by_ordinal}" if by_ordinal else ""))


if __name__ == "__main__":
    run(main)
