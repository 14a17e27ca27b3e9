"""bitmap2db at a terminal: a pseudo-terminal in line mode, with echo, output
processing and the signal keys turned off, so what the master side reads is
exactly what the program wrote."""

import os
import re
import select
import subprocess
import sys
import termios
import time
import tty
import unittest

from program import CLEAR_LINE, ROWS, arguments
from suite import run_suite

ARGS = None
TIMEOUT = 10
FULL_ROW = b"o" * 40 + b"\n"


def raw_line_mode(descriptor):
    attributes = termios.tcgetattr(descriptor)
    attributes[1] &= ~termios.OPOST
    attributes[3] &= ~(termios.ECHO | termios.ECHONL | termios.ISIG | termios.IEXTEN)
    attributes[3] |= termios.ICANON
    termios.tcsetattr(descriptor, termios.TCSANOW, attributes)


class Session(unittest.TestCase):
    """The program with a pseudo-terminal for standard input and, unless
    asked otherwise, for standard output."""

    set_modes = staticmethod(raw_line_mode)

    def start(self, stdout_is_terminal=True):
        self.master, slave = os.openpty()
        self.set_modes(slave)
        self.process = subprocess.Popen(ARGS.command, stdin=slave, stdout=slave if stdout_is_terminal else subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        os.close(slave)
        self.seen = b""

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()
        if self.process.stdout:
            self.process.stdout.close()
        os.close(self.master)

    def type(self, data):
        os.write(self.master, data)

    def read_until(self, done):
        """Reads what the program writes to the terminal until done(seen),
        the program has ended or the time is up."""
        deadline = time.monotonic() + TIMEOUT
        while not done(self.seen) and time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.1)[0]:
                try:
                    self.seen += os.read(self.master, 4096)
                except OSError:
                    break
            elif self.process.poll() is not None:
                break

    def finish(self):
        self.assertEqual(self.process.wait(timeout=TIMEOUT), 0)
        self.assertEqual(self.process.stderr.read(), b"")


class Terminal(Session):
    def expect(self, text):
        """Waits until the program has written text, after what was seen before."""
        self.read_until(lambda seen: seen.endswith(text))
        self.assertTrue(self.seen.endswith(text), f"waited for {text!r}, saw {self.seen!r}")
        self.seen = b""

    def test_the_first_directive_is_begun_before_any_input(self):
        self.start()
        self.expect(b"\r\n.db ")

    def test_a_typed_row_is_converted_as_soon_as_it_is_entered(self):
        self.start()
        self.expect(b"\r\n.db ")
        self.type(FULL_ROW)
        self.expect(b"$ff,$ff,$ff,$ff,$ff\r\n.db ")
        self.type(b"o" + b"." * 39 + b"\n")
        self.expect(b"$80,$0,$0,$0,$0\r\n.db ")

    def test_each_byte_appears_once_its_eight_cells_are_typed(self):
        self.start()
        self.expect(b"\r\n.db ")
        self.type(b"o" * 12)
        # The line discipline holds the cells until Enter or ^D.
        self.type(b"\x04")
        self.expect(b"$ff,")
        self.type(b"o" * 28 + b"\n")
        self.expect(b"$ff,$ff,$ff,$ff\r\n.db ")

    def test_an_end_of_file_is_one_clear_cell_and_typing_goes_on(self):
        self.start()
        self.expect(b"\r\n.db ")
        self.type(b"\x04")
        self.type(b"o" * 39 + b"\n")
        self.expect(b"$7f,$ff,$ff,$ff,$ff\r\n.db ")
        self.type(FULL_ROW)
        self.expect(b"$ff,$ff,$ff,$ff,$ff\r\n.db ")

    def test_a_sub_on_its_own_ends_the_input(self):
        self.start()
        self.expect(b"\r\n.db ")
        self.type(FULL_ROW)
        self.expect(b"\r\n.db ")
        self.type(b"\x1a\n")
        self.expect(b"$0,$0,$0,$0,$0\r\n" + (ROWS - 2) * CLEAR_LINE)
        self.finish()

    def test_output_to_a_pipe_waits_for_the_end(self):
        self.start(stdout_is_terminal=False)
        for _ in range(3):
            self.type(FULL_ROW)
        time.sleep(0.5)
        self.assertEqual(select.select([self.process.stdout], [], [], 0)[0], [], "output reached the pipe early")
        self.type(b"\x1a\n")
        listing = self.process.stdout.read()
        self.finish()
        self.assertEqual(listing, b"\r\n" + 3 * b".db $ff,$ff,$ff,$ff,$ff\r\n" + (ROWS - 3) * CLEAR_LINE)


def without_escapes(screen):
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", screen)


class WindowsConsole(Session):
    """Under wine a terminal becomes a Windows console, which draws with
    escape sequences and echoes what is typed: the listing is read back
    without them, and Enter is CR. The console puts the terminal in raw mode
    itself, but only when it first reads: it starts so here."""

    set_modes = staticmethod(tty.setraw)

    def wait_for(self, text):
        self.read_until(lambda seen: text in without_escapes(seen))
        self.assertIn(text, without_escapes(self.seen))

    def test_a_sub_typed_at_the_console_ends_the_input(self):
        self.start()
        # Only once the console is up does it take what is typed.
        self.wait_for(b".db")
        self.type(b"o" * 40 + b"\r")
        self.wait_for(b"$ff,$ff,$ff,$ff,$ff")
        self.type(b"\x1a\r")
        self.finish()
        self.read_until(lambda seen: False)
        screen = without_escapes(self.seen)
        self.assertEqual(screen.count(b"$0,$0,$0,$0,$0"), ROWS - 1, screen)


def main():
    global ARGS
    ARGS, _ = arguments(__doc__, lambda p: p.add_argument("--platform", choices=["posix", "windows"],
                                                         default="posix"))
    return run_suite(WindowsConsole if ARGS.platform == "windows" else Terminal)


if __name__ == "__main__":
    sys.exit(main())
