"""bitmap2db-check --fix and --diff as a user runs them: the pictures mended
in place, or from standard input to standard output; what is left said at
its place in the mended file; a diff that patch applies; a file that cannot
be replaced left as it was; and the exit status."""

import os
import pwd
import shlex
import subprocess
import sys
import tempfile
import unittest

from file_systems import fill, read_only_folder, small_file_system
from program import InScratchFolder, arguments, traced
from suite import require, run_suite

ARGS = None

CLEAN_LINES = [("." * row + "o" + "." * 40)[:40] for row in range(32)]
BLOCK = "\u2588".encode()
BOM = b"\xef\xbb\xbf"


def picture(change=None, ending=b"\n", lines=None):
    """The clean picture, each line changed by change(number, line) if given."""
    lines = [line.encode() for line in (lines or CLEAN_LINES)]
    if change:
        lines = [change(number, line) for number, line in enumerate(lines, 1)]
    return b"".join(line + ending for line in lines)


def on_line(wanted, change):
    return lambda number, line: change(line) if number == wanted else line


CLEAN = picture()
CRLF = picture(ending=b"\r\n")
SPACED = CLEAN.replace(b".", b" ")
# (what, the picture as drawn, as mended, the picture meant, options)
MENDED = [
    ("a byte order mark", BOM + CLEAN, CLEAN, CLEAN, []),
    ("full blocks", CLEAN.replace(b"o", BLOCK), CLEAN, CLEAN, []),
    ("drawn with O", CLEAN.replace(b"o", b"O"), CLEAN, CLEAN, []),
    ("a tab for 8 cells", picture(on_line(3, lambda l: l[:8] + b"\t" + l[16:])), CLEAN, CLEAN, []),
    ("a tab to the next stop", picture(on_line(10, lambda l: l[:10] + b"\t" + l[16:])), CLEAN, CLEAN, []),
    ("a tab of 4 cells", picture(on_line(3, lambda l: l[:8] + b"\t" + l[12:])), CLEAN, CLEAN, ["--tab-size=4"]),
    ("a tab of 5 cells", picture(on_line(30, lambda l: b"\t" + l[5:])), CLEAN, CLEAN, ["--tab-size", "5"]),
    ("stripped spaces", picture(lambda n, l: l.replace(b".", b" ").rstrip(b" ")), SPACED, SPACED, []),
    ("CR LF", picture(lambda n, l: l[:8] + b"\t" + l[16:] if n == 4 else l, b"\r\n"), CRLF, CRLF, []),
    ("stripped spaces in CR LF", picture(lambda n, l: l.replace(b".", b" ").rstrip(b" "), b"\r\n"),
     SPACED.replace(b"\n", b"\r\n"), SPACED, []),
    ("several at once", BOM + picture(lambda n, l: {20: l[:8] + b"\t" + l[16:], 5: l[:4] + BLOCK + l[5:]}.get(n, l)
                                      .replace(b".", b" ").rstrip(b" "), b"\r\n"), SPACED.replace(b"\n", b"\r\n"),
     SPACED, []),
]


def as_lf(text):
    # Text for people ends its lines in CR LF on Windows.
    return text.replace(b"\r\n", b"\n") if ARGS.platform == "windows" else text


class Case(InScratchFolder):

    def checker(self, *arguments, data=b"", cwd=None, stdout=subprocess.PIPE):
        """The checker's run, with its messages and errors in LF; its
        standard output as it came in raw_stdout."""
        result = subprocess.run(ARGS.command + list(arguments), input=data, stdout=stdout, stderr=subprocess.PIPE,
                                cwd=cwd or self.directory, timeout=60)
        result.raw_stdout = result.stdout
        result.stdout, result.stderr = as_lf(result.stdout), as_lf(result.stderr)
        return result

    def assert_run(self, result, status, stdout=b"", stderr=b""):
        self.assertEqual((result.returncode, result.stdout, result.stderr), (status, stdout, stderr))

    def listing(self, picture):
        result = subprocess.run(ARGS.bitmap2db, input=picture, capture_output=True, timeout=60, check=True)
        return result.stdout


