"""How the python tests run and skip, written once: a suite of test cases,
and a missing tool, which skips a test except in CI (the variable CI set to
true), where every tool must be there."""

import os
import shutil
import sys
import unittest

# What CTest takes for a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77


def in_ci():
    return os.environ.get("CI") == "true"


def run_suite(*cases):
    """Runs the test cases; the exit status for CTest."""
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in cases)
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


def missing(tools):
    return [tool for tool in tools if shutil.which(tool) is None]


def skip_or_fail(case, message):
    """Skips the test case for what this machine lacks; in CI fails it."""
    if in_ci():
        case.fail(message)
    case.skipTest(message)


def require(case, *tools, package):
    """Skips the test case unless every tool is installed; in CI fails it."""
    absent = missing(tools)
    if absent:
        skip_or_fail(case, f"{' and '.join(absent)} not installed (Debian: {package})")


def skip_whole_test(*tools, package):
    """For a test that cannot start without the tools: None when they are
    there, else the exit status that says it was skipped (or, in CI, that it
    failed)."""
    absent = missing(tools)
    if not absent:
        return None
    print(f"skipped: {' and '.join(absent)} not installed (Debian: {package})", file=sys.stderr)
    return 1 if in_ci() else SKIPPED
