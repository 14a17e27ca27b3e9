"""bitmap2db's standard streams as only it meets them: input that ends
early, a character device written piece by piece, calls cut short by a
signal, the program stopped and continued, and Windows' own pipes and NUL;
standard error stays silent throughout. What every program does when a
stream fails is in streams_test.py."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from program import CLEAR_LISTING, ROWS, arguments, traced
from suite import run_suite

ARGS = None


def run(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, data=None, extra=(), env=None, command=None):
    return subprocess.run((command or ARGS.command) + list(extra), stdin=stdin if data is None else None, input=data,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=60, env=env)


class Streams(unittest.TestCase):
    def assert_silent(self, result, status):
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, status)

    def test_empty_input_is_no_failure(self):
        result = run()
        self.assert_silent(result, 0)
        self.assertEqual(result.stdout, CLEAR_LISTING)

    def test_a_pipe_whose_writer_has_closed_ends_the_input(self):
        result = run(data=b"o" * 8 + b"\n")
        self.assert_silent(result, 0)
        self.assertEqual(result.stdout, b"\r\n.db $ff," + CLEAR_LISTING[9:])

    def test_arguments_and_environment_change_nothing(self):
        picture = b"o.o.oooo" * 5 + b"\n" + b"oo" * 20 + b"\n"
        plain = run(data=picture)
        environment = dict(os.environ, LC_ALL="de_DE.UTF-8", LANG="tr_TR.UTF-8", POSIXLY_CORRECT="1")
        for extra in ((), ("--help",), ("-", "picture.txt", "--version", "-x16")):
            with self.subTest(arguments=extra):
                result = run(data=picture, extra=extra, env=environment)
                self.assert_silent(result, 0)
                self.assertEqual(result.stdout, plain.stdout)
        self.assertTrue(plain.stdout.startswith(b"\r\n.db $af,$af,$af,$af,$af\r\n.db $ff,"))


class Posix(Streams):
    """The same, and what needs POSIX job control, signals and strace."""

    def strace(self, *options):
        return traced(self, ARGS.command, *options)

    def test_a_character_device_gets_each_piece_in_a_write_of_its_own(self):
        # As at a terminal: the empty line, then ".db " and five values a row.
        pieces = 1 + ROWS * 6
        for device, status in (("/dev/null", 0), ("/dev/full", 1)):
            with self.subTest(device=device), tempfile.TemporaryDirectory() as directory:
                log = os.path.join(directory, "log")
                with open(device, "wb") as output:
                    result = run(stdout=output, command=self.strace("-o", log, "-e", "trace=write"))
                self.assert_silent(result, status)
                with open(log) as f:
                    writes = [line for line in f if line.startswith("write(1, ")]
                self.assertEqual(len(writes), pieces, "".join(writes[:3]))
                self.assertTrue(writes[1].startswith('write(1, ".db ", 4)'), writes[1])

    def test_reads_and_writes_cut_short_by_a_signal_are_repeated(self):
        # Standard input comes slowly and standard output is a pipe that is
        # full until the program has waited a while to write the listing.
        read_end, write_end = os.pipe()
        os.set_blocking(write_end, False)
        filler = bytearray()
        for size in (65536, 1):
            try:
                while True:
                    filler += b"f" * os.write(write_end, b"f" * size)
            except BlockingIOError:
                pass
        os.set_blocking(write_end, True)
        environment = dict(os.environ, LD_PRELOAD=ARGS.interrupter, ASAN_OPTIONS="verify_asan_link_order=0")
        try:
            process = subprocess.Popen(ARGS.command, stdin=subprocess.PIPE, stdout=write_end,
                                       stderr=subprocess.PIPE, env=environment)
        finally:
            os.close(write_end)
        row = b"o" * 40 + b"\n"
        for _ in range(ROWS // 4):
            time.sleep(0.02)
            process.stdin.write(4 * row)
            process.stdin.flush()
        process.stdin.close()
        time.sleep(0.1)
        with os.fdopen(read_end, "rb") as output:
            listing = output.read()
        self.assertEqual((process.wait(timeout=60), process.stderr.read()), (0, b""))
        process.stderr.close()
        self.assertEqual(listing, filler + b"\r\n" + ROWS * b".db $ff,$ff,$ff,$ff,$ff\r\n")

    def test_being_stopped_and_continued_while_waiting_changes_nothing(self):
        process = subprocess.Popen(ARGS.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        process.stdin.write(b"o" * 20)
        process.stdin.flush()
        for _ in range(20):
            time.sleep(0.01)
            process.send_signal(signal.SIGSTOP)
            process.send_signal(signal.SIGCONT)
        out, err = process.communicate(b"o" * 20 + b"\n", timeout=60)
        self.assertEqual((process.returncode, err), (0, b""))
        self.assertEqual(out, b"\r\n.db $ff,$ff,$ff,$ff,$ff\r\n" + CLEAR_LISTING[2 + 20:])


class Windows(Streams):
    """Under wine, the same and what only Windows has: its own pipes and NUL,
    set up by its own command interpreter."""

    def windows_command(self, line):
        program = subprocess.run(["winepath", "-w", ARGS.program], capture_output=True, check=True,
                                 text=True).stdout.strip()
        emulator = ARGS.command[:-1]
        return subprocess.run(emulator + ["cmd", "/c", line.replace("PROGRAM", program)],
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def test_nul_as_standard_output_is_no_failure(self):
        self.assert_silent(self.windows_command("PROGRAM < NUL > NUL"), 0)

    def test_a_windows_pipe_whose_writer_has_closed_ends_the_input(self):
        result = self.windows_command("echo oooooooo| PROGRAM")
        self.assert_silent(result, 0)
        self.assertEqual(result.stdout, b"\r\n.db $ff," + CLEAR_LISTING[9:])


def main():
    global ARGS
    def options(parser):
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)
        parser.add_argument("--interrupter", help="library to preload that interrupts system calls with a signal")

    ARGS, rest = arguments(__doc__, options)
    return run_suite(Posix if ARGS.platform == "posix" else Windows)


if __name__ == "__main__":
    sys.exit(main())