class Fix(Case):
    def test_each_picture_is_mended_into_the_one_meant(self):
        for what, drawn, mended, meant, options in MENDED:
            with self.subTest(what):
                self.write("p.txt", drawn)
                self.assert_run(self.checker("--fix", *options, "p.txt"), 0)
                self.assertEqual(self.contents("p.txt"), mended)
                self.assertEqual(self.listing(mended), self.listing(meant))

    def test_from_standard_input_to_standard_output(self):
        for what, drawn, mended, _, options in MENDED:
            for operands in ([], ["-"]):
                with self.subTest(what, operands=operands):
                    result = self.checker("--fix", *options, *operands, data=drawn)
                    # A picture, byte for byte on every system.
                    self.assertEqual((result.returncode, result.raw_stdout, result.stderr), (0, mended, b""))

    def test_what_is_left_is_said_at_its_place_in_the_mended_file(self):
        self.write("p.txt", BOM + picture(lambda n, l: l + b"." if n == 1 else l[:8] + b"\t" + l[16:] if n == 3 else l))
        message = (b":1:41: warning: line 1 has 41 cells, not 40: every row after it is shifted 1 cell right;"
                   b" make it 40 cells\n")
        self.assert_run(self.checker("--fix", "p.txt"), 1, b"p.txt" + message)
        self.assertEqual(self.contents("p.txt"), picture(lambda n, l: l + b"." if n == 1 else l))
        # From standard input, the messages go to standard error.
        result = self.checker("--fix", data=BOM + picture(on_line(1, lambda l: l + b".")))
        self.assertEqual((result.returncode, result.stderr), (1, b"<stdin>" + message))
        self.assertEqual(result.raw_stdout, picture(on_line(1, lambda l: l + b".")))

    def test_what_has_more_than_one_meaning_stays(self):
        for what, drawn in (("a long line", picture(on_line(5, lambda l: l + b".."))),
                            ("a line past the picture", CLEAN + b"\t" + BLOCK + b"\n"),
                            ("a character outside ASCII", picture(on_line(4, lambda l: l[:6] + "é".encode() + l[8:]))),
                            ("too few lines", picture(lines=CLEAN_LINES[:20])),
                            # Drawn with '.', a short line may lack a cell anywhere.
                            ("a short line", picture(on_line(7, lambda l: l[:34]))),
                            ("a line a cell short at its start", picture(on_line(7, lambda l: l[1:]))),
                            ("look-alikes beside an o", CLEAN.replace(b"o", b"O").replace(b"O", b"o", 1)),
                            ("drawn with x", CLEAN.replace(b"o", b"x")),
                            ("binary digits", CLEAN.replace(b".", b"0").replace(b"o", b"1"))):
            with self.subTest(what):
                self.write("p.txt", drawn)
                said = self.checker("p.txt")
                self.assertEqual(said.returncode, 1)
                before = os.stat(self.path("p.txt"))
                self.assert_run(self.checker("--fix", "p.txt"), 1, said.stdout)
                self.assertEqual(self.contents("p.txt"), drawn)
                self.assertEqual(os.stat(self.path("p.txt")).st_ino, before.st_ino, "the file was written")

    def test_a_look_alike_left_beside_the_ones_mended_is_said(self):
        # Drawn with #, the first pixel with X: once the # are o, the X is a
        # clear cell beside them.
        self.write("p.txt", CLEAN.replace(b"o", b"#").replace(b"#", b"X", 1))
        self.assert_run(self.checker("--fix", "p.txt"), 1,
                        b"p.txt:1:1: warning: 'X' is a clear cell to bitmap2db, which sets only 'o'; if it marks a set"
                        b" pixel, draw it as 'o'\n")
        self.assertEqual(self.contents("p.txt"), CLEAN.replace(b"o", b"X", 1))

    def test_a_clean_picture_is_not_written(self):
        for what, drawn in (("clean", CLEAN), ("CR LF", CRLF), ("blank", CLEAN.replace(b"o", b"."))):
            with self.subTest(what):
                self.write("p.txt", drawn)
                before = os.stat(self.path("p.txt"))
                self.assert_run(self.checker("--fix", "p.txt"), 0)
                after = os.stat(self.path("p.txt"))
                self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
                self.assertEqual(sorted(os.listdir(self.directory)), ["p.txt"])

    def test_several_files_and_one_that_is_missing(self):
        self.write("a.txt", BOM + CLEAN)
        self.write("b.txt", picture(on_line(5, lambda l: l + b"..")))
        self.write("c.txt", CLEAN.replace(b"o", BLOCK))
        result = self.checker("--fix", "a.txt", "missing.txt", "b.txt", "c.txt")
        self.assert_run(result, 2, b"b.txt:5:41: warning: line 5 has 42 cells, not 40: every row after it is shifted"
                                   b" 2 cells right; make it 40 cells\n",
                        b"bitmap2db-check: missing.txt: No such file or directory\n")
        self.assertEqual((self.contents("a.txt"), self.contents("c.txt")), (CLEAN, CLEAN))

    def test_quiet_mends_and_says_nothing(self):
        self.write("p.txt", BOM + picture(on_line(5, lambda l: l + b"..")))
        self.assert_run(self.checker("-q", "--fix", "p.txt"), 1)
        self.assertEqual(self.contents("p.txt"), picture(on_line(5, lambda l: l + b"..")))
        # The picture itself is no message.
        result = self.checker("--fix", "-q", data=BOM + CLEAN)
        self.assertEqual((result.returncode, result.raw_stdout, result.stderr), (0, CLEAN, b""))


    def test_no_more_than_16_mib_is_taken_whole(self):
        # Of dots, a long line to mend nothing in, and then one more.
        most = 16 << 20
        self.write("p.txt", b"." * (most + 1))
        for mending in ("--fix", "--diff"):
            with self.subTest(mending):
                self.assert_run(self.checker(mending, "p.txt"), 1, b"",
                                b"bitmap2db-check: p.txt: larger than the 16 MiB that --fix and --diff read\n")
                self.assertEqual(os.path.getsize(self.path("p.txt")), most + 1)
                # As much is taken; --fix, which has nothing to mend in it,
                # gives it back as it came.
                result = self.checker(mending, "-q", data=b"." * most)
                self.assertEqual((result.returncode, result.stderr), (1, b""))
                self.assertTrue(result.stdout == (b"." * most if mending == "--fix" else b""))


