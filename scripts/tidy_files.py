#!/usr/bin/env python3
"""Runs clang-tidy on every file of a compile database, several at a time, and
skips a file whose clean result is on record for exactly the same inputs.

usage: tidy_files.py DATABASE_DIR JOBS CACHE_DIR

A file's inputs are the contents of the file and of every header it includes
(as its compiler lists them with -M), its compile command with the source
folder's path taken out (so that clones in other folders share the record),
the .clang-tidy configuration and clang-tidy's version. Only a run that
found nothing is recorded: a file with findings is read again every time, so
its findings are always shown. Records not used for 30 days are removed.

Prints what clang-tidy said of every file read; exits 1 when clang-tidy failed
on any file (every finding is an error), else 0. The last line tells how many files were read and
how many were taken from the record.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

CLANG_TIDY = "clang-tidy-14"
# clang's counts of what it hid, not findings.
NOISE = re.compile(r"^[0-9]+ warnings( and [0-9]+ errors?)? generated\.$|^Suppressed [0-9]+ warnings"
                   r"|^Use -header-filter|^Error while processing")
KEEP_DAYS = 30

_content_hashes = {}


def content_hash(path):
    digest = _content_hashes.get(path)
    if digest is None:
        try:
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            digest = "missing"
        _content_hashes[path] = digest
    return digest


def dependencies(entry):
    """The files the compiler reads for this entry, or None when it cannot say."""
    words = shlex.split(entry["command"])
    args, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word not in ("-c",) and not word.startswith(("-MF", "-MT", "-MQ")) and word not in ("-MD", "-MMD"):
            args.append(word)
    result = subprocess.run(args + ["-M", "-MF", "-"], cwd=entry["directory"], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    text = result.stdout.replace("\\\n", " ")
    names = text.split(":", 1)[1].split() if ":" in text else []
    return {os.path.normpath(os.path.join(entry["directory"], name)) for name in names}


def record_key(entry, root, config, version):
    files = dependencies(entry)
    if files is None:
        return None
    digest = hashlib.sha256()
    for part in (version, config, entry["command"].replace(root, "<root>"),
                 entry["file"].replace(root, "<root>")):
        digest.update(part.encode() + b"\0")
    # In the order of the names without the clone's folder, which may sort
    # before or after the system's.
    for shown, name in sorted((name.replace(root, "<root>"), name) for name in files):
        digest.update(shown.encode() + b"\0" + content_hash(name).encode() + b"\0")
    return digest.hexdigest()


def tidy(database_dir, entry):
    result = subprocess.run([CLANG_TIDY, "-p", database_dir, "--quiet", entry["file"]],
                            capture_output=True, text=True)
    lines = [line for line in (result.stdout + result.stderr).splitlines() if not NOISE.match(line)]
    return result.returncode, lines


def prune(cache_dir):
    limit = time.time() - KEEP_DAYS * 86400
    for name in os.listdir(cache_dir):
        path = os.path.join(cache_dir, name)
        try:
            if os.stat(path).st_mtime < limit:
                os.remove(path)
        except OSError:
            pass


def main():
    database_dir, jobs, cache_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    root = os.getcwd()
    entries = json.load(open(os.path.join(database_dir, "compile_commands.json")))
    config = open(os.path.join(root, ".clang-tidy")).read()
    version = subprocess.run([CLANG_TIDY, "--version"], capture_output=True, text=True).stdout
    os.makedirs(cache_dir, exist_ok=True)
    prune(cache_dir)

    def one(entry):
        key = record_key(entry, root, config, version)
        record = os.path.join(cache_dir, key) if key else None
        if record and os.path.exists(record):
            os.utime(record)
            return True, 0, []
        status, lines = tidy(database_dir, entry)
        if record and status == 0 and not lines:
            open(record, "w").close()
        return False, status, lines

    failed = reused = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for was_reused, status, lines in pool.map(one, entries):
            reused += was_reused
            failed += status != 0
            for line in lines:
                print(line)
    print(f"clang-tidy: {len(entries)} files, {reused} clean on record, {len(entries) - reused} read, "
          f"{failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
