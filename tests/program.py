"""What the program's own tests share: how to start bitmap2db, natively or
under an emulator, and what its listing must look like."""

import argparse
import os
import shlex
import shutil

from suite import require

ROWS, CELLS, TERMINATED = 32, 40, 41
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
CLEAR_LINE = b".db $0,$0,$0,$0,$0\r\n"
CLEAR_LISTING = b"\r\n" + ROWS * CLEAR_LINE


def packed(picture):
    """The bytes bitmap2db makes of a picture, worked out here on their own:
    CR is no character, SUB ends the text, and each row is 40 cells and one
    terminator, taken by count."""
    text = picture.split(b"\x1a")[0].replace(b"\r", b"")
    text = text[:ROWS * TERMINATED].ljust(ROWS * TERMINATED, b".")
    result = bytearray()
    for row in range(ROWS):
        cells = text[row * TERMINATED:row * TERMINATED + CELLS]
        for start in range(0, CELLS, 8):
            result.append(sum(128 >> k for k in range(8) if cells[start + k] == ord("o")))
    return bytes(result)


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
