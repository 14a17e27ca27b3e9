"""What the companions have in common, run for one of them: one command
line, whose -h, --help, --version and, on Windows, /? each program answers
alike, and whose usage errors are status 2, PROGRAM: REASON and a line that points to
--help on standard error; trouble is status 2 and one line on standard error,
PROGRAM: NAME: REASON, with the system's reason; and where both standard
streams go to one place, what each says arrives in the order it was said."""

import collections
import os
import subprocess
import sys
import tempfile
import unittest

from program import (FAILED_WRITES, SHORT_LINE_7, TAB_ON_LINE_2, arguments, as_lf, error_line,
                     error_pattern, example, failing_output, traced, usage_error)
from suite import run_suite

ARGS = None
# The program's name, as its error lines begin, and what it is given.
PROGRAM = None
COMPANION = None

# The first line of a companion's usage, what it reads, whether it says
# something as it reads, and its usage errors of its own options: the
# arguments and the reason.
Companion = collections.namedtuple("Companion", "usage data says_as_it_reads usage_errors")

COMPANIONS = {
    # Warns of each line as it reads it.
    "bitmap2db-check": Companion(usage="Usage: bitmap2db-check [-q] [--size=WxH] [--fix | --diff] [--tab-size=N]",
                                 data=TAB_ON_LINE_2, says_as_it_reads=True, usage_errors=[
        (["--quiet=yes"], "option '--quiet' takes no argument"),
        (["--qu=yes"], "option '--quiet' takes no argument"),
        (["-qx"], "unknown option '-x'"),
        (["--fix=yes"], "option '--fix' takes no argument"),
        (["--tab-size"], "option '--tab-size' needs an argument"),
        (["--size"], "option '--size' needs an argument"),
        (["-o", "p.inc"] + [f"--remove=p{n}.svg" for n in range(5)], "--remove given more than 4 times"),
    ]),
    # Draws a listing only once it has read all of it.
    "db2bitmap": Companion(usage="Usage: db2bitmap [-f text|pbm|png|svg] [--size=WxH] [--layout=NAME]",
                           data=example("smiley.inc"), says_as_it_reads=False, usage_errors=[
        (["-f"], "option '-f' needs an argument"),
        (["--format"], "option '--format' needs an argument"),
        (["--form"], "option '--format' needs an argument"),
        (["-l"], "option '-l' needs an argument"),
        (["--label"], "option '--label' needs an argument"),
        (["-o"], "option '-o' needs an argument"),
        (["-fsvg", "--output"], "option '--output' needs an argument"),
        (["-x", "-f"], "unknown option '-x'"),
        (["--binary=yes"], "option '--binary' takes no argument"),
    ]),
    # Reads an image whole: this one, a PBM, before any picture.
    "img2bitmap": Companion(usage="Usage: img2bitmap [--size=WxH] [-t PERCENT] [-i] [-s K]",
                            data=b"P4\n40 32\n" + bytes(160), says_as_it_reads=False, usage_errors=[
        (["-t"], "option '-t' needs an argument"),
        (["--threshold"], "option '--threshold' needs an argument"),
        (["--at"], "option '--at' needs an argument"),
        (["--invert=yes"], "option '--invert' takes no argument"),
        (["-o"], "option '-o' needs an argument"),
    ]),
}

