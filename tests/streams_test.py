"""Every program when a standard stream fails, one table run for each: a
write that fails at once or only at the close, and a read that fails. Only
the exit status tells with bitmap2db, which never writes to standard error;
a companion says PROGRAM: NAME: REASON there, alone, with status 2. Where
standard output works, what the program writes arrives whole."""

import collections
import os
import subprocess
import sys
import tempfile
import unittest

from program import (CLEAR_LISTING, FAILED_WRITES, SHORT_LINE_7, SHORT_LINE_7_MESSAGE, TAB_MESSAGE,
                     TAB_ON_LINE_2, arguments, as_lf, error_line, example, failing_output, traced)
from suite import run_suite

ARGS = None
PROGRAM = None
FACTS = None

# What a program is given that makes it write: its operands, the files they
# name and its standard input; what it writes then and in how many writes
# to a file; its status when that works, when a stream fails, and whether it
# says why.
Facts = collections.namedtuple("Facts", "operands files stdin output writes status failure speaks")

PROGRAMS = {
    "bitmap2db": Facts([], {}, example("smiley.txt"), example("smiley.inc"), 1, 0, 1, False),
    # Two files, so that output that fails is said once, not for each.
    "bitmap2db-check": Facts(["short.txt", "tab.txt"], {"short.txt": SHORT_LINE_7, "tab.txt": TAB_ON_LINE_2}, b"",
                             b"short.txt" + SHORT_LINE_7_MESSAGE + b"tab.txt" + TAB_MESSAGE, 2, 1, 2, True),
    "db2bitmap": Facts([], {}, example("smiley.inc"), example("smiley.txt"), 1, 0, 2, True),
    "img2bitmap": Facts([], {}, b"P4\n40 32\n" + bytes(160), 32 * (b"." * 40 + b"\n"), 1, 0, 2, True),
}

# Standard inputs that cannot be read, and what a companion says of them on
# each system; wine makes an Input/output error of both.
FAILED_READS = [
    ("closed standard input", {"posix": "Bad file descriptor", "windows": "Input/output error"}),
    ("a directory", {"posix": "Is a directory", "windows": "Input/output error"}),
]


class Streams(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = directory.name
        for name, data in FACTS.files.items():
            with open(os.path.join(self.directory, name), "wb") as f:
                f.write(data)

    def run_program(self, operands, command=None, stdin_data=None, **streams):
        streams.setdefault("stdout", subprocess.PIPE)
        if stdin_data is not None:
            streams["input"] = stdin_data
        result = subprocess.run((command or ARGS.command) + operands, stderr=subprocess.PIPE, cwd=self.directory,
                                timeout=60, **streams)
        if ARGS.platform == "windows":
            # Error lines for people end in CR LF there.
            self.assertNotRegex(result.stderr, rb"(?<!\r)\n")
        result.stderr = as_lf(result.stderr, ARGS.platform)
        return result

    def written(self, **streams):
        return self.run_program(FACTS.operands, stdin_data=FACTS.stdin, **streams)

    def assert_failed(self, result, name, reason):
        """The failure status, and the error line alone when the program
        speaks, nothing when it does not."""
        said = error_line(PROGRAM, name, reason) if FACTS.speaks else b""
        self.assertEqual((result.returncode, result.stderr), (FACTS.failure, said))

    def expected_output(self):
        # The checker's messages are text for people; the others' output is
        # data, the same bytes on every system.
        if PROGRAM == "bitmap2db-check" and ARGS.platform == "windows":
            return FACTS.output.replace(b"\n", b"\r\n")
        return FACTS.output

    def test_output_that_works(self):
        result = self.written()
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (FACTS.status, self.expected_output(), b""))
        with open(os.devnull, "wb") as null:
            result = self.written(stdout=null)
        self.assertEqual((result.returncode, result.stderr), (FACTS.status, b""))

    def test_output_that_takes_nothing(self):
        for kind, reason in FAILED_WRITES:
            with self.subTest(output=kind), failing_output(kind) as streams:
                self.assert_failed(self.written(**streams), "standard output", reason)

    def test_a_failed_close_of_standard_output(self):
        if ARGS.platform != "posix":
            self.skipTest("needs strace")
        # The output is whole before the close, which comes last, once.
        path = os.path.join(self.directory, "output")
        log = os.path.join(self.directory, "log")
        for inject in ([], ["-e", "inject=close:error=EIO"]):
            with self.subTest(inject=inject):
                command = traced(self, ARGS.command, "-o", log, "-P", path, "-e", "trace=write,close", *inject)
                with open(path, "wb") as output:
                    result = self.written(command=command, stdout=output)
                if inject:
                    self.assert_failed(result, "standard output", "Input/output error")
                else:
                    self.assertEqual((result.returncode, result.stderr), (FACTS.status, b""))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), FACTS.output)
                with open(log) as f:
                    calls = f.read().splitlines()
                self.assertEqual([call.split("(")[0] for call in calls], FACTS.writes * ["write"] + ["close"], calls)

    def test_input_that_cannot_be_read(self):
        for kind, reasons in FAILED_READS:
            with self.subTest(input=kind):
                if kind == "a directory":
                    descriptor = os.open(self.directory, os.O_RDONLY)
                    try:
                        result = self.run_program([], stdin=descriptor)
                    finally:
                        os.close(descriptor)
                else:
                    result = self.run_program([], stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0))
                self.assert_failed(result, "<stdin>", reasons[ARGS.platform])
                # bitmap2db takes a failed read for the end of the input.
                self.assertEqual(result.stdout, b"" if FACTS.speaks else CLEAR_LISTING)


def main():
    global ARGS, PROGRAM, FACTS

    def extra(parser):
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)

    ARGS, _ = arguments(__doc__, extra)
    PROGRAM = os.path.basename(ARGS.program).removesuffix(".exe")
    if PROGRAM not in PROGRAMS:
        print(f"{PROGRAM}: not in streams_test.py's PROGRAMS; say there what makes it write", file=sys.stderr)
        return 1
    FACTS = PROGRAMS[PROGRAM]
    return run_suite(Streams)


if __name__ == "__main__":
    sys.exit(main())
