#!/usr/bin/python3
"""Checks the plug-in DLL's version resource against the project version.

The project version is read from project(... VERSION x.y.z ...) in the
CMakeLists.txt two folders up. Prints one line per check, "PASS ..." or
"FAIL ...", and exits non-zero on any failure.

Usage: check_version_resource.py <Quorvel_TarvioEx.dll>
"""
import os
import re
import sys

import pefile

from pe_report import check, run

RT_VERSION = 16
VFT_DLL = 2
VOS_NT_WINDOWS32 = 0x40004


def project_version():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(path) as cmake:
        match = re.search(r"^project\([^)]*\bVERSION\s+(\d+)\.(\d+)\.(\d+)", cmake.read(), re.M)
    return tuple(int(part) for part in match.groups()) if match else None


def strings_of(pe):
    """The StringFileInfo tables: {language-and-code-page: {name: value}}."""
    tables = {}
    for file_info in getattr(pe, "FileInfo", []):
        for entry in file_info:
            for table in getattr(entry, "StringTable", []):
                tables[table.LangID.decode().upper()] = {
                    key.decode(): value.decode() for key, value in table.entries.items()}
    return tables


def translations_of(pe):
    found = []
    for file_info in getattr(pe, "FileInfo", []):
        for entry in file_info:
            for var in getattr(entry, "Var", []):
                value = var.entry.get(b"Translation") or var.entry.get("Translation")
                if value:
                    language, code_page = (int(part, 16) for part in value.split())
                    found.append("%04X%04X" % (language, code_page))
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: check_version_resource.py <dll>", file=sys.stderr)
        return 2
    version = project_version()
    check(version is not None, "project version found in CMakeLists.txt: %s" % (version,))
    if version is None:
        return 1
    dotted = "%d.%d.%d" % version

    pe = pefile.PE(sys.argv[1], fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    version_entries = [entry for entry in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries
                       if entry.id == RT_VERSION] if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    count = sum(len(name.directory.entries) for entry in version_entries
                for name in entry.directory.entries)
    check(count == 1, "exactly one RT_VERSION resource (found %d)" % count)
    fixed_list = getattr(pe, "VS_FIXEDFILEINFO", None)
    check(bool(fixed_list), "VS_FIXEDFILEINFO present")
    if not fixed_list:
        return 1
    fixed = fixed_list[0]
    expected_ms = (version[0] << 16) | version[1]
    expected_ls = version[2] << 16
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (expected_ms, expected_ls),
          "fixed file version %d.%d.%d.%d is %s.0" % (
              fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
              fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF, dotted))
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (expected_ms, expected_ls),
          "fixed product version is %s.0" % dotted)
    check(fixed.FileType == VFT_DLL and fixed.FileOS == VOS_NT_WINDOWS32 and fixed.FileFlags == 0,
          "a release DLL for 32-bit Windows (type %d, OS 0x%X, flags 0x%X)" % (
              fixed.FileType, fixed.FileOS, fixed.FileFlags))

    tables = strings_of(pe)
    translations = translations_of(pe)
    check(len(tables) == 1 and list(tables) == translations,
          "one string table, named in Translation (tables %s, Translation %s)" % (
              sorted(tables), translations))
    strings = next(iter(tables.values()), {})
    expected = {
        "FileVersion": dotted + ".0",
        "ProductVersion": dotted,
        "InternalName": "Quorvel_TarvioEx",
        "OriginalFilename": "Quorvel_TarvioEx.dll",
        "ProductName": "Quorvel_TarvioEx",
    }
    for key, value in expected.items():
        check(strings.get(key) == value, "%s is %r (found %r)" % (key, value, strings.get(key)))
    check(bool(strings.get("FileDescription", "").strip()),
          "FileDescription present: %r" % strings.get("FileDescription"))


if __name__ == "__main__":
    run(main)