class InPlace(Case):
    """The mended picture replaces the file whole, or the file stays as it
    was."""

    def test_a_full_file_system(self):
        with small_file_system(self, {"p.txt": BOM + CLEAN}) as directory:
            fill(self, directory)
            result = self.checker("--fix", "p.txt", cwd=directory)
            self.assert_run(result, 2, b"", b"bitmap2db-check: p.txt: No space left on device\n")
            with open(os.path.join(directory, "p.txt"), "rb") as f:
                self.assertEqual(f.read(), BOM + CLEAN)
            self.assertEqual(sorted(os.listdir(directory)), ["filler", "p.txt"])

    def test_a_read_only_folder(self):
        with read_only_folder(self, {"p.txt": BOM + CLEAN}, ARGS.platform) as (directory, reason):
            result = self.checker("--fix", "p.txt", cwd=directory)
            self.assertEqual((result.returncode, result.stdout), (2, b""))
            if ARGS.platform == "posix":
                # A folder this user may not write in is what refuses.
                named = "." if reason == "Permission denied" else "p.txt"
                self.assertEqual(result.stderr.decode(), f"bitmap2db-check: {named}: {reason}\n")
            else:
                self.assertRegex(result.stderr.decode(), r"^bitmap2db-check: p.txt: \S.*\n$")
            with open(os.path.join(directory, "p.txt"), "rb") as f:
                self.assertEqual(f.read(), BOM + CLEAN)
            self.assertEqual(os.listdir(directory), ["p.txt"])

    def test_a_folder_that_refuses_the_new_file_is_named(self):
        # The picture may be written, but the mended one is made beside it:
        # a folder a normal user may not write in, by the picture's name in
        # it, its path, and a link to it from elsewhere.
        if ARGS.platform != "posix":
            self.skipTest("needs POSIX permissions")
        user = pwd.getpwnam("nobody") if os.geteuid() == 0 else None
        os.chmod(self.directory, 0o755)
        folder = self.path("pictures")
        os.mkdir(folder)
        self.write(os.path.join("pictures", "p.txt"), BOM + CLEAN)
        os.chmod(os.path.join(folder, "p.txt"), 0o666)
        os.symlink(os.path.join("pictures", "p.txt"), self.path("link.txt"))
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        # (the folder the checker runs in, the operand, the folder named)
        for cwd, operand, named in ((folder, "p.txt", "."),
                                    (self.directory, os.path.join("pictures", "p.txt"), "pictures"),
                                    (self.directory, "link.txt", "pictures")):
            with self.subTest(operand=operand):
                result = subprocess.run(ARGS.command + ["--fix", operand], capture_output=True, cwd=cwd, timeout=60,
                                        preexec_fn=(lambda: os.setuid(user.pw_uid)) if user else None)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (2, b"", f"bitmap2db-check: {named}: Permission denied\n"))
                self.assertEqual(self.contents(os.path.join("pictures", "p.txt")), BOM + CLEAN)
                self.assertEqual(os.listdir(folder), ["p.txt"])

    def test_a_link_stays_and_the_file_it_names_is_mended(self):
        os.mkdir(self.path("pictures"))
        self.write(os.path.join("pictures", "p.txt"), BOM + CLEAN)
        os.symlink(os.path.join("pictures", "p.txt"), self.path("link.txt"))
        os.symlink("link.txt", self.path("link-to-link.txt"))
        self.assert_run(self.checker("--fix", "link-to-link.txt"), 0)
        self.assertEqual(os.readlink(self.path("link-to-link.txt")), "link.txt")
        self.assertEqual(os.readlink(self.path("link.txt")), os.path.join("pictures", "p.txt"))
        self.assertEqual(self.contents(os.path.join("pictures", "p.txt")), CLEAN)
        self.assertEqual(sorted(os.listdir(self.path("pictures"))), ["p.txt"])

    def test_the_permissions_stay(self):
        if ARGS.platform != "posix":
            self.skipTest("permissions as a POSIX system has them")
        for mode in (0o640, 0o600, 0o755):
            with self.subTest(mode=oct(mode)):
                self.write("p.txt", BOM + CLEAN)
                os.chmod(self.path("p.txt"), mode)
                result = subprocess.run(ARGS.command + ["--fix", "p.txt"], capture_output=True, cwd=self.directory,
                                        timeout=60, preexec_fn=lambda: os.umask(0o022))
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertEqual(os.stat(self.path("p.txt")).st_mode & 0o7777, mode)
                self.assertEqual(self.contents("p.txt"), CLEAN)
                os.chmod(self.path("p.txt"), 0o644)

    def test_a_write_protected_picture_is_left_as_it_is(self):
        # No write bit, which keeps root off it too; under wine that is the
        # read-only attribute. A picture with nothing to mend is not written,
        # so nothing is said of it.
        nobody = pwd.getpwnam("nobody")
        users = [None, nobody] if ARGS.platform == "posix" and os.geteuid() == 0 else [None]
        for drawn, status, said in ((BOM + CLEAN, 2, b"bitmap2db-check: p.txt: is write-protected, and so neither "
                                                    b"replaced nor removed\n"), (CLEAN, 0, b"")):
            for mode in (0o444, 0o555) if ARGS.platform == "posix" else (0o444,):
                for user in users:
                    with self.subTest(mending=drawn != CLEAN, mode=oct(mode), user=user and user.pw_name):
                        self.write("p.txt", drawn)
                        os.chmod(self.path("p.txt"), mode)
                        if user:
                            os.chmod(self.directory, 0o777)
                            os.chown(self.path("p.txt"), user.pw_uid, user.pw_gid)
                        result = subprocess.run(ARGS.command + ["--fix", "p.txt"], capture_output=True,
                                                cwd=self.directory, timeout=60,
                                                preexec_fn=(lambda: os.setuid(user.pw_uid)) if user else None)
                        self.assertEqual((result.returncode, result.stdout, as_lf(result.stderr)), (status, b"", said))
                        self.assertEqual(self.contents("p.txt"), drawn)
                        self.assertEqual(os.stat(self.path("p.txt")).st_mode & 0o7777, mode)
                        self.assertEqual(os.listdir(self.directory), ["p.txt"])
                        os.chmod(self.path("p.txt"), 0o644)
                        os.remove(self.path("p.txt"))

    def test_a_picture_that_cannot_be_read_is_left_as_it_is(self):
        if ARGS.platform != "posix":
            self.skipTest("needs strace")
        self.write("p.txt", BOM + CLEAN)
        # The first read brings the whole picture, the second fails.
        command = traced(self, ARGS.command, "-o", self.path("log"), "-e", "trace=read", "-e",
                         "inject=read:error=EIO:when=2", "-P", self.path("p.txt"))
        for mending in ("--fix", "--diff"):
            with self.subTest(mending):
                result = subprocess.run(command + [mending, "p.txt"], capture_output=True, cwd=self.directory,
                                        timeout=60)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, b"", b"bitmap2db-check: p.txt: Input/output error\n"))
                self.assertEqual(self.contents("p.txt"), BOM + CLEAN)
                self.assertEqual(sorted(os.listdir(self.directory)), ["log", "p.txt"])


