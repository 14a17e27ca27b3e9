"""Runs bitmap2db on one fixture, with standard input a file and then a pipe,
and compares the listing with the expected one byte for byte."""

import subprocess
import sys

from program import arguments


def main():
    args, rest = arguments(__doc__)
    input_path, expected_path = rest
    with open(expected_path, "rb") as f:
        expected = f.read()
    with open(input_path, "rb") as f:
        data = f.read()

    failures = []
    with open(input_path, "rb") as stdin:
        from_file = subprocess.run(args.command, stdin=stdin, capture_output=True, timeout=60)
    from_pipe = subprocess.run(args.command, input=data, capture_output=True, timeout=60)
    for how, result in (("file", from_file), ("pipe", from_pipe)):
        if result.stdout != expected:
            failures.append(f"from a {how}: listing differs\n expected {expected!r}\n      got {result.stdout!r}")
        if result.returncode != 0:
            failures.append(f"from a {how}: exit status {result.returncode}")
        if result.stderr:
            failures.append(f"from a {how}: wrote to standard error: {result.stderr!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
