"""bitmap2db-check as a user runs it: its operands and options, its messages
on standard output, its errors on standard error and its exit status; and
with -o, the listing it writes of a picture without a warning."""

import contextlib
import gzip
import itertools
import os
import random
import re
import shlex
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from program import (CLEAN, CLEAN_LINES, SHORT_LINE_7, SHORT_LINE_7_MESSAGE, TAB_MESSAGE, TAB_ON_LINE_2, InScratchFolder,
                     arguments, as_lf, cells_of, error_pattern, example, laid_out, packed)
from suite import require, run_suite, skip_or_fail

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

    def test_an_image_or_what_is_no_text_is_said_to_be_that_once(self):
        require(self, "pnmtopng", "ppmtobmp", "pnmtoplainpnm", package="netpbm")
        smiley = example("smiley.txt")
        pbm = b"P4\n40 32\n" + packed(smiley)
        files = {"smiley.pbm": pbm, "smiley.txt.gz": gzip.compress(smiley, mtime=0)}
        for name, tool in (("smiley.png", "pnmtopng"), ("smiley.bmp", "ppmtobmp"), ("plain.pbm", "pnmtoplainpnm")):
            files[name] = subprocess.run([tool], input=pbm, capture_output=True, check=True, timeout=60).stdout
        for name, data in files.items():
            with open(os.path.join(self.directory.name, name), "wb") as f:
                f.write(data)
        image = b" image, not a picture drawn as text: img2bitmap turns an image into a picture"
        what = {"smiley.png": b"a PNG" + image, "smiley.bmp": b"a BMP" + image, "smiley.pbm": b"a PBM" + image,
                "plain.pbm": b"a PBM" + image, "smiley.txt.gz": b"binary data, not a picture drawn as text"}
        said = {name: name.encode() + b":1:1: warning: " + text + b"\n" for name, text in what.items()}
        names = list(what)
        self.assert_run(self.run_checker(*names), 1, b"".join(said.values()))
        # Nothing mended, nothing to show, and no listing.
        self.assert_run(self.run_checker("--fix", *names), 1, b"".join(said.values()))
        self.assert_run(self.run_checker("--diff", *names), 1, stderr=b"".join(said.values()))
        for name in names:
            with open(os.path.join(self.directory.name, name), "rb") as f:
                self.assertEqual(f.read(), files[name], name)
            self.assert_run(self.run_checker("-o", "smiley.inc", name), 1, said[name])
            self.assertFalse(os.path.exists(os.path.join(self.directory.name, "smiley.inc")))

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

    def test_a_look_alike_of_a_set_pixel_beside_an_o_is_said_where_it_stands(self):
        # Row 17 on drawn with O; drawn with # and one o, the first pixel. No
        # listing is made of either: bitmap2db would leave those rows clear.
        lower_o = CLEAN[:16 * 41] + CLEAN[16 * 41:].replace(b"o", b"O")
        hashes = CLEAN.replace(b"o", b"#").replace(b"#", b"o", 1)
        clear = b"' is a clear cell to bitmap2db, which sets only 'o'; if it marks a set pixel, draw it as 'o'\n"
        for name, drawn, look_alike, first in (("lower.txt", lower_o, b"O", 17), ("hashes.txt", hashes, b"#", 2)):
            with self.subTest(name):
                with open(os.path.join(self.directory.name, name), "wb") as f:
                    f.write(drawn)
                said = b"".join(b"%s:%d:%d: warning: '%s%s" % (name.encode(), row + 1, row + 1, look_alike, clear)
                                for row in range(first - 1, 32))
                self.assert_run(self.run_checker(name), 1, said)
                self.assert_run(self.run_checker("-o", "picture.inc", name), 1, said)
                self.assertFalse(os.path.exists(os.path.join(self.directory.name, "picture.inc")))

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


# A clean picture that a SUB ends early: a note, and no warning.
ENDED_EARLY = CLEAN[:5 * 41] + b"\x1a" + b"o" * 200
OLD = b"an older listing\r\n"
# Its first bytes those that line endings and a SUB would change in text:
# LF, CR, SUB.
CONTROL_BYTES = b"....o.o.....oo.o...oo.o." + CLEAN[24:]
# (picture, whether the checker warns of it)
LISTED = {
    "clean": (CLEAN, False),
    "CR LF": (CLEAN.replace(b"\n", b"\r\n"), False),
    "no last newline": (CLEAN[:-1], False),
    "ended early by a SUB": (ENDED_EARLY, False),
    "more CR bytes before it than a read takes": (b"\r" * 70000 + CLEAN, False),
    "smiley": (example("smiley.txt"), False),
    "glyphs": (example("glyphs.txt"), False),
    "a short line": (SHORT_LINE_7, True),
    "a tab": (TAB_ON_LINE_2, True),
}


