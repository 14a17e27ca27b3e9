"""bitmap2db-check as a user runs it: its operands and options, its messages
on standard output, its errors on standard error and its exit status."""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
import unittest

from program import (CLEAN, CLEAN_LINES, SHORT_LINE_7, SHORT_LINE_7_MESSAGE, TAB_MESSAGE, TAB_ON_LINE_2, arguments,
                     error_pattern)
from suite import require, run_suite

ARGS = None

FULL_BLOCK = "\u2588".encode()
# Mistakes of every kind that has a place, some more than once.
MANY_LINES = [line.encode() for line in CLEAN_LINES]
MANY_LINES[2] = MANY_LINES[2][:30]
MANY_LINES[4] = b"\t" + MANY_LINES[4][1:]
MANY_LINES[8] = MANY_LINES[8][:5] + FULL_BLOCK + MANY_LINES[8][8:]
MANY_LINES[10] = MANY_LINES[10] + b"oo"
MANY_LINES[11] = b".\t" + MANY_LINES[11][2:20] + b"\xff" + MANY_LINES[11][21:]
MANY = b"".join(line + b"\n" for line in MANY_LINES) + b"\n  o\n"
MANY_PLACES = [(3, 31), (5, 1), (9, 6), (11, 41), (12, 2), (12, 21), (34, 3)]