class Diff(Case):
    def expected_diff(self, name, before, after):
        """What diff -u says, with the name for the times in its first two
        lines; a name with a space ends in a tab, as where a time follows,
        for patch to take all of it."""
        with tempfile.TemporaryDirectory() as scratch:
            for side, data in (("before", before), ("after", after)):
                with open(os.path.join(scratch, side), "wb") as f:
                    f.write(data)
            result = subprocess.run(["diff", "-u", "--label", name, "--label", name, "before", "after"],
                                    capture_output=True, cwd=scratch, timeout=60)
        if before == after:
            return b""
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        if " " not in name:
            return result.stdout
        header, rest = result.stdout.split(b"\n", 2)[:2], result.stdout.split(b"\n", 2)[2]
        return b"".join(line + b"\t\n" for line in header) + rest

    def test_the_diff_is_what_diff_gives_and_patch_applies(self):
        require(self, "patch", package="patch")
        require(self, "diff", package="diffutils")
        files = {f"p{number}.txt": drawn for number, (_, drawn, _, _, options) in enumerate(MENDED) if not options}
        files["clean.txt"] = CLEAN
        files["with space.txt"] = picture(on_line(3, lambda l: l[:8] + b"\t" + l[16:]))
        # Changes apart and close, first and last line, no last newline.
        files["spread.txt"] = picture(lambda n, l: b"\t" + l[8:] if n in (1, 8, 16, 23, 32) else l)[:-1]
        # A line that goes with its mark: the hunk then has more lines before
        # than after, and the empty picture is left to say.
        files["mark.txt"] = BOM
        left = (b"mark.txt:1:1: warning: the picture is empty: every row will be clear; draw 32 lines of 40 cells\n")
        for name, drawn in files.items():
            self.write(name, drawn)
        names = sorted(files)
        result = self.checker("--diff", *names)
        self.assertEqual((result.returncode, result.stderr), (1, left))
        # Data, not text for people: its own lines end in LF on every system.
        diff = result.raw_stdout
        self.assertNotRegex(diff, rb"(?m)^(---|\+\+\+|@@).*\r$")
        for name in names:
            self.assertEqual(self.contents(name), files[name], "--diff wrote " + name)
        self.assertEqual(sorted(os.listdir(self.directory)), names)

        mended = {}
        for name in names:
            fixed = self.checker("--fix", data=files[name])
            mended[name] = fixed.raw_stdout
        self.assertEqual(diff, b"".join(self.expected_diff(name, files[name], mended[name]) for name in names))
        patched = subprocess.run(["patch", "-p0", "--quiet"], input=diff, capture_output=True,
                                 cwd=self.directory, timeout=60)
        self.assertEqual((patched.returncode, patched.stderr), (0, b""), patched.stdout)
        for name in names:
            self.assertEqual(self.contents(name), mended[name], name)
        self.assert_run(self.checker("--diff", *names), 1, stderr=left)

    def test_a_name_patch_would_misread_is_quoted_as_diff_quotes_it(self):
        if ARGS.platform != "posix":
            self.skipTest("Windows names have no control characters and no quotes")
        require(self, "patch", package="patch")
        for name, quoted in ((b"tab\there.txt", rb'"tab\there.txt"'), (b"new\nline.txt", rb'"new\nline.txt"'),
                             (b'"quoted".txt', rb'"\"quoted\".txt"'),
                             (b"back\\slash\tand space.txt", rb'"back\\slash\tand space.txt"'),
                             (b"bell\a and escape\x1b.txt", rb'"bell\a and escape\033.txt"'),
                             # A quote inside is no quote to patch.
                             (b'inside".txt', b'inside".txt')):
            with self.subTest(name=name):
                path = os.path.join(os.fsencode(self.directory), name)
                with open(path, "wb") as f:
                    f.write(BOM + CLEAN)
                result = self.checker("--diff", os.fsdecode(name))
                self.assertEqual((result.returncode, result.stderr), (1, b""))
                self.assertEqual(result.stdout.split(b"\n")[:2], [b"--- " + quoted, b"+++ " + quoted])
                patched = subprocess.run(["patch", "-p0", "--quiet"], input=result.stdout, capture_output=True,
                                         cwd=self.directory, timeout=60)
                self.assertEqual((patched.returncode, patched.stderr), (0, b""), patched.stdout)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), CLEAN)
                os.remove(path)

    def test_status_0_only_when_nothing_would_change_and_nothing_is_left(self):
        long_line = picture(on_line(5, lambda l: l + b".."))
        message = (b"<stdin>:5:41: warning: line 5 has 42 cells, not 40: every row after it is shifted 2 cells right;"
                   b" make it 40 cells\n")
        for what, drawn, status, said in (("clean", CLEAN, 0, b""), ("blank", CLEAN.replace(b"o", b"."), 0, b""),
                                          ("what stays", long_line, 1, message),
                                          ("what would be mended", BOM + CLEAN, 1, b""),
                                          ("both", BOM + long_line, 1, message)):
            with self.subTest(what):
                result = self.checker("--diff", data=drawn)
                # What would be left goes to standard error, beside the diff.
                self.assertEqual((result.returncode, result.stderr), (status, said))
                self.assertEqual(result.stdout == b"", drawn in (CLEAN, long_line, CLEAN.replace(b"o", b".")))
                self.assertEqual(self.checker("-q", "--diff", data=drawn).returncode, status)

    def test_quiet_prints_no_diff(self):
        self.assert_run(self.checker("--diff", "-q", data=BOM + CLEAN), 1)