class Listing(InScratchFolder):
    """-o: the listing of a picture without a warning, byte for byte
    bitmap2db's, and after a warning an older listing as it was."""


    def run_checker(self, *arguments, data=b""):
        """The run, its errors as text for people, with LF line endings; its
        standard output as it came, for it may be a listing."""
        result = subprocess.run(ARGS.command + list(arguments), input=data, capture_output=True,
                                cwd=self.directory, timeout=60)
        result.stderr = as_lf(result.stderr, ARGS.platform)
        return result

    def said(self, picture, *options):
        """What the checker says of the picture without -o, and its status."""
        self.write("alone.txt", picture)
        result = self.run_checker(*options, "alone.txt")
        os.remove(self.path("alone.txt"))
        self.assertEqual(result.stderr, b"")
        return result.returncode, as_lf(result.stdout, ARGS.platform).replace(b"alone.txt", b"picture.txt")

    def bitmap2db(self, picture):
        return subprocess.run(ARGS.bitmap2db, input=picture, capture_output=True, check=True, timeout=60).stdout

    def test_the_listing_is_bitmap2dbs_and_a_warning_leaves_an_older_one_as_it_was(self):
        # (operands, the name messages give the picture, whether it is read
        # from standard input)
        ways = [(["picture.txt"], b"picture.txt", False), (["-"], b"<stdin>", True), ([], b"<stdin>", True)]
        for name, (picture, warns) in LISTED.items():
            for operands, shown, from_stdin in ways:
                for quiet in ([], ["-q"]):
                    for older in (None, OLD):
                        with self.subTest(picture=name, operands=operands, quiet=quiet, older=older is not None):
                            status, messages = self.said(picture, *quiet)
                            self.assertEqual(status, 1 if warns else 0)
                            self.write("picture.txt", picture)
                            if older is not None:
                                self.write("picture.inc", older)
                            result = self.run_checker(*quiet, "-o", "picture.inc", *operands,
                                                      data=picture if from_stdin else b"")
                            self.assertEqual((result.returncode, as_lf(result.stdout, ARGS.platform), result.stderr),
                                             (status, messages.replace(b"picture.txt", shown), b""))
                            if warns:
                                self.assertEqual(sorted(os.listdir(self.directory)),
                                                 (["picture.inc"] if older else []) + ["picture.txt"])
                                if older:
                                    self.assertEqual(self.contents("picture.inc"), older)
                            else:
                                self.assertEqual(self.contents("picture.inc"), self.bitmap2db(picture))
                                self.assertEqual(sorted(os.listdir(self.directory)), ["picture.inc", "picture.txt"])
                            os.remove(self.path("picture.txt"))
                            if os.path.exists(self.path("picture.inc")):
                                os.remove(self.path("picture.inc"))

    def test_what_remove_names_goes_after_a_warning_and_the_listing_stays(self):
        for picture, warns in ((SHORT_LINE_7, True), (CLEAN, False)):
            with self.subTest(warns=warns):
                self.write("picture.txt", picture)
                for name in ("picture.inc", "picture.svg", "picture.pbm", "other.svg"):
                    self.write(name, OLD)
                result = self.run_checker("-q", "-o", "picture.inc", "--remove", "picture.svg",
                                          "--remove=picture.pbm", "picture.txt")
                self.assertEqual(result.returncode, 1 if warns else 0)
                self.assertEqual(sorted(os.listdir(self.directory)),
                                 ["other.svg", "picture.inc", "picture.txt"] if warns else
                                 ["other.svg", "picture.inc", "picture.pbm", "picture.svg", "picture.txt"])
                self.assertEqual(self.contents("picture.inc"), OLD if warns else self.bitmap2db(picture))
                if not warns:
                    self.assertEqual(self.contents("picture.svg"), OLD)

    def test_the_file_a_removed_link_names_goes_and_the_links_stay(self):
        self.write("short.txt", SHORT_LINE_7)
        os.mkdir(self.path("elsewhere"))
        for name in ("picture.inc", "picture.svg"):
            self.write(os.path.join("elsewhere", name), OLD)
            os.symlink(os.path.join("elsewhere", name), self.path(name))
        result = self.run_checker("-q", "-o", "picture.inc", "--remove=picture.svg", "short.txt")
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        self.assertEqual([os.readlink(self.path(name)) for name in ("picture.inc", "picture.svg")],
                         [os.path.join("elsewhere", name) for name in ("picture.inc", "picture.svg")])
        self.assertEqual(os.listdir(self.path("elsewhere")), ["picture.inc"])
        self.assertEqual(self.contents(os.path.join("elsewhere", "picture.inc")), OLD)

    def test_a_listing_on_standard_output_keeps_the_messages_out_of_it(self):
        for picture, status in ((ENDED_EARLY, 0), (SHORT_LINE_7, 1)):
            with self.subTest(status=status):
                self.write("picture.txt", picture)
                _, messages = self.said(picture)
                self.assertNotEqual(messages, b"")
                result = self.run_checker("-o", "-", "picture.txt")
                listing = self.bitmap2db(picture) if status == 0 else b""
                self.assertEqual((result.returncode, result.stdout, result.stderr), (status, listing, messages))

    def test_a_picture_that_cannot_be_read_leaves_the_older_listing(self):
        self.write("picture.inc", OLD)
        result = self.run_checker("-o", "picture.inc", "missing.txt")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"bitmap2db-check: missing.txt: No such file or directory\n"))
        self.assertEqual(os.listdir(self.directory), ["picture.inc"])
        self.assertEqual(self.contents("picture.inc"), OLD)

    def test_a_listing_that_cannot_be_written(self):
        self.write("picture.txt", CLEAN)
        result = self.run_checker("-o", os.path.join("missing", "picture.inc"), "picture.txt")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", f"bitmap2db-check: {os.path.join('missing', 'picture.inc')}: "
                                  "No such file or directory\n".encode()))
        self.assertEqual(os.listdir(self.directory), ["picture.txt"])

    def test_a_listing_named_as_the_picture_leaves_the_picture_as_it_is(self):
        # By its own name, another spelling of it, and a link to it; clean or
        # with a warning, which would otherwise take the picture away.
        for picture in (CLEAN, SHORT_LINE_7):
            for listing in ("picture.txt", os.path.join(".", "picture.txt"), "link.txt"):
                with self.subTest(warning=picture != CLEAN, listing=listing):
                    self.write("picture.txt", picture)
                    if listing == "link.txt" and not os.path.lexists(self.path("link.txt")):
                        if ARGS.platform == "windows":
                            continue
                        os.symlink("picture.txt", self.path("link.txt"))
                    result = self.run_checker("-o", listing, "picture.txt")
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (2, b"", f"bitmap2db-check: {listing}: is the input itself, which is neither "
                                              "replaced nor removed\n".encode()))
                    self.assertEqual(self.contents("picture.txt"), picture)

    def test_usage_errors_touch_nothing(self):
        self.write("a.txt", CLEAN)
        self.write("b.txt", SHORT_LINE_7)
        self.write("picture.inc", OLD)
        # (the arguments, the reason: the first line, whole)
        usage_errors = [(["-o", "picture.inc", "a.txt", "b.txt"],
                         b"several pictures take --label=PATTERN, each labelled by its number, as --label=walk%d"),
                        (["--remove", "picture.inc", "b.txt"], b"--remove goes with -o"),
                        (["b.txt", "-o"], b"option '-o' needs an argument"),
                        (["-o", "picture.inc", "--fix", "b.txt"], b"-o does not go with --fix or --diff"),
                        (["--diff", "-o", "picture.inc", "b.txt"], b"-o does not go with --fix or --diff"),
                        (["-f", "byte", "a.txt"], b"--format goes with -o"),
                        (["--label=logo", "--remove", "picture.inc", "a.txt"], b"--label goes with -o"),
                        (["-o", "picture.inc", "-f", "bin", "--label=logo", "a.txt"], b"-f bin takes no --label"),
                        (["-o", "-", "-f", "c", "a.txt"], b"-f c -o - needs --label, the array's name")]
        label_rule = b"--label takes a letter, then at most 30 letters, digits and '_', not '%s'"
        for label in ("2logo", "_logo", "lo-go", "lo.go", "", "x" * 32, "caf\u00e9"):
            usage_errors.append((["-o", "picture.inc", "-f", "gas", "--label=" + label, "a.txt"],
                                 label_rule % label.encode()))
        for arguments, reason in usage_errors:
            with self.subTest(arguments=arguments):
                result = self.run_checker(*arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr, b"bitmap2db-check: " + reason +
                                 b"\nTry 'bitmap2db-check --help' for more information.\n")
                self.assertEqual(self.contents("picture.inc"), OLD)

    def test_db_is_bitmap2dbs_listing_after_the_label_line(self):
        self.write("picture.txt", CLEAN)
        longest = "L" + "o_2" * 10
        for options, first in (([], b""), (["-f", "db"], b""), (["--format=db", "--label=logo"], b"logo:\r\n"),
                               (["--label", longest], longest.encode() + b":\r\n")):
            with self.subTest(options=options):
                result = self.run_checker("-o", "-", *options, "picture.txt")
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, first + self.bitmap2db(CLEAN), b""))

    def test_text_ends_its_lines_in_cr_lf_and_bin_is_the_bytes_alone(self):
        self.write("picture.txt", CONTROL_BYTES)
        for format in ("byte", "acme", "gas", "z80", "c"):
            # An array is named; on standard output, only by --label.
            for label in ([], ["--label=logo"])[format == "c":]:
                with self.subTest(format=format, label=label):
                    result = self.run_checker("-o", "-", "-f", format, *label, "picture.txt")
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertNotRegex(result.stdout, rb"(?<!\r)\n|\r(?!\n)")
                    self.assertTrue(result.stdout.endswith(b"\r\n"))
        result = self.run_checker("-o", "-", "-f", "bin", "picture.txt")
        self.assertEqual((result.returncode, result.stdout.hex(), result.stderr), (0, packed(CONTROL_BYTES).hex(), b""))

    def test_an_unknown_format_is_named_in_one_line_and_nothing_written(self):
        self.write("picture.txt", CLEAN)
        self.write("picture.inc", OLD)
        for name in ("masm", "DB", "", "c99"):
            for arguments in (["-o", "picture.inc", f"--format={name}"], ["-f", name]):
                with self.subTest(name=name, arguments=arguments):
                    result = self.run_checker(*arguments, "picture.txt")
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (2, b"", f"bitmap2db-check: unknown format '{name}': the formats are db, byte, "
                                              "acme, gas, z80, c, xbm and bin\n".encode()))
                    self.assertEqual(sorted(os.listdir(self.directory)), ["picture.inc", "picture.txt"])
                    self.assertEqual(self.contents("picture.inc"), OLD)

    def test_names_outside_ascii(self):
        name = "caf\u00e9 \u03bb.inc"
        for picture, warns in ((CLEAN, False), (SHORT_LINE_7, True)):
            with self.subTest(warns=warns):
                self.write("picture.txt", picture)
                self.write(name, OLD)
                result = self.run_checker("-q", "-o", name, "picture.txt")
                self.assertEqual((result.returncode, result.stderr), (1 if warns else 0, b""))
                self.assertEqual(self.contents(name), OLD if warns else self.bitmap2db(picture))

    @contextlib.contextmanager
    def read_only_folder(self):
        """A folder holding picture.inc where nothing can be removed: for
        root, who removes whatever the permissions say, a read-only file
        system, which needs a mount, or the test is skipped (in CI, fails)."""
        folder = self.path("read-only")
        os.mkdir(folder)
        if os.geteuid() != 0:
            self.write(os.path.join("read-only", "picture.inc"), OLD)
            os.chmod(folder, 0o555)
            try:
                yield folder, "Permission denied"
            finally:
                os.chmod(folder, 0o755)
            return
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                 capture_output=True, text=True, timeout=60)
        if mounted.returncode != 0:
            skip_or_fail(self, f"cannot mount a small file system: {mounted.stderr.strip()}")
        try:
            self.write(os.path.join("read-only", "picture.inc"), OLD)
            subprocess.run(["mount", "-o", "remount,ro", folder], check=True, timeout=60)
            yield folder, "Read-only file system"
        finally:
            subprocess.run(["umount", folder], check=True, timeout=60)

    def test_a_made_file_that_cannot_be_removed_is_trouble(self):
        if ARGS.platform != "posix":
            self.skipTest("needs POSIX permissions or mounts")
        self.write("picture.txt", SHORT_LINE_7)
        with self.read_only_folder() as (folder, reason):
            made = os.path.join(folder, "picture.inc")
            result = self.run_checker("-q", "-o", "picture.inc", f"--remove={made}", "picture.txt")
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (2, b"", f"bitmap2db-check: {made}: {reason}\n".encode()))
            self.assertEqual(self.contents(made), OLD)

    def test_what_is_no_regular_file_stays_and_a_link_stays_a_link(self):
        if ARGS.platform != "posix":
            self.skipTest("needs FIFOs and symbolic links")
        self.write("clean.txt", CLEAN)
        self.write("short.txt", SHORT_LINE_7)
        os.mkfifo(self.path("fifo"))
        result = self.run_checker("-q", "-o", "fifo", "short.txt")
        self.assertEqual((result.returncode, result.stderr), (1, b""))
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("fifo")).st_mode))
        os.mkdir(self.path("elsewhere"))
        os.symlink(os.path.join("elsewhere", "picture.inc"), self.path("link.inc"))
        # (the picture, the status, whether the link then names a listing)
        for picture, status, listed in (("short.txt", 1, False), ("clean.txt", 0, True), ("short.txt", 1, True)):
            with self.subTest(picture=picture, listed=listed):
                result = self.run_checker("-q", "-o", "link.inc", picture)
                self.assertEqual((result.returncode, result.stderr), (status, b""))
                self.assertTrue(os.path.islink(self.path("link.inc")))
                self.assertEqual(os.path.exists(self.path("link.inc")), listed)
                if listed:
                    self.assertEqual(self.contents("link.inc"), self.bitmap2db(CLEAN))