# Usage errors of the options every companion has, or has not.
USAGE_ERRORS = [
    (["-x"], "unknown option '-x'"),
    (["--bogus"], "unknown option '--bogus'"),
    (["--bogus=yes"], "unknown option '--bogus'"),
    (["--help=yes"], "option '--help' takes no argument"),
    (["--version=1"], "option '--version' takes no argument"),
    # An option after an operand is an option still.
    (["input", "-x"], "unknown option '-x'"),
    # Help is not looked for beyond a usage error.
    (["-x", "--help"], "unknown option '-x'"),
]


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
                    stderr=subprocess.PIPE, preexec_fn=None):
        result = subprocess.run((command or ARGS.command) + list(operands), stdin=stdin, stdout=stdout,
                                stderr=stderr, cwd=self.directory, timeout=60, preexec_fn=preexec_fn)
        if ARGS.platform == "windows":
            self.assertNotRegex(result.stderr or b"", rb"(?<!\r)\n")
        result.raw_stdout = result.stdout
        # Lines for people end in CR LF on Windows; their order and words are
        # what these tests look at.
        result.stdout, result.stderr = as_lf(result.stdout, ARGS.platform), as_lf(result.stderr, ARGS.platform)
        return result

    def assert_trouble(self, result, stdout, *reason):
        """Status 2, stdout as given (None: not looked at), and the line
        PROGRAM: ...REASON on standard error, alone."""
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, stdout if stdout is not None else result.stdout, error_line(PROGRAM, *reason)))


class Options(Case):
    def run_program(self, *operands, **streams):
        result = super().run_program(*operands, **streams)
        if ARGS.platform == "windows":
            # Help and version are text for people too.
            self.assertNotRegex(result.raw_stdout or b"", rb"(?<!\r)\n")
        return result

    def help_text(self):
        result = self.run_program("--help")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return result.stdout

    def test_help_is_the_usage_on_standard_output(self):
        usage = self.help_text()
        self.assertTrue(usage.startswith(f"{COMPANION.usage}\n".encode()), usage)
        self.assertRegex(usage, rb"\n  -h, --help  +\S")
        self.assertRegex(usage, rb"\n      --version  +\S")
        ways = [["-h"], ["-h", "input"], ["input", "--help"], ["--he"]]
        if ARGS.platform == "windows":
            ways += [["/?"], ["input", "/?"], ["/?", "-x"]]
        for arguments in ways:
            with self.subTest(arguments=arguments):
                result = self.run_program(*arguments)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, usage, b""))

    def test_slash_question_mark_is_an_operand_where_it_asks_for_no_help(self):
        # On other systems a name like any other; on Windows after "--".
        for arguments in ([["/?"]] if ARGS.platform == "posix" else []) + [["--", "/?"]]:
            with self.subTest(arguments=arguments):
                result = self.run_program(*arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                if ARGS.platform == "posix":
                    self.assertEqual(result.stderr, error_line(PROGRAM, "/?", "No such file or directory"))
                else:
                    self.assertRegex(result.stderr, error_pattern(PROGRAM, "/?"))

    def test_version(self):
        for arguments in (["--version"], ["--vers", "input"], ["input", "--version"]):
            with self.subTest(arguments=arguments):
                result = self.run_program(*arguments)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, f"{PROGRAM} {ARGS.version}\n".encode(), b""))

    def test_a_usage_error_gives_the_reason_then_where_the_usage_is(self):
        for arguments, reason in USAGE_ERRORS + COMPANION.usage_errors:
            with self.subTest(arguments=arguments):
                result = self.run_program(*arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr, usage_error(PROGRAM, reason))

    def test_help_and_version_that_cannot_be_written(self):
        for option in ("-h", "--help", "--version") + (("/?",) if ARGS.platform == "windows" else ()):
            for output, reason in FAILED_WRITES:
                with self.subTest(option=option, output=output), failing_output(output) as streams:
                    self.assert_trouble(self.run_program(option, **streams), None, "standard output", reason)


class Shared(Case):
    def test_an_empty_operand_names_no_file(self):
        # As any file that is not there, in the usual form, the name empty.
        self.assert_trouble(self.run_program(""), b"", "", "No such file or directory")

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


