#!/usr/bin/python3
"""Static check of a shipped binary's symbols and header stamp.

- Stripped: no COFF symbols and no .debug_* section, so nothing of the kind
  is mapped into the host's memory.
- A .gnu_debuglink section names "<file name>.debug". When that file lies
  beside the binary, the CRC-32 in the link is the file's, the file holds the
  debug information (.debug_info, .debug_line) and it carries the binary's
  time stamp.
- The time stamp is set (the commit's time; with --time-stamp, exactly that
  number of seconds) and the PE checksum matches the file.

usage: check_symbols.py <file.dll|file.exe> [--time-stamp SECONDS]
Prints one PASS/FAIL line per check; exits 1 if any check failed.
"""
import os
import struct
import sys
import zlib

import pefile

from pe_report import check, run


def section_names(pe):
    """Section names, the long ones ("/4") looked up in the string table."""
    header = pe.FILE_HEADER
    strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode("ascii", "replace")
        if name.startswith("/") and name[1:].isdigit() and header.PointerToSymbolTable:
            start = strings + int(name[1:])
            name = pe.__data__[start:pe.__data__.find(b"\0", start)].decode("ascii", "replace")
        names.append(name)
    return names


def debug_link(pe, names):
    """(file name, CRC-32) of the .gnu_debuglink section, or None."""
    if ".gnu_debuglink" not in names:
        return None
    section = pe.sections[names.index(".gnu_debuglink")]
    data = section.get_data()[:section.Misc_VirtualSize]
    end = data.find(b"\0")
    crc_at = (end + 4) & ~3
    if end <= 0 or len(data) < crc_at + 4:
        return None
    return data[:end].decode("ascii", "replace"), struct.unpack_from("<I", data, crc_at)[0]


def check_debug_file(path, crc, stamp):
    with open(path, "rb") as debug_file:
        data = debug_file.read()
    name = os.path.basename(path)
    check(zlib.crc32(data) & 0xFFFFFFFF == crc, f"{name}: its CRC-32 is the one in the link")
    debug = pefile.PE(data=data, fast_load=True)
    names = section_names(debug)
    check({".debug_info", ".debug_line"} <= set(names), f"{name}: holds the debug information")
    check(debug.FILE_HEADER.TimeDateStamp == stamp, f"{name}: carries the binary's time stamp")


def main():
    path = sys.argv[1]
    expected_stamp = None
    if "--time-stamp" in sys.argv:
        expected_stamp = int(sys.argv[sys.argv.index("--time-stamp") + 1])
    name = os.path.basename(path)
    pe = pefile.PE(path, fast_load=True)
    names = section_names(pe)

    debug_sections = [section for section in names if section.startswith(".debug")]
    check(pe.FILE_HEADER.NumberOfSymbols == 0 and not debug_sections,
          f"{name}: stripped (symbols: {pe.FILE_HEADER.NumberOfSymbols}, debug sections: "
          f"{' '.join(debug_sections) or 'none'})")
    link = debug_link(pe, names)
    check(link is not None and link[0] == name + ".debug",
          f"{name}: a debug link names {name}.debug (is {link[0] if link else 'none'})")

    stamp = pe.FILE_HEADER.TimeDateStamp
    if expected_stamp is None:
        check(stamp != 0, f"{name}: the time stamp is set ({stamp})")
    else:
        check(stamp == expected_stamp, f"{name}: the time stamp is {expected_stamp} (is {stamp})")
    check(pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum(),
          f"{name}: the PE checksum matches the file")

    beside = os.path.join(os.path.dirname(path), name + ".debug")
    if link is not None and os.path.exists(beside):
        check_debug_file(beside, link[1], stamp)


if __name__ == "__main__":
    run(main)
