#!/usr/bin/python3
"""Static check of the probe's application manifest.

probe.exe must carry resource 1 of type 24 (RT_MANIFEST): well-formed XML
asking for the asInvoker execution level (no UAC file virtualisation) and
naming every Windows from Vista to Windows 10 and 11 as supported.

usage: check_probe_manifest.py <probe.exe | any file beside it>
The probe is the named file, or probe.exe in the named file's folder (so the
check runs on a build folder given the plug-in DLL, as scripts/test does).
Prints one PASS/FAIL line per check; exits 1 if any check failed.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

import pefile

from pe_report import check, run

RT_MANIFEST = 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}


def manifests(pe):
    """The data of every RT_MANIFEST resource, by resource id."""
    found = {}
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources is not None else []:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                found[name.id] = pe.get_data(entry.OffsetToData, entry.Size)
    return found


def main():
    path = sys.argv[1]
    if os.path.basename(path).lower() != "probe.exe":
        path = os.path.join(os.path.dirname(path), "probe.exe")
    pe = pefile.PE(path)
    found = manifests(pe)
    check(list(found) == [CREATEPROCESS_MANIFEST_RESOURCE_ID],
          f"probe.exe has one manifest, resource 1 of type 24 (ids: {sorted(found)})")
    if CREATEPROCESS_MANIFEST_RESOURCE_ID not in found:
        return
    try:
        root = ElementTree.fromstring(found[CREATEPROCESS_MANIFEST_RESOURCE_ID])
    except ElementTree.ParseError as error:
        check(False, f"the manifest is well-formed XML ({error})")
        return
    check(root.tag == ASM_V1 + "assembly" and root.get("manifestVersion") == "1.0",
          "the manifest is an assembly manifest, version 1.0")
    levels = [element.get("level") for element in root.iter(ASM_V3 + "requestedExecutionLevel")]
    check(levels == ["asInvoker"], f"execution level asInvoker (found {levels})")
    listed = [element.get("Id", "").lower()
              for element in root.iter(COMPATIBILITY + "supportedOS")]
    missing = [name for guid, name in SUPPORTED_OS.items() if guid not in listed]
    unknown = [guid for guid in listed if guid not in SUPPORTED_OS]
    check(not missing and not unknown and len(listed) == len(SUPPORTED_OS),
          "supportedOS: Vista, 7, 8, 8.1, 10 and 11, each once"
          + (f"; missing: {', '.join(missing)}" if missing else "")
          + (f"; unknown: {', '.join(unknown)}" if unknown else ""))


if __name__ == "__main__":
    run(main)
