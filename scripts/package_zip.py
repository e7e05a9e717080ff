#!/usr/bin/python3
"""Writes the release archive so that the same inputs give the same bytes.

Entries go in the order given, each with the time SOURCE_DATE_EPOCH (UTC),
regular-file permissions 0644, deflate level 9 and no extra fields. Text
entries get Windows line endings and their "@VERSION@" replaced. A last
entry, SHA256SUMS (or the name given with --sums), holds the SHA-256 of
every other entry as stored.

usage: package_zip.py [--sums NAME] OUTPUT.zip VERSION text:NAME=PATH|binary:NAME=PATH ...
Environment: SOURCE_DATE_EPOCH (seconds since 1970, required).
"""
import hashlib
import os
import sys
import time
import zipfile

# The earliest time a zip entry can carry: 1980-01-01 00:00:00.
ZIP_EPOCH = 315532800


def read_entry(argument, version):
    kind, _, rest = argument.partition(":")
    name, _, path = rest.partition("=")
    if kind not in ("text", "binary") or not name or not path:
        raise SystemExit("package_zip.py: bad entry %r (text:NAME=PATH or binary:NAME=PATH)" % argument)
    with open(path, "rb") as source:
        data = source.read()
    if kind == "text":
        data = data.replace(b"@VERSION@", version.encode("ascii"))
        data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    return name, data


def main():
    arguments = sys.argv[1:]
    sums_name = "SHA256SUMS"
    if arguments[:1] == ["--sums"] and len(arguments) > 1:
        sums_name = arguments[1]
        arguments = arguments[2:]
    if len(arguments) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    output, version = arguments[0], arguments[1]
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        print("package_zip.py: SOURCE_DATE_EPOCH must be set to a number of seconds", file=sys.stderr)
        return 2
    entries = [read_entry(argument, version) for argument in arguments[2:]]
    sums = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in entries)
    entries.append((sums_name, sums.encode("ascii")))

    date_time = time.gmtime(max(int(epoch), ZIP_EPOCH))[:6]
    partial = output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # permissions below are Unix ones
            info.external_attr = 0o100644 << 16
            archive.writestr(info, data, compresslevel=9)
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