# Command lines as typed at cmd.exe and the operands each gives the program
# on Windows: a pattern's matches sorted as Windows sorts names, whatever
# their case, each in the folder as written, one operand even with a space
# in it.
WILDCARDS = [
    (r"pictures\*.in", [r"pictures\a.in", r"pictures\B.in", r"pictures\c d.in", r"pictures\D.in", r"pictures\e.in"]),
    (r"pictures/?.in", [r"pictures/a.in", r"pictures/B.in", r"pictures/D.in", r"pictures/e.in"]),
    (r"input pictures\c*", ["input", r"pictures\c d.in"]),
    (r"pictures\*", [r"pictures\a.in", r"pictures\B.in", r"pictures\c d.in", r"pictures\D.in", r"pictures\e.in"]),
]
# A pattern that matches nothing, and one with a quote in it, stay as they
# stand: the file the program is named then is not there.
UNEXPANDED = [
    (r"pictures\*.none", r"pictures\*.none"),
    (r'"pictures\*.in"', r"pictures\*.in"),
    (r'"pictures"\?.in', r"pictures\?.in"),
]
# Quotes and backslashes as Windows' C runtime reads them, in a name that
# is not there; the program shows it as it took it.
QUOTED_NAMES = [
    (r'a\"b', 'a"b'),
    (r'a\\"b c"', r"a\b c"),
    (r'a\\\"b', r'a\"b'),
    (r'a\b\\c', r"a\b\\c"),
    (r'"a b"c', "a bc"),
    (r'"a""b c"', 'a"b c'),
]


class WindowsCommandLine(Case):
    """On Windows the program splits its command line itself and expands
    the wildcards of its operands, where elsewhere the shell does: run from
    a batch file, whose command line reaches it as written."""

    def setUp(self):
        if ARGS.platform != "windows":
            self.skipTest("the shell expands wildcards")
        super().setUp()
        os.mkdir(os.path.join(self.directory, "pictures"))
        # Written out of order, so that the order the folder gives them in
        # is not taken for sorted.
        for name in ("e.in", "c d.in", "a.in", "D.in", "B.in"):
            self.file(os.path.join("pictures", name), COMPANION.data)

    def run_line(self, line):
        program = subprocess.run(["winepath", "-w", ARGS.program], capture_output=True, check=True,
                                 text=True).stdout.strip()
        self.file("run.bat", f'@"{program}" {line}\r\n'.encode())
        return self.run_program(command=ARGS.command[:-1] + ["cmd", "/c", "run.bat"])

    def test_a_pattern_gives_the_names_it_matches(self):
        for line, operands in WILDCARDS:
            with self.subTest(line=line):
                # Quoted, each name is taken as it is.
                expected = self.run_line(" ".join(f'"{operand}"' for operand in operands))
                self.assertNotIn(b"No such file", expected.stderr)
                result = self.run_line(line)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (expected.returncode, expected.stdout, expected.stderr))

    def test_a_pattern_is_taken_as_it_stands_when_it_matches_nothing_or_is_quoted(self):
        for line, operand in UNEXPANDED:
            with self.subTest(line=line):
                self.assert_trouble(self.run_line(line), b"", operand, "No such file or directory")

    def test_quotes_and_backslashes(self):
        for line, name in QUOTED_NAMES:
            with self.subTest(line=line):
                self.assert_trouble(self.run_line(line), b"", name, "No such file or directory")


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
                        said = as_lf(both.read(), ARGS.platform)
                else:
                    result = self.run_program(*operands, stderr=subprocess.STDOUT)
                    status, said = result.returncode, result.stdout
                self.assertEqual((status, said), (2, b"".join(pieces)))


def main():
    global ARGS, PROGRAM, COMPANION

    def extra(parser):
        parser.add_argument("--version", required=True, help="the version the program must report")
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)

    ARGS, _ = arguments(__doc__, extra)
    PROGRAM = os.path.basename(ARGS.program).removesuffix(".exe")
    if PROGRAM not in COMPANIONS:
        print(f"{PROGRAM}: not in companion_test.py's COMPANIONS; say there what it reads", file=sys.stderr)
        return 1
    COMPANION = COMPANIONS[PROGRAM]
    return run_suite(Options, Shared, WindowsCommandLine, *([Checker] if PROGRAM == "bitmap2db-check" else []))


if __name__ == "__main__":
    sys.exit(main())