def sized(width, height):
    """A clean picture of that size, each row's cells set at places of its own."""
    return [("." * (row % width) + "o" + "." * width)[:width - 1 - row % width] + "o" + "." * (row % width)
            for row in range(height)]


WIDE = sized(128, 64)
# (what, the size, the picture as drawn, as mended, the picture meant)
MENDED_AT_A_SIZE = [
    ("stripped spaces", "128x64", picture(lambda n, l: l.replace(b".", b" ").rstrip(b" "), lines=WIDE),
     picture(lines=WIDE).replace(b".", b" "), picture(lines=WIDE)),
    ("a tab past the 40th cell", "128x64", picture(on_line(9, lambda l: l[:100] + b"\t" + l[104:]), lines=WIDE),
     picture(lines=WIDE), picture(lines=WIDE)),
    ("blocks and a byte order mark", "128x64", BOM + picture(lines=WIDE).replace(b"o", BLOCK), picture(lines=WIDE),
     picture(lines=WIDE)),
    ("drawn with #", "128x64", picture(lines=WIDE).replace(b"o", b"#"), picture(lines=WIDE), picture(lines=WIDE)),
    # Tab stops every 8 cells, or every 6 in a picture 6 cells wide.
    ("a tab to the stop that ends the row", "6x2", b"o\t\n.o..o.\n", b"o.....\n.o..o.\n", b"o.....\n.o..o.\n"),
    ("an empty line, stripped", "2x3", b"o \n\n o\n", b"o \n  \n o\n", b"o.\n..\n.o\n"),
]


