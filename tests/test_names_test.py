"""The suite's own names as ctest -N lists them: each a name that reads as
one, the case of a parameterized test by its own name, with no value after
it, which would make a name of hundreds of characters, spaces among them."""

import re
import subprocess
import sys


def main():
    listing = subprocess.run(sys.argv[1:] + ["-N"], capture_output=True, text=True, check=True).stdout
    names = re.findall(r"^ *Test +#\d+: (.*)$", listing, re.MULTILINE)
    unreadable = [name for name in names if re.search(r"\s|#", name)]
    for name in unreadable:
        print(name)
    print(f"{len(names)} tests, {len(unreadable)} of them named with a value")
    return 1 if unreadable or not names else 0


if __name__ == "__main__":
    sys.exit(main())
