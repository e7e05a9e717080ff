"""PASS/FAIL lines of the static DLL checks, counted for the exit status."""

import sys

_results = []


def check(ok, what):
    _results.append(bool(ok))
    print(("PASS " if ok else "FAIL ") + what)


def failed():
    return not all(_results)


def counts():
    return _results.count(True), _results.count(False)


def run(main):
    """Runs a check's main and ends the script: a status main returns (a
    usage error) as it is, else the counts and 1 if any check failed."""
    status = main()
    if status:
        sys.exit(status)
    passed, failures = counts()
    print(f"{passed} passed, {failures} failed")
    sys.exit(1 if failed() else 0)