class AtASize(Case):
    """--fix and --diff at the size --size gives: a short line is one of
    its width, a tab stands among its cells, what it mends the bytes of the
    picture meant."""

    def bytes_of(self, picture, size):
        self.write("bytes.txt", picture)
        result = self.checker(f"--size={size}", "-q", "-o", "-", "-f", "bin", "bytes.txt")
        return result.returncode, result.raw_stdout

    def test_each_picture_is_mended_into_the_one_meant(self):
        for what, size, drawn, mended, meant in MENDED_AT_A_SIZE:
            with self.subTest(what, size=size):
                self.write("p.txt", drawn)
                self.assert_run(self.checker(f"--size={size}", "--fix", "p.txt"), 0)
                self.assertEqual(self.contents("p.txt"), mended)
                self.assertEqual(self.bytes_of(mended, size), (0, self.bytes_of(meant, size)[1]))

    def test_a_diff_shows_what_would_be_mended(self):
        drawn = picture(on_line(9, lambda l: l[:100] + b"\t" + l[104:]), lines=WIDE)
        self.write("p.txt", drawn)
        result = self.checker("--size=128x64", "--diff", "p.txt")
        lines = picture(lines=WIDE).split(b"\n")
        self.assert_run(result, 1, b"--- p.txt\n+++ p.txt\n@@ -6,7 +6,7 @@\n" +
                        b"".join(b" " + line + b"\n" for line in lines[5:8]) + b"-" + drawn.split(b"\n")[8] + b"\n+" +
                        lines[8] + b"\n" + b"".join(b" " + line + b"\n" for line in lines[9:12]))
        self.assertEqual(self.contents("p.txt"), drawn)

    def test_what_has_more_than_one_meaning_stays(self):
        for what, drawn in (("a long line", picture(on_line(5, lambda l: l + b".."), lines=WIDE)),
                            ("a short line drawn with dots", picture(on_line(7, lambda l: l[:100]), lines=WIDE)),
                            ("a tab past the width", picture(on_line(3, lambda l: l + b"\t"), lines=WIDE))):
            with self.subTest(what):
                self.write("p.txt", drawn)
                self.assertEqual(self.checker("--size=128x64", "--fix", "p.txt").returncode, 1)
                self.assertEqual(self.contents("p.txt"), drawn)


