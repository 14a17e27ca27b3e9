"""A user's build, on a machine without what only the tests need: configure
and build in a scratch directory with a PATH from which some programs are
missing and with CMake's system search paths off, so that nothing is found
but what that PATH holds (no GoogleTest package, no python3, no wine). The
bitmap2db it makes runs, and stays small."""

import argparse
import os
import subprocess
import sys
import tempfile

from suite import skip_whole_test

TOOLCHAIN = "cmake/mingw-w64-i686.cmake"
# The most bitmap2db may weigh as a user builds it, for either system: it
# carries only what it runs.
MAX_SIZE = 20 * 1024
# On Linux, where whole pages make the size of the file, what it runs shows
# in what it takes from the C library: it reads and writes its standard
# streams alone, and opens, makes, renames and removes no file.
FILE_CALLS = {"open", "open64", "openat", "stat", "mkstemp", "mkstemp64", "rename", "readlink", "fchmod", "unlink"}
# What the checker's other listing formats spell, none of which bitmap2db
# writes, so none of which it carries.
OTHER_FORMATS = (b".byte", b"!byte", b"db 0x", b"const unsigned char")

# name: (programs hidden from PATH, a Windows cross build, cache options,
# the line configure must give, or the words its error must hold). The
# GoogleTest package is hidden in each, by the search paths.
CASES = {
    "linux": (("python",), False, [], "Tests are off: GoogleTest (Debian: libgtest-dev) and python3 and zlib (Debian: zlib1g-dev) not found", None),
    "linux_requiring_tests": (("python",), False, ["-DBITMAP2DB_REQUIRE_TESTS=ON"], None,
                              ["BITMAP2DB_REQUIRE_TESTS", "GoogleTest (Debian: libgtest-dev) and python3 and zlib (Debian: zlib1g-dev)"]),
    "windows": (("wine",), True, [], "Tests are off: wine and zlib (Debian: libz-mingw-w64-dev) not found", None),
    "windows_requiring_tests": (("wine",), True, ["-DBITMAP2DB_REQUIRE_TESTS=ON"], None,
                                ["BITMAP2DB_REQUIRE_TESTS", "tests need wine"]),
}


def path_without(directory, hidden):
    """A directory of links to every program on PATH but the hidden ones."""
    for top in os.environ["PATH"].split(os.pathsep):
        if not os.path.isdir(top):
            continue
        for name in os.listdir(top):
            link = os.path.join(directory, name)
            if not name.startswith(hidden) and not os.path.lexists(link):
                os.symlink(os.path.join(top, name), link)
    return directory


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--case", choices=CASES, required=True)
    args = parser.parse_args()
    hidden, windows, options, message, error_words = CASES[args.case]

    skipped = skip_whole_test("i686-w64-mingw32-g++-posix", package="g++-mingw-w64-i686") if windows else None
    if skipped is not None:
        return skipped
    if windows:
        options = options + ["--toolchain", os.path.join(args.source, TOOLCHAIN)]

    with tempfile.TemporaryDirectory() as work:
        bin_directory = os.path.join(work, "bin")
        os.mkdir(bin_directory)
        environment = dict(os.environ, PATH=path_without(bin_directory, hidden))
        build = os.path.join(work, "build")
        configure = subprocess.run([args.cmake, "-S", args.source, "-B", build,
                                    "-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF"] + options,
                                   env=environment, capture_output=True, text=True)
        print(configure.stdout + configure.stderr)
        if error_words:
            if configure.returncode == 0:
                print("configure succeeded, though the tests cannot be built")
                return 1
            text = " ".join(configure.stderr.split())
            missing = [words for words in error_words if words not in text]
            if missing:
                print(f"the configure error does not say {missing}")
                return 1
            return 0
        if configure.returncode != 0:
            print("configure failed")
            return 1
        said = [line for line in configure.stdout.splitlines() if "Tests are off" in line]
        if said != [f"-- {message}; building the program alone"]:
            print(f"expected one line saying {message!r}, found {said}")
            return 1
        subprocess.run([args.cmake, "--build", build, "-j", "4"], env=environment, check=True)
        program = os.path.join(build, "bitmap2db.exe" if windows else "bitmap2db")
        if os.path.getsize(program) > MAX_SIZE:
            print(f"{program} is {os.path.getsize(program)} bytes, more than {MAX_SIZE}")
            return 1
        with open(program, "rb") as f:
            carried = [spelling for spelling in OTHER_FORMATS if spelling in f.read()]
        if carried:
            print(f"{program} carries the listing formats of {carried}")
            return 1
        if not windows:
            imported = subprocess.run(["nm", "-D", "--undefined-only", "--format=just-symbols", program],
                                      capture_output=True, text=True, check=True).stdout.split()
            calls = sorted(FILE_CALLS & {name.split("@")[0] for name in imported})
            if calls:
                print(f"{program} calls {calls}")
                return 1

        if windows:
            with open(os.path.join(build, "bitmap2db.exe"), "rb") as f:
                header = f.read(2)
            if header != b"MZ":
                print(f"bitmap2db.exe starts with {header!r}, not a Windows program's MZ")
                return 1
            return 0
        with open(os.path.join(args.source, "examples", "smiley.txt"), "rb") as picture:
            listing = subprocess.run([os.path.join(build, "bitmap2db")], stdin=picture, capture_output=True,
                                     check=True).stdout
        with open(os.path.join(args.source, "examples", "smiley.inc"), "rb") as f:
            if listing != f.read():
                print(f"the program built wrote {listing[:60]!r}...")
                return 1
    print("built and ran")
    return 0


if __name__ == "__main__":
    sys.exit(main())
