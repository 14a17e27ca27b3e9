"""bitmap2db-check as a user runs it: its operands and options, its messages
on standard output, its errors on standard error and its exit status."""

import os
import subprocess
import sys
import tempfile
import unittest

from program import arguments, traced
from suite import run_suite

ARGS = None

CLEAN_LINES = [("." * row + "o" + "." * 40)[:40] for row in range(32)]
CLEAN = "".join(line + "\n" for line in CLEAN_LINES).encode()
LINE_7_OF_39 = CLEAN.replace(CLEAN_LINES[6].encode() + b"\n", CLEAN_LINES[6][:39].encode() + b"\n")
LINE_7_MESSAGE = (b":7:40: warning: line 7 has 39 cells, not 40: every row after it is shifted 1 cell left;"
                  b" make it 40 cells\n")
TAB_MESSAGE = b":2:1: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'\n"
WITH_TAB = CLEAN.replace(b"\n.", b"\n\t", 1)


class Checker(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        for name, data in (("clean.txt", CLEAN), ("crlf.txt", CLEAN.replace(b"\n", b"\r\n")),
                           ("no-last-newline.txt", CLEAN[:-1]), ("short.txt", LINE_7_OF_39),
                           ("tab.txt", WITH_TAB)):
            with open(os.path.join(self.directory.name, name), "wb") as f:
                f.write(data)

    def run_checker(self, *operands, data=b"", stdout=subprocess.PIPE):
        result = subprocess.run(ARGS.command + list(operands), input=data, stdout=stdout, stderr=subprocess.PIPE,
                                cwd=self.directory.name, timeout=60)
        # Standard error is the C library's, in text mode on Windows; the
        # messages on standard output end in LF everywhere.
        if ARGS.platform == "windows":
            result.stderr = result.stderr.replace(b"\r\n", b"\n")
        return result

    def assert_run(self, result, status, stdout=b"", stderr=b""):
        self.assertEqual((result.returncode, result.stdout, result.stderr), (status, stdout, stderr))

    def test_clean_pictures_say_nothing(self):
        self.assert_run(self.run_checker("clean.txt", "crlf.txt", "no-last-newline.txt"), 0)

    def test_a_warning_names_the_file_line_and_column(self):
        self.assert_run(self.run_checker("short.txt"), 1, b"short.txt" + LINE_7_MESSAGE)

    def test_several_files_are_checked_in_turn(self):
        self.assert_run(self.run_checker("tab.txt", "clean.txt", "short.txt"), 1,
                        b"tab.txt" + TAB_MESSAGE + b"short.txt" + LINE_7_MESSAGE)

    def test_a_missing_file_among_good_ones(self):
        result = self.run_checker("tab.txt", "missing.txt", "short.txt")
        self.assert_run(result, 2, b"tab.txt" + TAB_MESSAGE + b"short.txt" + LINE_7_MESSAGE,
                        b"bitmap2db-check: missing.txt: No such file or directory\n")

    def test_a_directory_is_no_picture(self):
        os.mkdir(os.path.join(self.directory.name, "folder"))
        result = self.run_checker("folder", "short.txt")
        self.assertEqual((result.returncode, result.stdout), (2, b"short.txt" + LINE_7_MESSAGE))
        self.assertRegex(result.stderr, rb"^bitmap2db-check: folder: \S.*\n$")

    def test_standard_input_without_operands_and_as_dash(self):
        self.assert_run(self.run_checker(data=LINE_7_OF_39), 1, b"<stdin>" + LINE_7_MESSAGE)
        self.assert_run(self.run_checker("tab.txt", "-", data=LINE_7_OF_39), 1,
                        b"tab.txt" + TAB_MESSAGE + b"<stdin>" + LINE_7_MESSAGE)

    def test_a_file_named_like_an_option_after_double_dash(self):
        self.assert_run(self.run_checker("--", "-q"), 2, stderr=b"bitmap2db-check: -q: No such file or directory\n")

    def test_quiet_only_sets_the_status(self):
        for option in ("-q", "--quiet"):
            with self.subTest(option=option):
                self.assert_run(self.run_checker(option, "short.txt"), 1)
                self.assert_run(self.run_checker("clean.txt", option), 0)
                self.assert_run(self.run_checker(option, "missing.txt", "clean.txt"), 2,
                                stderr=b"bitmap2db-check: missing.txt: No such file or directory\n")

    def test_help_goes_to_standard_output(self):
        for option in ("-h", "--help"):
            with self.subTest(option=option):
                result = self.run_checker(option, "short.txt")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(result.stdout.startswith(b"Usage: bitmap2db-check [-q] [FILE...]\n"), result.stdout)
                self.assertNotIn(b"\r", result.stdout)
                self.assertIn(b"--version", result.stdout)

    def test_version(self):
        self.assert_run(self.run_checker("--version"), 0, b"bitmap2db-check " + ARGS.version.encode() + b"\n")

    def test_a_bad_option_gives_the_usage_on_standard_error(self):
        for option in ("-x", "--bogus", "--quiet=yes"):
            with self.subTest(option=option):
                result = self.run_checker(option, "clean.txt")
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertIn(b"Usage: bitmap2db-check [-q] [FILE...]\n", result.stderr)

    def test_a_full_device_is_a_failed_write(self):
        with open("/dev/full", "wb") as full:
            result = self.run_checker("short.txt", stdout=full)
        self.assert_run(result, 2, None, b"bitmap2db-check: standard output: No space left on device\n")

    def test_a_pipe_with_no_reader_is_a_failed_write(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = self.run_checker("short.txt", "tab.txt", stdout=write_end)
        finally:
            os.close(write_end)
        self.assert_run(result, 2, None, b"bitmap2db-check: standard output: Broken pipe\n")

    def test_a_failed_close_of_standard_output_is_a_failed_write(self):
        if ARGS.platform != "posix":
            self.skipTest("needs strace")
        log = os.path.join(self.directory.name, "log")
        for inject, status, stderr in (([], 1, b""),
                                       (["-e", "inject=close:error=EIO"], 2,
                                        b"bitmap2db-check: standard output: Input/output error\n")):
            with self.subTest(inject=inject), open(os.path.join(self.directory.name, "messages"), "wb") as output:
                command = traced(self, ARGS.command, "-o", log, "-P", output.name, "-e", "trace=close", *inject)
                result = subprocess.run(command + ["short.txt"], stdout=output, stderr=subprocess.PIPE,
                                        cwd=self.directory.name, timeout=60)
            self.assert_run(result, status, None, stderr)
            with open(output.name, "rb") as f:
                self.assertEqual(f.read(), b"short.txt" + LINE_7_MESSAGE)


def main():
    global ARGS
    def extra(parser):
        parser.add_argument("--version", required=True)
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)

    ARGS, _ = arguments(__doc__, extra)
    return run_suite(Checker)


if __name__ == "__main__":
    sys.exit(main())