class Options(Case):
    def test_usage_errors(self):
        for options, reason in ((["--fix", "--diff"], b"bitmap2db-check: --fix and --diff do not go together\n"),
                                (["--tab-size=0"], b"bitmap2db-check: --tab-size takes a number of cells from 1 to 40,"
                                                   b" not '0'\n"),
                                (["--tab-size=41"], b"bitmap2db-check: --tab-size takes a number of cells from 1 to 40,"
                                                    b" not '41'\n"),
                                (["--tab-size=4x"], b"bitmap2db-check: --tab-size takes a number of cells from 1 to 40,"
                                                    b" not '4x'\n"),
                                (["--tab-size="], b"bitmap2db-check: --tab-size takes a number of cells from 1 to 40,"
                                                  b" not ''\n"),
                                (["--tab-size"], b"bitmap2db-check: option '--tab-size' needs an argument\n")):
            with self.subTest(options=options):
                self.write("p.txt", BOM + CLEAN)
                result = self.checker("p.txt", *options)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr, reason + b"Try 'bitmap2db-check --help' for more information.\n")
                self.assertEqual(self.contents("p.txt"), BOM + CLEAN)

    def test_the_help_tells_of_them(self):
        result = self.checker("--help")
        for option in (b"--fix", b"--diff", b"--tab-size=N"):
            self.assertIn(option, result.stdout)


def main():
    global ARGS

    def extra(parser):
        parser.add_argument("--bitmap2db", required=True)
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)

    ARGS, _ = arguments(__doc__, extra)
    # Some tests run it from a folder of their own.
    emulator = shlex.split(ARGS.emulator)
    ARGS.command = emulator + [os.path.abspath(ARGS.program)]
    ARGS.bitmap2db = emulator + [os.path.abspath(ARGS.bitmap2db)]
    return run_suite(Fix, InPlace, Diff, AtASize, Options)


if __name__ == "__main__":
    sys.exit(main())
