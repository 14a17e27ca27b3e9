"""What the companions have in common, run for one of them:
trouble is status 2 and one line on standard error, PROGRAM: NAME: REASON,
with the system's reason; and where both standard streams go to one place,
what each says arrives in the order it was said."""

import collections
import os
import subprocess
import sys
import tempfile
import unittest

from program import arguments, example, traced
from suite import run_suite

ARGS = None
# The program's name, as its error lines begin, and what it is given.
PROGRAM = None
COMPANION = None

CLEAN_LINES = [("." * row + "o" + "." * 40)[:40] for row in range(32)]
CLEAN = "".join(line + "\n" for line in CLEAN_LINES).encode()
# Pictures the checker warns of, on line 2 and on line 7.
TAB_ON_LINE_2 = CLEAN.replace(b"\n.", b"\n\t", 1)
SHORT_LINE_7 = CLEAN.replace(CLEAN_LINES[6].encode() + b"\n", CLEAN_LINES[6][:39].encode() + b"\n")

Companion = collections.namedtuple("Companion", "data says_as_it_reads")


COMPANIONS = {
    # Warns of each line as it reads it.
    "bitmap2db-check": Companion(TAB_ON_LINE_2, True),
    # Draws a listing only once it has read all of it.
    "db2bitmap": Companion(example("smiley.inc"), False),
    # Reads an image whole: this one, a PBM, before any picture.
    "img2bitmap": Companion(b"P4\n40 32\n" + bytes(160), False),
}


class Case(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = directory.name
        self.input = self.file("input", COMPANION.data)

    def file(self, name, data):
        path = os.path.join(self.directory, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_program(self, *operands, command=None, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE):
        result = subprocess.run((command or ARGS.command) + list(operands), stdin=stdin, stdout=stdout,
                                stderr=stderr, cwd=self.directory, timeout=60)
        result.stdout, result.stderr = as_lf(result.stdout), as_lf(result.stderr)
        return result

    def assert_trouble(self, result, stdout, *reason):
        """Status 2, stdout as given (None: not looked at), and the line
        PROGRAM: ...REASON on standard error, alone."""
        line = ": ".join((PROGRAM,) + reason) + "\n"
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, stdout if stdout is not None else result.stdout, line.encode()))


def as_lf(text):
    # Lines for people may end in CR LF on Windows; their order and words
    # are what these tests look at.
    return text.replace(b"\r\n", b"\n") if text is not None and ARGS.platform == "windows" else text


class Shared(Case):
    def test_an_empty_operand_names_no_file(self):
        # As any file that is not there, in the usual form, the name empty.
        self.assert_trouble(self.run_program(""), b"", "", "No such file or directory")

    def test_help_and_version_that_cannot_be_written(self):
        outputs = [("a pipe with no reader", "Broken pipe")]
        if os.path.exists("/dev/full"):
            outputs.append(("/dev/full", "No space left on device"))
        for option in ("-h", "--help", "--version"):
            for output, reason in outputs:
                with self.subTest(option=option, output=output):
                    if output == "/dev/full":
                        with open(output, "wb") as full:
                            result = self.run_program(option, stdout=full)
                    else:
                        read_end, write_end = os.pipe()
                        os.close(read_end)
                        try:
                            result = self.run_program(option, stdout=write_end)
                        finally:
                            os.close(write_end)
                    self.assert_trouble(result, None, "standard output", reason)

    def test_a_read_that_fails_after_some_bytes(self):
        if ARGS.platform != "posix":
            self.skipTest("needs strace")
        log = os.path.join(self.directory, "log")
        for operand, name in (("input", "input"), ("-", "<stdin>")):
            with open(self.input, "rb") as stdin:
                whole = self.run_program(operand, stdin=stdin)
            self.assertEqual(whole.stderr, b"")
            said = whole.stdout if COMPANION.says_as_it_reads else b""
            if COMPANION.says_as_it_reads:
                self.assertNotEqual(said, b"", "the input must make the program say something")
            for error, reason in (("EIO", "Input/output error"), ("ESTALE", "Stale file handle")):
                # The first read fails, or the second, after the first has
                # brought the whole input.
                for failing_read, stdout in ((1, b""), (2, said)):
                    with self.subTest(operand=operand, error=error, failing_read=failing_read):
                        command = traced(self, ARGS.command, "-o", log, "-P", self.input, "-e", "trace=read",
                                         "-e", f"inject=read:error={error}:when={failing_read}")
                        with open(self.input if operand == "-" else os.devnull, "rb") as stdin:
                            result = self.run_program(operand, command=command, stdin=stdin)
                        self.assert_trouble(result, stdout, name, reason)
                        with open(log) as f:
                            reads = f.read().splitlines()
                        self.assertEqual(len(reads), failing_read, reads)
                        if failing_read == 2:
                            self.assertTrue(reads[0].endswith(f" = {len(COMPANION.data)}"), reads)


class Checker(Case):
    """What only the checker does: it says something of one file and then
    has trouble with the next."""

    def test_messages_and_errors_keep_their_order_in_one_place(self):
        self.file("tab.txt", TAB_ON_LINE_2)
        self.file("short.txt", SHORT_LINE_7)
        pieces = [self.run_program("tab.txt").stdout, self.run_program("missing.txt").stderr,
                  self.run_program("short.txt").stdout]
        self.assertNotIn(b"", pieces)
        operands = ["tab.txt", "missing.txt", "short.txt"]
        for place in ("a file", "a pipe"):
            with self.subTest(place=place):
                if place == "a file":
                    with open(os.path.join(self.directory, "both"), "w+b") as both:
                        status = self.run_program(*operands, stdout=both, stderr=both).returncode
                        both.seek(0)
                        said = as_lf(both.read())
                else:
                    result = self.run_program(*operands, stderr=subprocess.STDOUT)
                    status, said = result.returncode, result.stdout
                self.assertEqual((status, said), (2, b"".join(pieces)))


def main():
    global ARGS, PROGRAM, COMPANION

    def extra(parser):
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)

    ARGS, _ = arguments(__doc__, extra)
    PROGRAM = os.path.basename(ARGS.program).removesuffix(".exe")
    COMPANION = COMPANIONS[PROGRAM]
    return run_suite(Shared, *([Checker] if PROGRAM == "bitmap2db-check" else []))


if __name__ == "__main__":
    sys.exit(main())
