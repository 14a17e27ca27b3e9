"""The wine fixture's start, with stand-ins for wine and its server: the
tests' prefix made when it is missing, a server left behind ended first,
wine kept off the test's streams, and a start that fails tried again and
said, but never taken for one that worked."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

from suite import run_suite

SCRIPT = None

# Each stand-in notes how it was called; wine fails as often as the file
# "failures" says, then starts, and says where its streams go.
WINESERVER = """#!/bin/sh
echo "wineserver $*" >> "$CALLS"
"""
WINE = """#!/bin/sh
echo "wine $*" >> "$CALLS"
echo "wine's own words"
echo "stdin $(readlink /proc/self/fd/0)" >> "$CALLS"
left=$(cat "$FAILURES")
if [ "$left" -gt 0 ]; then
    echo $((left - 1)) > "$FAILURES"
    echo "wine: could not start, try $left" >&2
    exit 1
fi
"""


class StartWine(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = directory.name
        for name, text in (("wineserver", WINESERVER), ("wine", WINE)):
            path = self.path(name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)

    def path(self, name):
        return os.path.join(self.directory, name)

    def start(self, failures):
        with open(self.path("failures"), "w") as f:
            f.write(f"{failures}\n")
        environment = dict(os.environ, WINEPREFIX=self.path("prefix"), CALLS=self.path("calls"),
                           FAILURES=self.path("failures"))
        result = subprocess.run(["sh", SCRIPT, self.path("wineserver"), self.path("wine"), self.path("log")],
                                stdin=subprocess.PIPE, capture_output=True, text=True, env=environment, timeout=60)
        with open(self.path("calls")) as f:
            calls = f.read().splitlines()
        return result, calls

    def attempt(self):
        return ["wineserver -k", "wineserver -w", "wineserver -p", "wine cmd /c exit", "stdin /dev/null"]

    def test_a_start_that_works_says_nothing(self):
        result, calls = self.start(failures=0)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertEqual(calls, self.attempt())
        self.assertTrue(os.path.isdir(self.path("prefix")))
        with open(self.path("log")) as f:
            self.assertEqual(f.read(), "wine's own words\n")

    def test_a_start_that_fails_is_tried_again_and_says_so(self):
        result, calls = self.start(failures=2)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(calls, 3 * self.attempt())
        self.assertEqual(result.stdout.splitlines(), [
            "wine did not start, attempt 1 of 3:", "wine's own words", "wine: could not start, try 2",
            "wine did not start, attempt 2 of 3:", "wine's own words", "wine: could not start, try 1",
            "wine started at attempt 3 of 3",
        ])

    def test_a_start_that_never_works_fails(self):
        result, calls = self.start(failures=3)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(calls, 3 * self.attempt())
        self.assertIn("wine did not start, attempt 3 of 3:", result.stdout)
        self.assertNotIn("wine started", result.stdout)


def main():
    global SCRIPT
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--script", required=True)
    SCRIPT = parser.parse_args().script
    return run_suite(StartWine)


if __name__ == "__main__":
    sys.exit(main())