class Checker(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        for name, data in (("clean.txt", CLEAN), ("crlf.txt", CLEAN.replace(b"\n", b"\r\n")),
                           ("no-last-newline.txt", CLEAN[:-1]), ("short.txt", SHORT_LINE_7),
                           ("tab.txt", TAB_ON_LINE_2)):
            with open(os.path.join(self.directory.name, name), "wb") as f:
                f.write(data)

    def run_checker(self, *operands, data=b"", stdout=subprocess.PIPE):
        result = subprocess.run(ARGS.command + list(operands), input=data, stdout=stdout, stderr=subprocess.PIPE,
                                cwd=self.directory.name, timeout=60)
        # Text for people ends its lines in CR LF on Windows.
        for stream in ("stdout", "stderr"):
            text = getattr(result, stream)
            if text is None:
                continue
            if ARGS.platform == "windows":
                self.assertNotRegex(text, rb"(?<!\r)\n")
                setattr(result, stream, text.replace(b"\r\n", b"\n"))
            else:
                self.assertNotIn(b"\r", text)
        return result

    def assert_run(self, result, status, stdout=b"", stderr=b""):
        self.assertEqual((result.returncode, result.stdout, result.stderr), (status, stdout, stderr))

    def test_clean_pictures_say_nothing(self):
        self.assert_run(self.run_checker("clean.txt", "crlf.txt", "no-last-newline.txt"), 0)

    def test_a_warning_names_the_file_line_and_column(self):
        self.assert_run(self.run_checker("short.txt"), 1, b"short.txt" + SHORT_LINE_7_MESSAGE)

    def test_several_files_are_checked_in_turn(self):
        self.assert_run(self.run_checker("tab.txt", "clean.txt", "short.txt"), 1,
                        b"tab.txt" + TAB_MESSAGE + b"short.txt" + SHORT_LINE_7_MESSAGE)

    def test_a_missing_file_among_good_ones(self):
        result = self.run_checker("tab.txt", "missing.txt", "short.txt")
        self.assert_run(result, 2, b"tab.txt" + TAB_MESSAGE + b"short.txt" + SHORT_LINE_7_MESSAGE,
                        b"bitmap2db-check: missing.txt: No such file or directory\n")

    def test_a_directory_is_no_picture(self):
        os.mkdir(os.path.join(self.directory.name, "folder"))
        result = self.run_checker("folder", "short.txt")
        self.assertEqual((result.returncode, result.stdout), (2, b"short.txt" + SHORT_LINE_7_MESSAGE))
        self.assertRegex(result.stderr, error_pattern("bitmap2db-check", "folder"))

    def test_standard_input_without_operands_and_as_dash(self):
        self.assert_run(self.run_checker(data=SHORT_LINE_7), 1, b"<stdin>" + SHORT_LINE_7_MESSAGE)
        self.assert_run(self.run_checker("tab.txt", "-", data=SHORT_LINE_7), 1,
                        b"tab.txt" + TAB_MESSAGE + b"<stdin>" + SHORT_LINE_7_MESSAGE)

    def test_a_file_named_like_an_option_after_double_dash(self):
        self.assert_run(self.run_checker("--", "-q"), 2, stderr=b"bitmap2db-check: -q: No such file or directory\n")

    def test_quiet_only_sets_the_status(self):
        for option in ("-q", "--quiet"):
            with self.subTest(option=option):
                self.assert_run(self.run_checker(option, "short.txt"), 1)
                self.assert_run(self.run_checker("clean.txt", option), 0)
                self.assert_run(self.run_checker(option, "missing.txt", "clean.txt"), 2,
                                stderr=b"bitmap2db-check: missing.txt: No such file or directory\n")

    def test_every_place_in_one_run(self):
        with open(os.path.join(self.directory.name, "many.txt"), "wb") as f:
            f.write(MANY)
        for operands, name in ((["many.txt"], b"many.txt"), ([], b"<stdin>")):
            with self.subTest(name=name):
                result = self.run_checker(*operands, data=MANY)
                self.assertEqual(result.returncode, 1)
                places = re.findall(rb"^" + re.escape(name) + rb":(\d+):(\d+): warning: ", result.stdout, re.M)
                self.assertEqual([(int(line), int(column)) for line, column in places], MANY_PLACES, result.stdout)
                self.assertEqual(result.stdout.count(b"\n"), len(MANY_PLACES))
                self.assertIn(b"'" + FULL_BLOCK + b"' (U+2588)", result.stdout)

    def test_vim_reads_the_messages_as_a_quickfix_list(self):
        require(self, "vim", package="vim-nox")
        with open(os.path.join(self.directory.name, "many.txt"), "wb") as f:
            f.write(MANY)
        entries = 'map(getqflist(), {_, e -> bufname(e.bufnr) . "|" . e.lnum . "|" . e.col . "|" . e.valid})'
        for operands, name in ((["many.txt"], "many.txt"), ([], "<stdin>")):
            with self.subTest(name=name):
                messages = os.path.join(self.directory.name, "messages")
                with open(messages, "wb") as f:
                    f.write(self.run_checker(*operands, data=MANY).stdout)
                listed = os.path.join(self.directory.name, "listed")
                # As "vim -q" does, and as a script does after :make.
                for start in (["-q", messages], ["-c", "cgetfile " + messages]):
                    subprocess.run(["vim", "-u", "NONE", "-i", "NONE", "-N", "-es", *start,
                                    "-c", f"call writefile({entries}, '{listed}')", "-c", "qa!"],
                                   stdin=subprocess.DEVNULL, cwd=self.directory.name, timeout=60, check=True)
                    with open(listed) as f:
                        self.assertEqual(f.read().splitlines(),
                                         [f"{name}|{line}|{column}|1" for line, column in MANY_PLACES])


class Console(unittest.TestCase):
    """At a terminal, and under wine at a Windows console in one, a character
    that a message quotes shows as itself."""

    def test_a_full_block_shows_as_itself(self):
        require(self, "tmux", package="tmux")
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        with open(os.path.join(directory.name, "block.txt"), "wb") as f:
            f.write(CLEAN.replace(b"...o", FULL_BLOCK + b"o", 1))
        tmux = ["tmux", "-u", "-f", "/dev/null", "-L", f"bitmap2db-check-{os.getpid()}"]
        ended = "the check has ended with status"
        command = f"{shlex.join(ARGS.command + ['block.txt'])}; echo {ended} $?; sleep 60"
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        subprocess.run(tmux + ["new-session", "-d", "-x", "250", "-y", "20", "-c", directory.name, command],
                       env=environment, check=True, timeout=60)
        self.addCleanup(subprocess.run, tmux + ["kill-server"], stderr=subprocess.DEVNULL, timeout=60)
        screen = ""
        deadline = time.monotonic() + 60
        while ended not in screen and time.monotonic() < deadline:
            time.sleep(0.2)
            screen = subprocess.run(tmux + ["capture-pane", "-p"], stdout=subprocess.PIPE, env=environment,
                                    check=True, timeout=60).stdout.decode("utf-8", "replace")
        self.assertIn(f"{ended} 1", screen)
        self.assertIn("block.txt:4:1: warning: '\u2588' (U+2588) takes 3 cells, not 1", screen)


def main():
    global ARGS
    def extra(parser):
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)

    ARGS, _ = arguments(__doc__, extra)
    return run_suite(Checker, Console)


if __name__ == "__main__":
    sys.exit(main())
