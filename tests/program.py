"""What the program's own tests share: how to start bitmap2db, natively or
under an emulator, and what its listing must look like."""

import argparse
import contextlib
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

from suite import require

ROWS, CELLS, TERMINATED = 32, 40, 41
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
CLEAR_LINE = b".db $0,$0,$0,$0,$0\r\n"
CLEAR_LISTING = b"\r\n" + ROWS * CLEAR_LINE

# A picture the checker finds nothing in, each line's cell set one further
# right; the same with a tab on line 2 and with line 7 a cell short, and what
# the checker says of each after the file's name.
CLEAN_LINES = [("." * row + "o" + "." * CELLS)[:CELLS] for row in range(ROWS)]
CLEAN = "".join(line + "\n" for line in CLEAN_LINES).encode()
TAB_ON_LINE_2 = CLEAN.replace(b"\n.", b"\n\t", 1)
TAB_MESSAGE = b":2:1: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'\n"
SHORT_LINE_7 = CLEAN.replace(CLEAN_LINES[6].encode() + b"\n", CLEAN_LINES[6][:39].encode() + b"\n")
SHORT_LINE_7_MESSAGE = (b":7:40: warning: line 7 has 39 cells, not 40: every row after it is shifted 1 cell left;"
                        b" make it 40 cells\n")

def error_line(program, *pieces):
    """A companion's error line, PROGRAM: NAME: REASON, as bytes."""
    return (": ".join((program,) + pieces) + "\n").encode()


def usage_error(program, reason):
    """A companion's usage error: its reason, then one line that says where
    the whole usage is told, as bytes."""
    return error_line(program, reason) + f"Try '{program} --help' for more information.\n".encode()


def error_pattern(program, *names):
    """The error line PROGRAM: NAMES: REASON alone, whatever words the
    system has for the reason."""
    return b"^" + re.escape(error_line(program, *names, "")[:-1]) + rb"\S.*\n$"


def as_lf(text, platform):
    """Text for people with its lines ending in LF: on Windows they end in
    CR LF."""
    return text.replace(b"\r\n", b"\n") if text is not None and platform == "windows" else text


# Standard outputs that take nothing, and the reason a companion gives.
FAILED_WRITES = [
    ("a pipe with no reader", "Broken pipe"),
    ("/dev/full", "No space left on device"),
    # Unlike /dev/full a file is written through the buffer, so the failure
    # surfaces only at the final flush.
    ("a file open only for reading", "Bad file descriptor"),
    ("closed standard output", "Bad file descriptor"),
]


@contextlib.contextmanager
def failing_output(kind):
    """What subprocess.run takes to start a program whose standard output is
    one of FAILED_WRITES."""
    if kind == "a pipe with no reader":
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            yield {"stdout": write_end}
        finally:
            os.close(write_end)
    elif kind == "/dev/full":
        with open("/dev/full", "wb") as full:
            yield {"stdout": full}
    elif kind == "a file open only for reading":
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "output")
            open(path, "wb").close()
            with open(path, "rb") as read_only:
                yield {"stdout": read_only}
    else:
        assert kind == "closed standard output", kind
        yield {"stdout": subprocess.DEVNULL, "preexec_fn": lambda: os.close(1)}


def cells_of(picture, width=CELLS, height=ROWS):
    """The cells bitmap2db reads of a picture of that size, worked out here
    on their own, a row of booleans each: CR is no character, SUB ends the
    text, and each row is width cells and one terminator, taken by count."""
    text = picture.split(b"\x1a")[0].replace(b"\r", b"")
    length = (width + 1) * height
    text = text[:length].ljust(length, b".")
    return [[text[y * (width + 1) + x] == ord("o") for x in range(width)] for y in range(height)]


def laid_out(cells, layout):
    """The bytes of the cells in the layout, as the README tells each: rows
    with the leftmost cell in the top bit, or in bit 0 (rows-lsb); pages of
    8 rows, a byte a column, the top cell in bit 0; tiles of 8 x 8, left to
    right then down, a byte a row of each. What lies past the picture is
    clear."""
    height, width = len(cells), len(cells[0])

    def cell(x, y):
        return x < width and y < height and cells[y][x]

    across, down = (width + 7) // 8, (height + 7) // 8
    if layout == "rows":
        return bytes(sum(128 >> k for k in range(8) if cell(8 * b + k, y)) for y in range(height) for b in range(across))
    if layout == "rows-lsb":
        return bytes(sum(1 << k for k in range(8) if cell(8 * b + k, y)) for y in range(height) for b in range(across))
    if layout == "pages":
        return bytes(sum(1 << k for k in range(8) if cell(x, 8 * p + k)) for p in range(down) for x in range(width))
    assert layout == "tiles", layout
    return bytes(sum(128 >> k for k in range(8) if cell(8 * tx + k, 8 * ty + line))
                 for ty in range(down) for tx in range(across) for line in range(8))


def packed(picture):
    """The bytes bitmap2db makes of a picture: its cells, row by row."""
    return laid_out(cells_of(picture), "rows")


def from_intel_hex(text):
    """Where the bytes of an Intel HEX file start, and the bytes from there
    on."""
    memory, base = {}, 0
    for line in text.split():
        record = bytes.fromhex(line[1:])
        count, address, kind = record[0], int.from_bytes(record[1:3], "big"), record[3]
        if kind == 4:
            base = int.from_bytes(record[4:6], "big") << 16
        elif kind == 0:
            for i, byte in enumerate(record[4:4 + count]):
                memory[base + address + i] = byte
    start = min(memory, default=0)
    return start, bytes(memory[a] for a in range(start, start + len(memory)))


def example(name):
    """A file of the examples folder, as bytes."""
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


def arguments(description, extra=None):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="", help="runs the program, when it is not native")
    if extra:
        extra(parser)
    args, rest = parser.parse_known_args()
    args.command = shlex.split(args.emulator) + [args.program]
    return args, rest


def traced(case, command, *options):
    """command run under strace with options; without strace the test case
    is skipped, except in CI, where that fails."""
    require(case, "strace", package="strace")
    strace = shutil.which("strace")
    # LeakSanitizer, in a sanitized build, cannot run under a tracer.
    return [strace, "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", *options] + command


class InScratchFolder(unittest.TestCase):
    """A test case with a folder of its own, gone when it ends."""

    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = directory.name

    def path(self, name):
        return os.path.join(self.directory, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def contents(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()