# A picture of 12 x 10 cells, its rows of two bytes, the second of them half
# padding, and its pages and tiles past its last rows: every byte of it
# differs from those beside it, from itself backwards and from its column's
# in the other layouts, so that a byte swapped, a bit reversed or a page
# transposed shows.
HAND = (b"ooo....o..oo\n"
        b".ooo..o..o.o\n"
        b"..oo.o..o..o\n"
        b"...ooo...oo.\n"
        b"....oo..ooo.\n"
        b"o....oo....o\n"
        b".o....oo..o.\n"
        b"..o....oo...\n"
        b"o..oo.oo.o..\n"
        b".o.o.o.ooo..\n")
# Its bytes, worked out by hand from the rows above.
HAND_BYTES = {
    # Each row's 8 and 4 cells, the leftmost in the top bit.
    "rows": "e1 30 72 50 34 90 1c 60 0c e0 86 10 43 20 21 80 9b 40 55 c0",
    # The same bits reversed in each byte, the leftmost in bit 0.
    "rows-lsb": "87 0c 4e 0a 2c 09 38 06 30 07 61 08 c2 04 84 01 d9 02 aa 03",
    # Rows 1 to 8, a byte a column, row 1 in bit 0; then rows 9 and 10.
    "pages": "21 43 87 0e 18 3c 62 c1 94 1a 59 27 01 02 00 03 01 02 01 03 02 03 00 00",
    # Each tile's 8 rows: the first bytes of rows 1 to 8, their second ones,
    # the first bytes of rows 9 and 10 and 6 clear rows, their second ones.
    "tiles": "e1 72 34 1c 0c 86 43 21 30 50 90 60 e0 10 20 80 9b 55 00 00 00 00 00 00 40 c0 00 00 00 00 00 00",
}
LAYOUTS = list(HAND_BYTES)


