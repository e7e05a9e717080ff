"""PASS/FAIL lines of the static DLL checks, counted for the exit status."""

_results = []


def check(ok, what):
    _results.append(bool(ok))
    print(("PASS " if ok else "FAIL ") + what)


def failed():
    return not all(_results)


def counts():
    return _results.count(True), _results.count(False)
