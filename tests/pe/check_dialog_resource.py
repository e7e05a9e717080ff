#!/usr/bin/python3
"""Checks the device chooser's dialog template in the plug-in DLL.

Finds RT_DIALOG 101, language 1049, and compares it byte for byte with an
extended dialog template built here from the dialog's design. Prints one
line per check, "PASS ..." or "FAIL ...", and exits non-zero on any failure.

Usage: check_dialog_resource.py <Quorvel_TarvioEx.dll>
"""
import struct
import sys

import pefile

from pe_report import check, run

RT_DIALOG = 5
DIALOG_ID = 101
LANGUAGE = 1049  # Russian, SUBLANG_DEFAULT

CLASS_BUTTON = 0x0080
CLASS_COMBOBOX = 0x0085

DIALOG = {
    "help_id": 0,
    "ex_style": 0x00000004,  # WS_EX_NOPARENTNOTIFY
    # WS_POPUP|WS_VISIBLE|WS_CAPTION|DS_NOIDLEMSG|DS_MODALFRAME|DS_SETFONT|DS_FIXEDSYS:
    # a pop-up, since a modal dialog with WS_CHILD is disabled with its owner.
    "style": 0x90C001C8,
    "x": 0, "y": 0, "cx": 220, "cy": 45,
    "caption": "Select active device",
    "point_size": 8, "weight": 400, "italic": 0, "charset": 1,
    "typeface": "MS Shell Dlg",
}

# id, class atom, caption, x, y, cx, cy, style
CONTROLS = [
    (1, CLASS_BUTTON, "\u041E\u041A", 108, 24, 50, 14, 0x50010001),
    (2, CLASS_BUTTON, "\u041E\u0442\u043C\u0435\u043D\u0430", 162, 24, 50, 14, 0x50010000),
    (1000, CLASS_COMBOBOX, "", 7, 7, 207, 119, 0x50210083),
]


def text(value):
    return value.encode("utf-16-le") + b"\0\0"


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def expected_template():
    d = DIALOG
    data = struct.pack("<HHIIIHhhhh", 1, 0xFFFF, d["help_id"], d["ex_style"], d["style"],
                       len(CONTROLS), d["x"], d["y"], d["cx"], d["cy"])
    data += b"\0\0"  # no menu
    data += b"\0\0"  # the system's dialog class
    data += text(d["caption"])
    data += struct.pack("<HHBB", d["point_size"], d["weight"], d["italic"], d["charset"])
    data += text(d["typeface"])
    for control_id, atom, caption, x, y, cx, cy, style in CONTROLS:
        data = pad4(data)
        data += struct.pack("<IIIhhhhI", 0, 0, style, x, y, cx, cy, control_id)
        data += struct.pack("<HH", 0xFFFF, atom)
        data += text(caption)
        data += struct.pack("<H", 0)  # no creation data
    return data


def find_dialog(pe):
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return None, []
    found = []
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != RT_DIALOG:
            continue
        for name_entry in type_entry.directory.entries:
            for language_entry in name_entry.directory.entries:
                found.append((name_entry.id, language_entry.id))
                if name_entry.id == DIALOG_ID and language_entry.id == LANGUAGE:
                    entry = language_entry.data.struct
                    return pe.get_data(entry.OffsetToData, entry.Size), found
    return None, found


def main():
    if len(sys.argv) != 2:
        print("usage: check_dialog_resource.py <dll>", file=sys.stderr)
        return 2
    pe = pefile.PE(sys.argv[1])
    actual, found = find_dialog(pe)
    check(actual is not None,
          "RT_DIALOG %d language %d present (dialogs found: %s)" % (DIALOG_ID, LANGUAGE, found))
    if actual is None:
        return 1
    expected = expected_template()
    check(len(actual) == len(expected),
          "template size %d bytes (expected %d)" % (len(actual), len(expected)))
    mismatch = next((i for i in range(min(len(actual), len(expected)))
                     if actual[i] != expected[i]), None)
    if mismatch is None and len(actual) != len(expected):
        mismatch = min(len(actual), len(expected))
    check(mismatch is None,
          "template bytes identical" if mismatch is None else
          "template bytes differ from offset 0x%X: got %s, expected %s" % (
              mismatch, actual[mismatch:mismatch + 16].hex(" "),
              expected[mismatch:mismatch + 16].hex(" ")))
    for caption in ("\u041E\u041A", "\u041E\u0442\u043C\u0435\u043D\u0430"):
        check(text(caption) in actual, "Cyrillic caption %s as UTF-16 code points %s" % (
            caption.encode("unicode_escape").decode(), text(caption)[:-2].hex(" ")))


if __name__ == "__main__":
    run(main)