def random_picture(width, height, seed):
    """A picture of that size, each cell set or clear at random."""
    chooser = random.Random(seed)
    return b"".join(bytes(chooser.choice(b"o.") for _ in range(width)) + b"\n" for _ in range(height))


def line_values(listing):
    """The bytes of each line of a text listing that holds any, as written
    in hexadecimal after "$" or "0x"."""
    return [[int(value, 16) for value in re.findall(rb"(?:\$|0x)([0-9a-f]+)", line)]
            for line in listing.split(b"\r\n") if re.search(rb"(?:\$|0x)[0-9a-f]", line)]


class AnySize(InScratchFolder):
    """--size and --layout: a picture of any size, checked as bitmap2db
    reads one of that size, and written by -o in the layout asked for."""

    def run_checker(self, *arguments, listing=False):
        """The run, its text for people with LF line endings: standard
        output too, unless it is the listing."""
        result = subprocess.run(ARGS.command + list(arguments), capture_output=True, cwd=self.directory, timeout=120)
        if not listing:
            result.stdout = as_lf(result.stdout, ARGS.platform)
        result.stderr = as_lf(result.stderr, ARGS.platform)
        return result

    def listing(self, picture, *options, said=b""):
        """What -o - writes of the picture, which must have no warning, with
        what is said of it on standard error."""
        self.write("picture.txt", picture)
        result = self.run_checker("-o", "-", *options, "picture.txt", listing=True)
        self.assertEqual((result.returncode, result.stderr), (0, said), options)
        return result.stdout

    def test_each_layout_gives_the_bytes_worked_out_by_hand(self):
        for layout, wanted in HAND_BYTES.items():
            with self.subTest(layout=layout):
                self.assertEqual(laid_out(cells_of(HAND, 12, 10), layout).hex(" "), wanted)
                self.assertEqual(self.listing(HAND, "--size=12x10", f"--layout={layout}", "-f", "bin").hex(" "), wanted)
                listing = self.listing(HAND, "--size=12x10", f"--layout={layout}", "-f", "gas", "--label=hand")
                self.assertTrue(listing.startswith(b"hand:\r\n\t.byte 0x"), listing)
                self.assertEqual(bytes(itertools.chain(*line_values(listing))).hex(" "), wanted)

    def test_each_unit_starts_a_line_of_at_most_16_bytes(self):
        # (the size, the bytes of a row, a page and a tile)
        for width, height in ((4096, 8), (8, 4096), (84, 48), (7, 9)):
            picture = random_picture(width, height, width * height)
            cells = cells_of(picture, width, height)
            units = {"rows": (width + 7) // 8, "rows-lsb": (width + 7) // 8, "pages": width, "tiles": 8}
            for layout, unit in units.items():
                wanted = laid_out(cells, layout)
                lines = [min(16, unit - start) for _ in range(len(wanted) // unit) for start in range(0, unit, 16)]
                for format in ("db", "byte", "acme", "gas", "z80", "c") + (("xbm",) if layout == "rows-lsb" else ()):
                    with self.subTest(size=(width, height), layout=layout, format=format):
                        listing = self.listing(picture, f"--size={width}x{height}", f"--layout={layout}", "-f", format,
                                               "--label=picture")
                        values = line_values(listing)
                        self.assertEqual(" ".join(str(len(line)) for line in values), " ".join(map(str, lines)))
                        self.assertEqual(bytes(itertools.chain(*values)).hex(), wanted.hex())
                        self.assertLessEqual(max(len(line) for line in listing.split(b"\r\n")), 104)

    def test_db_is_bitmap2dbs_spelling_at_any_size(self):
        listing = self.listing(HAND, "--size=12x10")
        self.assertEqual(listing, b"\r\n" + b"".join(b".db $%x,$%x\r\n" % pair
                                                     for pair in zip(*[iter(bytes.fromhex(HAND_BYTES["rows"]))] * 2)))
        self.assertIn(b"\r\n.db $87,$c\r\n.db $4e,$a\r\n", self.listing(HAND, "--size=12x10", "--layout=rows-lsb"))

    def test_a_c_header_gives_the_size_beside_the_array_of_its_bytes(self):
        header = self.listing(HAND, "--size=12x10", "--layout=pages", "-f", "c", "--label=hand")
        self.assertIn(b"#define hand_width 12\r\n#define hand_height 10\r\n\r\nBITMAP2DB_PROGMEM\r\n"
                      b"static const unsigned char hand[24] = {\r\n    0x21, 0x43,", header)
        # At the default size, as it ever was.
        self.assertNotIn(b"_width", self.listing(CLEAN, "--size=40x32", "-f", "c", "--label=hand"))

    def test_an_xbm_is_in_rows_lsb_named_after_the_file(self):
        self.write("picture.txt", HAND)
        for layout in ([], ["--layout=rows-lsb"]):
            with self.subTest(layout=layout):
                result = self.run_checker("--size=12x10", "-f", "xbm", *layout, "-o", "my-hand.xbm", "picture.txt")
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertEqual(self.contents("my-hand.xbm"),
                                 b"#define my_hand_width 12\r\n#define my_hand_height 10\r\n"
                                 b"static unsigned char my_hand_bits[] = {\r\n" +
                                 b"".join(b"   0x%02x, 0x%02x,\r\n" % pair
                                          for pair in zip(*[iter(bytes.fromhex(HAND_BYTES["rows-lsb"]))] * 2)) +
                                 b"};\r\n")

    def test_usage_errors_of_the_size_and_the_layout_touch_nothing(self):
        self.write("picture.txt", CLEAN)
        self.write("picture.inc", OLD)
        size_rule = "--size takes WxH, each side a number of cells from 1 to 4096, not '{}'"
        usage_errors = [(["--size=" + size, "picture.txt"], size_rule.format(size))
                        for size in ("0x32", "40x0", "4097x1", "1x4097", "40", "40x", "x32", "40x32x1", "40X32", " 40x32",
                                     "+40x32", "40x-3", "0x28x32", "")]
        usage_errors += [
            (["--layout=columns", "picture.txt"], "unknown layout 'columns': the layouts are rows, rows-lsb, pages and tiles"),
            (["--layout=ROWS", "-o", "picture.inc", "picture.txt"],
             "unknown layout 'ROWS': the layouts are rows, rows-lsb, pages and tiles"),
            (["-o", "picture.inc", "-f", "xbm", "--layout=rows", "picture.txt"], "-f xbm is always in rows-lsb, not rows"),
            (["--layout=tiles", "-f", "xbm", "-o", "picture.inc", "picture.txt"], "-f xbm is always in rows-lsb, not tiles"),
            (["-o", "-", "-f", "xbm", "picture.txt"], "-f xbm -o - needs --label, the bitmap's name"),
            (["--size=12x10", "--fix", "--tab-size=13", "picture.txt"], "--tab-size takes a number of cells from 1 to 12, not '13'"),
            (["--tab-size=41", "--diff", "picture.txt"], "--tab-size takes a number of cells from 1 to 40, not '41'"),
        ]
        for arguments, reason in usage_errors:
            with self.subTest(arguments=arguments):
                result = self.run_checker(*arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr, f"bitmap2db-check: {reason}\n"
                                                "Try 'bitmap2db-check --help' for more information.\n".encode())
                self.assertEqual(self.contents("picture.inc"), OLD)
                self.assertEqual(self.contents("picture.txt"), CLEAN)

    def test_the_last_size_and_layout_given_count_and_the_layout_goes_with_any_call(self):
        self.write("picture.txt", HAND)
        for arguments in (["--size=40x32", "--size=12x10"], ["--size=12x10", "--layout=pages", "--layout=rows"]):
            with self.subTest(arguments=arguments):
                result = self.run_checker(*arguments, "-o", "-", "-f", "bin", "picture.txt", listing=True)
                self.assertEqual((result.returncode, result.stdout.hex(" ")), (0, HAND_BYTES["rows"]))
        for mode in ([], ["--fix"], ["--diff"]):
            with self.subTest(mode=mode):
                self.assert_quiet_and_clean(self.run_checker("--size=12x10", "--layout=tiles", *mode, "picture.txt"))

    def assert_quiet_and_clean(self, result):
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_a_picture_is_read_at_its_size_by_count(self):
        # (the size, the picture, what is said after the name)
        wide = random_picture(128, 64, 1)
        cases = [
            ("128x64", wide, b""),
            ("128x64", wide.replace(b"\n", b"\r\n"), b""),
            ("128x64", wide[:-1], b""),
            ("128x64", wide[:4 * 129 + 127] + wide[4 * 129 + 128:],
             b":5:128: warning: line 5 has 127 cells, not 128: every row after it is shifted 1 cell left; make it 128 cells\n"),
            ("128x64", wide[:-2] + b".o\n",
             b":64:129: warning: line 64 has 129 cells, not 128: bitmap2db ignores its last 1 cell; make it 128 cells\n"),
            ("128x64", wide[:20 * 129],
             b":20:129: warning: the picture has 20 lines, not 64: rows 21 to 64 will be clear; add the missing lines\n"),
            ("128x64", wide[:9 * 129] + b"\x1a",
             b":10:1: note: SUB (Ctrl+Z) ends the picture here: rows 10 to 64 will be clear\n"),
            ("128x64", wide + b"o\n", b":65:1: warning: line 65 is past the 64 rows of the picture, and bitmap2db ignores it;"
                                       b" delete it\n"),
            # A tab and a look-alike past the 40 cells of the default width.
            ("128x64", wide[:100] + b"\t" + wide[101:],
             b":1:101: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; draw clear pixels with '.'\n"),
            ("128x64", wide[:129 + 90] + b"#" + wide[129 + 91:],
             b":2:91: warning: '#' is a clear cell to bitmap2db, which sets only 'o'; if it marks a set pixel, draw it as 'o'\n"),
            ("7x9", random_picture(7, 9, 2), b""),
            ("7x9", random_picture(7, 9, 2)[:8 * 3],
             b":3:8: warning: the picture has 3 lines, not 9: rows 4 to 9 will be clear; add the missing lines\n"),
            ("1x1", b"o\n", b""),
            ("1x1", b"o", b""),
            ("1x1", b"oo\n", b":1:2: warning: line 1 has 2 cells, not 1: bitmap2db ignores its last 1 cell; make it 1 cell\n"),
            ("1x1", b"", b":1:1: warning: the picture is empty: every row will be clear; draw 1 line of 1 cell\n"),
            ("1x1", b"o\no\n", b":2:1: warning: line 2 is past the 1 row of the picture, and bitmap2db ignores it; delete it\n"),
            ("1x2", b"o\x1a", b":1:2: note: SUB (Ctrl+Z) ends the picture here: row 2 will be clear\n"),
            ("40x32", CLEAN, b""),
            ("41x32", CLEAN, b":1:41: warning: line 1 has 40 cells, not 41: every row after it is shifted 1 cell left; make it "
                             b"41 cells\n" + b"".join(b":%d:41: warning: line %d has 40 cells, not 41; make it 41 cells\n"
                                                      % (line, line) for line in range(2, 33))),
        ]
        for size, picture, said in cases:
            with self.subTest(size=size, said=said[:60]):
                self.write("picture.txt", picture)
                result = self.run_checker(f"--size={size}", "picture.txt")
                said = b"".join(b"picture.txt" + line + b"\n" for line in said.splitlines())
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1 if b"warning" in said else 0, said, b""))
                if b"warning" not in said:
                    width, height = map(int, size.split("x"))
                    listing = self.listing(picture, f"--size={size}", "-f", "bin", said=said)
                    self.assertEqual(listing.hex(), laid_out(cells_of(picture, width, height), "rows").hex())

    def test_a_line_names_at_most_40_runs_of_look_alikes(self):
        line = b"o" + b".O" * 60 + b"." * 7
        picture = line + b"\n" + random_picture(128, 63, 3)
        self.write("picture.txt", picture)
        result = self.run_checker("--size=128x64", "picture.txt")
        said = [b"picture.txt:1:%d: warning: 'O' is a clear cell to bitmap2db, which sets only 'o'; if it marks a set "
                b"pixel, draw it as 'o'" % column for column in range(3, 3 + 2 * 40, 2)]
        self.assertEqual((result.returncode, result.stdout.splitlines(), result.stderr), (1, said, b""))

    def test_the_largest_picture_is_checked_written_and_mended(self):
        side = 4096
        picture = random_picture(side, 1, 4) * side
        self.write("picture.txt", picture)
        result = self.run_checker(f"--size={side}x{side}", "-o", "picture.bin", "-f", "bin", "--layout=pages",
                                  "picture.txt")
        self.assert_quiet_and_clean(result)
        row = laid_out(cells_of(picture[:side + 1], side, 1), "pages")
        self.assertEqual(self.contents("picture.bin"), bytes(value * 255 for value in row) * (side // 8))
        # 16 MiB and more, past what --fix takes of a picture of the
        # default size: a tab and CR LF line endings that it mends and keeps.
        crlf = picture.replace(b"\n", b"\r\n")
        self.write("picture.txt", b"\t" + crlf[8:])
        result = self.run_checker(f"--size={side}x{side}", "--fix", "picture.txt")
        self.assert_quiet_and_clean(result)
        self.assertEqual(self.contents("picture.txt"), b"........" + crlf[8:])
        result = self.run_checker("--fix", "picture.txt")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, b"", b"bitmap2db-check: picture.txt: larger than the 16 MiB that --fix and --diff read\n"))


# Pictures of one size, each unlike the others, that a listing of several
# holds in turn.
SHEET = [HAND] + [random_picture(12, 10, seed) for seed in range(5, 8)]
TEXT_FORMATS = ["db", "byte", "acme", "gas", "z80", "c"]


class SeveralPictures(InScratchFolder):
    """-o LISTING --label=PATTERN PICTURE...: each picture's bytes after its
    own label, numbered from 0, in one listing written whole, or none when
    any picture has a warning."""

    def setUp(self):
        super().setUp()
        for number, picture in enumerate(SHEET):
            self.write(f"walk{number}.txt", picture)
        self.names = [f"walk{number}.txt" for number in range(len(SHEET))]

    def run_checker(self, *arguments, data=b"", listing=False):
        """The run, its text for people with LF line endings: standard
        output too, unless it is the listing."""
        result = subprocess.run(ARGS.command + list(arguments), input=data, capture_output=True, cwd=self.directory,
                                timeout=120)
        if not listing:
            result.stdout = as_lf(result.stdout, ARGS.platform)
        result.stderr = as_lf(result.stderr, ARGS.platform)
        return result

    def listing(self, *arguments, data=b""):
        """What -o - writes, which must say nothing."""
        result = self.run_checker("-o", "-", *arguments, data=data, listing=True)
        self.assertEqual((result.returncode, result.stderr), (0, b""), arguments)
        return result.stdout

    def drawn(self, listing, *options):
        """What db2bitmap draws of the listing with the options."""
        result = subprocess.run(ARGS.db2bitmap + list(options), input=listing, capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, b""), options)
        return as_lf(result.stdout, ARGS.platform)

    def test_each_picture_follows_its_own_label_and_db2bitmap_draws_each_back(self):
        for format in TEXT_FORMATS:
            for layout in LAYOUTS:
                with self.subTest(format=format, layout=layout):
                    shape = ["--size=12x10", f"--layout={layout}"]
                    listing = self.listing(*shape, "-f", format, "--label=walk%d", *self.names)
                    wanted = [laid_out(cells_of(picture, 12, 10), layout) for picture in SHEET]
                    self.assertEqual(bytes(itertools.chain(*line_values(listing))).hex(), b"".join(wanted).hex())
                    for number, picture in enumerate(SHEET):
                        self.assertEqual(self.drawn(listing, *shape, f"--label=walk{number}"), picture)
                    # A picture's label is its own, not a prefix of another's.
                    label = rb"^static const unsigned char (\w+)\[" if format == "c" else rb"^(\w+):\r$"
                    self.assertEqual(re.findall(label, listing, re.M), [b"walk%d" % n for n in range(len(SHEET))])

    def test_db_is_bitmap2dbs_empty_first_line_then_each_label_and_its_lines(self):
        self.write("control.txt", CONTROL_BYTES)
        listing = self.listing("--label=w%d", "-", "control.txt", data=CLEAN)
        self.assertEqual(listing, b"\r\nw0:\r\n" + self.bitmap2db(CLEAN)[2:] + b"w1:\r\n" + self.bitmap2db(CONTROL_BYTES)[2:])
        # One picture is written as it is with a label of its own.
        self.assertEqual(self.listing("--label=w%d", "-", data=CLEAN), b"w0:\r\n" + self.bitmap2db(CLEAN))

    def bitmap2db(self, picture):
        """bitmap2db's listing of a picture, its cells read at 40 x 32."""
        return subprocess.run(ARGS.bitmap2db, input=picture, capture_output=True, check=True, timeout=60).stdout

    def test_a_c_header_holds_an_array_and_a_size_a_picture_in_one_guard(self):
        header = self.listing("--size=12x10", "-f", "c", "--label=walk_%02d_a", "walk0.txt", "walk1.txt")
        self.assertEqual(re.findall(rb"^#(?:ifndef|define|endif).*$|^static.*$", header.replace(b"\r\n", b"\n"), re.M),
                         [b"#ifndef BITMAP2DB_walk__a_H", b"#define BITMAP2DB_walk__a_H", b"#ifndef BITMAP2DB_PROGMEM",
                          b"#define BITMAP2DB_PROGMEM", b"#endif",
                          b"#define walk_00_a_width 12", b"#define walk_00_a_height 10",
                          b"static const unsigned char walk_00_a[20] = {",
                          b"#define walk_01_a_width 12", b"#define walk_01_a_height 10",
                          b"static const unsigned char walk_01_a[20] = {", b"#endif"])
        self.assertIn(b"};\r\n\r\n#define walk_01_a_width", header)
        self.assertTrue(header.endswith(b"};\r\n\r\n#endif\r\n"), header[-40:])

    def test_the_pattern_numbers_the_labels_as_printf_does(self):
        self.write("blank.txt", b"." * 12 + b"\n")
        # (the pattern, how many pictures, their labels)
        cases = [("walk%d", 11, ["walk%d" % n for n in range(11)]),
                 ("walk%02d", 11, ["walk%02d" % n for n in range(11)]),
                 ("f%03d", 3, ["f000", "f001", "f002"]),
                 ("a%d_b", 2, ["a0_b", "a1_b"]),
                 ("sprite%1d", 2, ["sprite0", "sprite1"])]
        for pattern, count, labels in cases:
            with self.subTest(pattern=pattern):
                listing = self.listing("--size=12x1", "-f", "byte", f"--label={pattern}", *["blank.txt"] * count)
                self.assertEqual(re.findall(rb"^(\w+):\r$", listing, re.M), [label.encode() for label in labels])

    def test_bin_is_the_pictures_bytes_in_turn(self):
        for layout in LAYOUTS:
            with self.subTest(layout=layout):
                listing = self.listing("--size=12x10", f"--layout={layout}", "-f", "bin", *self.names)
                self.assertEqual(listing.hex(), b"".join(laid_out(cells_of(p, 12, 10), layout) for p in SHEET).hex())

    def test_standard_input_is_one_picture_among_them(self):
        operands = ["walk0.txt", "-", "walk2.txt"]
        listing = self.listing("--size=12x10", "-f", "byte", "--label=walk%d", *operands, data=SHEET[1])
        self.assertEqual(listing, self.listing("--size=12x10", "-f", "byte", "--label=walk%d", *self.names[:3]))

    def test_a_warning_in_any_picture_leaves_the_older_listing_and_names_every_warning(self):
        self.write("clean.txt", CLEAN)
        self.write("short.txt", SHORT_LINE_7)
        self.write("tab.txt", TAB_ON_LINE_2)
        # (the operands, what is said of them, on standard output)
        cases = [(["clean.txt", "short.txt", "clean.txt"], b"short.txt" + SHORT_LINE_7_MESSAGE),
                 (["short.txt", "clean.txt", "tab.txt"], b"short.txt" + SHORT_LINE_7_MESSAGE + b"tab.txt" + TAB_MESSAGE),
                 (["clean.txt", "clean.txt", "tab.txt"], b"tab.txt" + TAB_MESSAGE)]
        for operands, said in cases:
            for format in ("db", "c", "bin"):
                with self.subTest(operands=operands, format=format):
                    self.write("walk.inc", OLD)
                    self.write("walk.svg", OLD)
                    label = [] if format == "bin" else ["--label=walk%d"]
                    result = self.run_checker("-o", "walk.inc", "-f", format, *label, "--remove=walk.svg", *operands)
                    self.assertEqual((result.returncode, result.stdout, result.stderr), (1, said, b""))
                    self.assertEqual(self.contents("walk.inc"), OLD)
                    self.assertFalse(os.path.exists(self.path("walk.svg")))
                    quiet = self.run_checker("-q", "-o", "-", "-f", format, *label, *operands)
                    self.assertEqual((quiet.returncode, quiet.stdout, quiet.stderr), (1, b"", b""))
        # A picture that cannot be read is trouble, and every other one is
        # still checked.
        result = self.run_checker("-o", "walk.inc", "--label=walk%d", "short.txt", "missing.txt", "tab.txt")
        self.assertEqual((result.returncode, result.stdout), (2, b"short.txt" + SHORT_LINE_7_MESSAGE + b"tab.txt" + TAB_MESSAGE))
        self.assertRegex(result.stderr, error_pattern("bitmap2db-check", "missing.txt"))
        self.assertEqual(self.contents("walk.inc"), OLD)
        # On standard output, nothing of a listing, and the messages beside it.
        result = self.run_checker("-o", "-", "--label=walk%d", "clean.txt", "short.txt")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", b"short.txt" + SHORT_LINE_7_MESSAGE))

    def test_the_listing_named_as_any_picture_is_refused_before_anything_is_read(self):
        if ARGS.platform != "windows":
            os.symlink("walk2.txt", self.path("link.txt"))
        # (the arguments, the name refused)
        cases = [(["-o", "walk2.txt"], "walk2.txt"), (["-o", os.path.join(".", "walk3.txt")], os.path.join(".", "walk3.txt")),
                 (["-o", "walk.inc", "--remove=walk1.txt"], "walk1.txt")]
        if ARGS.platform != "windows":
            cases.append((["-o", "link.txt"], "link.txt"))
        for arguments, name in cases:
            with self.subTest(arguments=arguments):
                self.write("walk.inc", OLD)
                result = self.run_checker(*arguments, "--label=walk%d", "--size=12x10", "walk0.txt", "-", *self.names[1:],
                                          data=b"what standard input holds")
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, b"", f"bitmap2db-check: {name}: is the input itself, which is neither replaced nor "
                                          "removed\n".encode()))
                for number, picture in enumerate(SHEET):
                    self.assertEqual(self.contents(f"walk{number}.txt"), picture)
                self.assertEqual(self.contents("walk.inc"), OLD)

    def test_usage_errors_touch_nothing(self):
        rule = "a letter, then at most 30 letters, digits and '_'"
        # (the arguments, the reason: the first line, whole)
        usage_errors = [
            (["--label=walk"], "--label=walk labels one picture: label several by a pattern, as --label=walk%d"),
            (["-f", "c"], "several pictures take --label=PATTERN, each labelled by its number, as --label=walk%d"),
            (["-f", "xbm", "--label=walk%d"], "-f xbm holds one picture: give several -f c --layout=rows-lsb"),
            (["-f", "bin", "--label=walk%d"], "-f bin takes no --label"),
            (["--label=walk%d%d"], "the pattern 'walk%d%d' holds more than one %d: each label's number goes in its one "
                                   "%d, as in walk%d or walk%02d"),
            (["--label=walk%x"], "the pattern 'walk%x' holds '%x': a label's number is written by %d, %Nd or %0Nd, N at "
                                 "most 64, and a '%' by %%"),
            (["--label=walk%%"], "the pattern 'walk%%' holds no %d: each label's number goes in its one %d, as in walk%d "
                                 "or walk%02d"),
            (["--label=%dwalk"], f"--label=%dwalk labels picture 0 '0walk', where a label takes {rule}"),
            (["--label=walk%3d"], f"--label=walk%3d labels picture 0 'walk  0', where a label takes {rule}"),
            (["--label=w%%%d"], f"--label=w%%%d labels picture 0 'w%0', where a label takes {rule}"),
            # Its first ten labels of 31 characters, the eleventh of 32.
            (["--label=walk_the_whole_long_way_round_%d", "walk0.txt"] + ["walk1.txt"] * 10,
             f"--label=walk_the_whole_long_way_round_%d labels picture 10 'walk_the_whole_long_way_round_10', where a "
             f"label takes {rule}"),
            (["--label=walk%d", "-", "walk1.txt", "-"], "'-' given more than once: standard input is one picture, read once"),
        ]
        for arguments, reason in usage_errors:
            with self.subTest(arguments=arguments):
                self.write("walk.inc", OLD)
                operands = [] if any(a.endswith(".txt") or a == "-" for a in arguments) else self.names
                result = self.run_checker("-o", "walk.inc", "--size=12x10", *arguments, *operands)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr, f"bitmap2db-check: {reason}\n"
                                                "Try 'bitmap2db-check --help' for more information.\n".encode())
                self.assertEqual(self.contents("walk.inc"), OLD)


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
        parser.add_argument("--bitmap2db", required=True, help="the program whose listings -o must match")
        parser.add_argument("--db2bitmap", required=True, help="the program that draws a listing back")

    ARGS, _ = arguments(__doc__, extra)
    ARGS.bitmap2db = ARGS.command[:-1] + [ARGS.bitmap2db]
    ARGS.db2bitmap = ARGS.command[:-1] + [ARGS.db2bitmap]
    return run_suite(Checker, Listing, AnySize, SeveralPictures, Console)


if __name__ == "__main__":
    sys.exit(main())
