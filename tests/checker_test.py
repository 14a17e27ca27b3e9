"""bitmap2db-check as a user runs it: its operands and options, its messages
on standard output, its errors on standard error and its exit status; and
with -o, the listing it writes of a picture without a warning."""

import contextlib
import gzip
import os
import re
import shlex
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from program import (CLEAN, CLEAN_LINES, SHORT_LINE_7, SHORT_LINE_7_MESSAGE, TAB_MESSAGE, TAB_ON_LINE_2, InScratchFolder,
                     arguments, as_lf, error_pattern, example, packed)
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
        usage_errors = [(["-o", "picture.inc", "a.txt", "b.txt"], b"extra operand 'b.txt': -o takes one picture"),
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
                                              "acme, gas, z80, c and bin\n".encode()))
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

    ARGS, _ = arguments(__doc__, extra)
    ARGS.bitmap2db = ARGS.command[:-1] + [ARGS.bitmap2db]
    return run_suite(Checker, Listing, Console)


if __name__ == "__main__":
    sys.exit(main())
