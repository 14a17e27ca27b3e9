"""What the program's own tests share: how to start bitmap2db, natively or
under an emulator, and what its listing must look like."""

import argparse
import shlex

ROWS = 32
CLEAR_LINE = b".db $0,$0,$0,$0,$0\r\n"
CLEAR_LISTING = b"\r\n" + ROWS * CLEAR_LINE


def arguments(description, extra=None):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="", help="runs the program, when it is not native")
    if extra:
        extra(parser)
    args, rest = parser.parse_known_args()
    args.command = shlex.split(args.emulator) + [args.program]
    return args, rest
