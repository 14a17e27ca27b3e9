"""The files a companion is named on its command line, run for one of them.
Its -o output goes wherever the name leads and is written whole or not at
all: - is standard output, a FIFO or a device is written straight into, a
symbolic link is followed to the file it names, which is replaced while the
link stays, a replaced file keeps its permissions, and after any failure the
old file is as it was with nothing left beside it. A name outside ASCII is
read, written and said in UTF-8, under wine too."""

import collections
import errno
import os
import pwd
import re
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from program import arguments, example, traced
from suite import run_suite

ARGS = None
PROGRAM = None

CLEAN_LINES = [("." * row + "o" + "." * 40)[:40] for row in range(32)]
TAB_ON_LINE_2 = "".join(line + "\n" for line in CLEAN_LINES).replace("\n.", "\n\t", 1).encode()

# A companion with -o: what it is given on standard input, its other
# arguments, and what it then writes.
Writer = collections.namedtuple("Writer", "data arguments written")
# A blank PBM, which img2bitmap draws as a blank picture.
BLANK_PBM = b"P4\n40 32\n" + bytes(160)
BLANK_PICTURE = 32 * (b"." * 40 + b"\n")

WRITERS = {
    "bitmap2db-check": Writer(example("smiley.txt"), [], example("smiley.inc")),
    "db2bitmap": Writer(example("smiley.inc"), [], example("smiley.txt")),
    "img2bitmap": Writer(BLANK_PBM, [], BLANK_PICTURE),
}

# A file a companion reads: what is in it, the status, and what the program
# says of it on standard output, given the file's name.
Reader = collections.namedtuple("Reader", "data status says")
READERS = {
    "bitmap2db-check": Reader(TAB_ON_LINE_2, 1, lambda name: (
        f"{name}:2:1: warning: a tab is 1 clear cell to bitmap2db, however wide it looks; "
        "draw clear pixels with '.'\n").encode()),
    "db2bitmap": Reader(example("smiley.inc"), 0, lambda name: example("smiley.txt")),
    "img2bitmap": Reader(BLANK_PBM, 0, lambda name: BLANK_PICTURE),
}

# What each companion refuses, with the status it then has: a faulty
# input, after which one that has --remove takes away what it names.
FAULTY = {
    "bitmap2db-check": (TAB_ON_LINE_2, 1),
    "db2bitmap": (b"no listing\n", 1),
    "img2bitmap": (b"no image\n", 1),
}
REMOVERS = {"bitmap2db-check", "img2bitmap"}
THE_INPUT = "is the input itself, which is neither replaced nor removed"
STANDARD_INPUT = "is the file standard input reads, which is neither replaced nor removed"

# Latin, Greek and CJK: no one ANSI code page holds all three.
NAMES = ["café.txt", "Ελληνικά.txt", "図.inc"]
OLD = b"what was there before\n"
# As wine turns the command line and file names into UTF-16 by the locale,
# one in UTF-8, whatever the machine's; natively it changes nothing here.
ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8")
# A normal user, whom the tests run the program as too when they run as root.
NOBODY = pwd.getpwnam("nobody")


def as_lf(text):
    return text.replace(b"\r\n", b"\n") if ARGS.platform == "windows" else text


class Case(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.directory)
        # Open to the normal user some cases run the program as.
        os.chmod(self.directory, 0o755)

    def path(self, *names):
        return os.path.join(self.directory, *names)

    def file(self, name, data=OLD, mode=None):
        with open(self.path(name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(self.path(name), mode)
        return self.path(name)

    def contents(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def files(self):
        """Everything in the test's folder, by its path there."""
        found = []
        for top, folders, names in os.walk(self.directory):
            found += [os.path.relpath(os.path.join(top, name), self.directory) for name in folders + names]
        return sorted(found)

    def run_program(self, *operands, data=b"", stdin=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE, user=None,
                    umask=None, command=None):
        def start():
            if umask is not None:
                os.umask(umask)
            if user:
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)

        # Standard input is the data, or a file given.
        streams = {"stdin": stdin} if stdin is not None else {"input": data}
        result = subprocess.run((command or ARGS.command) + list(operands), stdout=stdout, stderr=stderr,
                                cwd=self.directory, env=ENVIRONMENT, timeout=60, preexec_fn=start, **streams)
        if result.stderr is not None:
            result.stderr = as_lf(result.stderr)
        return result

    def clear(self):
        """Empties the test's folder."""
        for name in os.listdir(self.directory):
            path = self.path(name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)

    def at_console(self, *operands, data=b""):
        """The program's result, with standard error on a terminal, and what
        the terminal shows, as plain lines. Under wine the terminal is the
        program's console; standard output stays a pipe."""
        master, terminal = os.openpty()
        try:
            result = subprocess.run(ARGS.command + list(operands), input=data, stdout=subprocess.PIPE,
                                    stderr=terminal, cwd=self.directory, env=ENVIRONMENT, timeout=60)
        finally:
            os.close(terminal)
        shown = b""
        try:
            # Until it has all shown: the terminal closed, or quiet a while.
            while select.select([master], [], [], 2)[0]:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            os.close(master)
        # Wine's console moves the cursor over the spaces of a line.
        shown = re.sub(rb"\x1b\[(\d*)C", lambda move: b" " * int(move.group(1) or 1), shown)
        return result, re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\r", b"", shown)

    def users(self):
        """Who runs the program: the test's own user; when that is root, a
        normal user too."""
        return [None, NOBODY] if os.geteuid() == 0 else [None]

    def give(self, user, *names):
        """The test's folder and the files named in it, the user's."""
        if user:
            for path in (self.directory,) + tuple(self.path(name) for name in names):
                mode = os.stat(path).st_mode
                os.chown(path, user.pw_uid, user.pw_gid)
                # A change of owner clears the set-id bits.
                os.chmod(path, mode)


class Writing(Case):
    def setUp(self):
        if PROGRAM not in WRITERS:
            self.skipTest(f"{PROGRAM} has no -o")
        super().setUp()
        self.writer = WRITERS[PROGRAM]

    def write_to(self, target, **options):
        return self.run_program(*self.writer.arguments, "-o", target, data=self.writer.data, **options)

    def assert_written(self, result, stdout=b""):
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, stdout, b""))

    def assert_trouble(self, result, name, reason):
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (2, b"", f"{PROGRAM}: {name}: {reason}\n"))


class TheInput(Writing):
    """An output, or a file to remove, that is the input is refused before
    anything is read, by whatever name or link it is given: status 2, one
    line, every file as it was."""

    def test_an_output_or_a_file_to_remove_that_is_the_input_is_refused(self):
        faulty, _ = FAULTY[PROGRAM]
        # How the output names the input, which is "picture" or, for None,
        # the file behind standard input.
        names = [("picture", "picture"), ("picture", os.path.join(".", "picture")), ("picture", "link"),
                 ("picture", "hard link"), (None, "picture"), (None, "link"), (None, "hard link")]
        for data in (self.writer.data, faulty):
            for operand, name in names:
                options = [["-o", name]]
                if PROGRAM in REMOVERS:
                    options += [["-o", "out", f"--remove={name}"], ["-o", "out", "--remove=made", f"--remove={name}"]]
                for option in options:
                    with self.subTest(faulty=data == faulty, operand=operand, options=option):
                        self.clear()
                        self.file("picture", data)
                        os.symlink("picture", self.path("link"))
                        os.link(self.path("picture"), self.path("hard link"))
                        made = ["out", "made"] if len(option) > 2 else []
                        for other in made:
                            self.file(other)
                        with open(self.path("picture") if operand is None else os.devnull, "rb") as stdin:
                            result = self.run_program(*self.writer.arguments, *option, *([operand] if operand else []),
                                                      stdin=stdin)
                        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                         (2, b"", f"{PROGRAM}: {name}: {THE_INPUT}\n"))
                        self.assertEqual(self.contents("picture"), data)
                        self.assertTrue(os.path.islink(self.path("link")))
                        self.assertEqual(self.files(), sorted(["hard link", "link", "picture"] + made))
                        for other in made:
                            self.assertEqual(self.contents(other), OLD)

    def test_the_file_standard_input_reads_is_kept_while_another_input_is_read(self):
        # By its own name, and on POSIX systems by the stream's names, through
        # links of the test's own to where /dev/stdin and /dev/fd lead.
        names = ["stdin file"]
        if ARGS.platform == "posix":
            os.symlink(os.readlink("/dev/stdin"), self.path("stdin"))
            os.symlink(os.readlink("/dev/fd"), self.path("fd"))
            names += ["stdin", os.path.join("fd", "0")]
        self.file("picture", self.writer.data)
        for name in names:
            options = [["-o", name]]
            if PROGRAM in REMOVERS:
                options += [["-o", "out", f"--remove={name}"]]
            for option in options:
                with self.subTest(name=name, options=option):
                    self.file("stdin file")
                    with open(self.path("stdin file"), "rb") as stdin:
                        result = self.run_program(*self.writer.arguments, *option, "picture", stdin=stdin)
                    self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                     (2, b"", f"{PROGRAM}: {name}: {STANDARD_INPUT}\n"))
                    self.assertEqual(self.contents("stdin file"), OLD)
                    self.assertNotIn("out", self.files())

    def test_a_device_that_is_the_input_too_is_written_into(self):
        # Nothing there is replaced or removed.
        if ARGS.platform != "posix":
            self.skipTest("needs a POSIX system")
        _, status = FAULTY[PROGRAM]
        with open(os.devnull, "rb") as stdin:
            result = self.run_program(*self.writer.arguments, "-o", os.devnull, stdin=stdin)
        self.assertEqual(result.returncode, status)
        self.assertNotIn(THE_INPUT.encode(), result.stderr)

    def test_another_file_of_that_name_or_those_bytes_is_no_input(self):
        faulty, status = FAULTY[PROGRAM]
        os.mkdir(self.path("other"))
        self.file("picture", self.writer.data)
        self.file("copy", self.writer.data)
        self.file(os.path.join("other", "picture"))
        result = self.run_program(*self.writer.arguments, "-o", os.path.join("other", "picture"), "picture")
        self.assert_written(result)
        self.assertEqual(self.contents(os.path.join("other", "picture")), self.writer.written)
        if PROGRAM in REMOVERS:
            self.file("picture", faulty)
            quiet = ["-q"] if PROGRAM == "bitmap2db-check" else []
            result = self.run_program(*quiet, "-o", "out", "--remove=copy", "picture")
            self.assertEqual(result.returncode, status)
            self.assertEqual(self.files(), ["other", os.path.join("other", "picture"), "picture"])


class StreamNames(Case):
    """A name of standard output or standard error is that stream, which is
    never removed, nor the file behind it; nor is a file named "-"."""

    def setUp(self):
        if PROGRAM not in REMOVERS:
            self.skipTest(f"{PROGRAM} removes nothing")
        super().setUp()

    def removing(self, name, stream, user=None):
        """Runs the program on a faulty input with --remove=name and, for
        the checker, with -o name, which it removes after a warning, the
        stream (None, "stdout" or "stderr") appending to the file "file",
        which must stay with what it held."""
        faulty, status = FAULTY[PROGRAM]
        runs = [["-o", "out", f"--remove={name}"]] + ([["-q", "-o", name]] if PROGRAM == "bitmap2db-check" else [])
        for options in runs:
            with self.subTest(name=name, options=options, user=user and user.pw_name):
                self.file("file")
                self.give(user, "file")
                output = os.open(self.path("file"), os.O_WRONLY | os.O_APPEND)
                try:
                    result = self.run_program(*options, data=faulty, user=user, **({stream: output} if stream else {}))
                finally:
                    os.close(output)
                self.assertEqual(result.returncode, status)
                self.assertTrue(os.path.isfile(self.path("file")), self.files())
                self.assertTrue(self.contents("file").startswith(OLD))
                os.remove(self.path("file"))

    def test_a_file_named_dash_stays(self):
        self.file("-")
        for stream in (None, "stdout"):
            self.removing("-", stream)
            self.assertEqual(self.contents("-"), OLD)

    def test_the_file_behind_a_stream_by_its_own_name_stays(self):
        for stream in ("stdout", "stderr"):
            self.removing("file", stream)

    def test_dev_stdout_and_the_like_are_the_streams(self):
        if ARGS.platform != "posix":
            self.skipTest("needs a POSIX system")
        for user in self.users():
            # As root, by links of the test's own to where the system's
            # lead, so that a fault removes no file of the system.
            own = user is None and os.geteuid() == 0
            for name, stream in (("/dev/stdout", "stdout"), ("/dev/stderr", "stderr"), ("/dev/fd/1", "stdout"),
                                 ("/dev/fd/2", "stderr")):
                if own:
                    # /dev/fd/1 as fd/1, beside a link fd to where /dev/fd leads.
                    system = os.path.dirname(name) if name.startswith("/dev/fd/") else name
                    link = self.path(os.path.basename(system))
                    if not os.path.lexists(link):
                        os.symlink(os.readlink(system), link)
                    name = os.path.join(link, os.path.basename(name)) if system != name else link
                self.removing(name, stream, user)
                self.assertTrue(os.path.islink(name))


class PosixWriting(Writing):
    def setUp(self):
        if ARGS.platform != "posix":
            self.skipTest("needs a POSIX system")
        super().setUp()

    def system_files(self, path):
        """Who writes to a file of the system, and by what name. A normal
        user, who cannot replace it, by the system's own name; root by the
        name of a copy of its own in the test's folder, the same device or
        a link to the same place, so that a fault replaces no file of the
        system, and by the system's name as the normal user."""
        if os.geteuid() != 0:
            return [(None, path)]
        copy = self.path(os.path.basename(path))
        status = os.lstat(path)
        if stat.S_ISLNK(status.st_mode):
            os.symlink(os.readlink(path), copy)
        else:
            try:
                os.mknod(copy, status.st_mode, status.st_rdev)
            except PermissionError:
                # A root that may make no device, as in some containers.
                return [(NOBODY, path)]
        return [(None, copy), (NOBODY, path)]


class Targets(Writing):
    """Every kind of target, each written as what it is."""

    def test_dash_is_standard_output(self):
        self.assert_written(self.write_to("-"), self.writer.written)
        self.assertEqual(self.files(), [])

    def test_a_name_as_long_as_a_name_may_be(self):
        # The new file beside it cannot take the name and a suffix; under
        # wine, the system's limit is Windows' own.
        name = "n" * os.pathconf(self.directory, "PC_NAME_MAX")
        for before in (None, OLD):
            with self.subTest(before=before):
                if before:
                    self.file(name, before)
                self.assert_written(self.write_to(name))
                self.assertEqual(self.contents(name), self.writer.written)
                self.assertEqual(self.files(), [name])

    def test_a_folder_is_neither_written_nor_removed(self):
        os.mkdir(self.path("folder"))
        faulty, status = FAULTY[PROGRAM]
        # (what is read, the options)
        quiet = ["-q"] if PROGRAM == "bitmap2db-check" else []
        runs = [(self.writer.data, ["-o", "folder"])]
        if PROGRAM in REMOVERS:
            runs += [(faulty, quiet + ["-o", "out.txt", "--remove=folder"])]
        for data, options in runs:
            with self.subTest(options=options, faulty=data == faulty):
                result = self.run_program(*self.writer.arguments, *options, data=data)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                said = result.stderr.decode().splitlines(keepends=True)
                self.assertEqual(said[-1], f"{PROGRAM}: folder: Is a directory\n")
                self.assertEqual(len(said), 2 if PROGRAM == "img2bitmap" and data == faulty else 1, said)
                self.assertEqual(self.files(), ["folder"])

    def test_a_link_is_followed_to_the_file_it_names_which_is_replaced(self):
        # Windows takes a link to nothing, which it cannot follow, as a name
        # where nothing is; its permissions are no mode bits.
        posix = ARGS.platform == "posix"
        # (what, the links: name and where it points, "{}" for the test's
        # folder; the operand; the file replaced or made)
        for what, links, operand, replaced in (
                ("a link to a file", {"link": "file.txt"}, "link", "file.txt"),
                ("a chain of relative links through folders",
                 {"link": "sub/one", "sub/one": "../other/two", "other/two": "../file.txt"}, "link", "file.txt"),
                ("a chain of absolute links", {"link": "{}/sub/one", "sub/one": "{}/file.txt"}, "link", "file.txt"),
                ("a relative link named from another folder", {"sub/link": "../other/file.txt"}, "sub/link",
                 "other/file.txt"),
                ("an absolute name for a relative link", {"sub/link": "one", "sub/one": "../file.txt"},
                 "{}/sub/link", "file.txt"),
                ("a link to nothing", {"link": "new.txt"}, "link", "new.txt"),
                ("a chain to nothing in another folder", {"link": "sub/one", "sub/one": "../other/new.txt"},
                 "link", "other/new.txt")):
            made = "new" in replaced
            if made and not posix:
                continue
            with self.subTest(what):
                self.clear()
                for folder in ("sub", "other"):
                    os.mkdir(self.path(folder))
                self.file("file.txt", mode=0o640)
                self.file("other/file.txt", mode=0o640)
                for name, target in links.items():
                    os.symlink(target.format(self.directory), self.path(name))
                before = self.files()
                self.assert_written(self.write_to(operand.format(self.directory), umask=0o022))
                self.assertEqual(self.contents(replaced), self.writer.written)
                if posix:
                    self.assertEqual(os.stat(self.path(replaced)).st_mode & 0o7777, 0o644 if made else 0o640)
                for name, target in links.items():
                    self.assertEqual(os.readlink(self.path(name)), target.format(self.directory))
                self.assertEqual(self.files(), sorted(before + ([replaced] if made else [])))


class PosixTargets(PosixWriting):
    def test_a_fifo_is_written_straight_into_and_stays_a_fifo(self):
        os.mkfifo(self.path("fifo"))
        os.symlink("fifo", self.path("link"))
        for operand in ("fifo", "link"):
            with self.subTest(operand=operand):
                # Open before the program starts, so that its open finds a
                # reader; what the FIFO gets waits in it until read.
                reader = os.open(self.path("fifo"), os.O_RDONLY | os.O_NONBLOCK)
                try:
                    result = self.write_to(operand)
                    received = b""
                    while chunk := os.read(reader, 65536):
                        received += chunk
                except BlockingIOError:
                    pass
                finally:
                    os.close(reader)
                self.assert_written(result)
                self.assertEqual(received, self.writer.written)
                self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("fifo")).st_mode))
                self.assertEqual(os.readlink(self.path("link")), "fifo")
                self.assertEqual(self.files(), ["fifo", "link"])

    def test_a_device_is_written_straight_into_and_stays_a_device(self):
        for device, reason in (("/dev/null", None), ("/dev/full", "No space left on device")):
            writers = self.system_files(device)
            copies = [os.path.basename(path) for _, path in writers if path != device]
            for user, path in writers:
                with self.subTest(path=path, user=user and user.pw_name):
                    result = self.write_to(path, user=user)
                    if reason:
                        self.assert_trouble(result, path, reason)
                    else:
                        self.assert_written(result)
                    after = os.lstat(path)
                    self.assertTrue(stat.S_ISCHR(after.st_mode))
                    self.assertEqual(after.st_rdev, os.stat(device).st_rdev)
                    self.assertEqual(self.files(), copies)
            self.clear()

    def test_dev_stdout_and_dev_stderr_are_those_streams_wherever_they_go(self):
        # (where the stream goes, what is there before)
        for stream, name in (("stdout", "standard output"), ("stderr", "standard error")):
            other = "stderr" if stream == "stdout" else "stdout"
            for place, before in (("a pipe", None), ("a file", OLD), ("a file it appends to", b"earlier lines\n")):
                for user, path in self.system_files(f"/dev/{stream}"):
                    with self.subTest(stream=stream, place=place, path=path, user=user and user.pw_name):
                        if place == "a pipe":
                            result = self.write_to(path, user=user)
                            self.assertEqual(getattr(result, stream), self.writer.written)
                        else:
                            self.file(name, before)
                            appending = place == "a file it appends to"
                            output = os.open(self.path(name), os.O_WRONLY | (os.O_APPEND if appending else os.O_TRUNC))
                            try:
                                result = self.write_to(path, user=user, **{stream: output})
                            finally:
                                os.close(output)
                            self.assertEqual(self.contents(name), (before if appending else b"") + self.writer.written)
                            os.remove(self.path(name))
                        self.assertEqual((result.returncode, getattr(result, other)), (0, b""))
                        self.assertTrue(os.path.islink(path))
                        self.assertEqual(self.files(), [stream] if os.geteuid() == 0 else [])
                self.clear()

    def test_a_name_that_leads_nowhere(self):
        os.symlink("loop", self.path("loop"))
        self.file("file.txt")
        for operand, reason in (("loop", "Too many levels of symbolic links"),
                                ("file.txt/out.txt", "Not a directory"),
                                ("missing/out.txt", "No such file or directory")):
            with self.subTest(operand=operand):
                self.assert_trouble(self.write_to(operand), operand, reason)
                self.assertEqual(self.contents("file.txt"), OLD)
                self.assertEqual(self.files(), ["file.txt", "loop"])



class Permissions(PosixWriting):
    def test_a_replaced_file_keeps_its_permissions_and_a_new_one_gets_the_umasks(self):
        # (what is there before: None for nothing, else its mode; umask; mode after)
        for before, mask, mode in ((None, 0o022, 0o644), (None, 0o077, 0o600), (None, 0o002, 0o664),
                                   (0o640, 0o022, 0o640), (0o600, 0o002, 0o600), (0o755, 0o077, 0o755),
                                   (0o2775, 0o022, 0o2775)):
            for user in self.users():
                with self.subTest(before=before and oct(before), umask=oct(mask), user=user and user.pw_name):
                    if before is not None:
                        self.file("out.txt", mode=before)
                    self.give(user, *(["out.txt"] if before is not None else []))
                    self.assert_written(self.write_to("out.txt", umask=mask, user=user))
                    self.assertEqual(os.stat(self.path("out.txt")).st_mode & 0o7777, mode)
                    self.assertEqual(self.contents("out.txt"), self.writer.written)
                    self.assertEqual(self.files(), ["out.txt"])
                    os.remove(self.path("out.txt"))

    def test_root_keeps_the_owner_of_a_file_it_replaces(self):
        if os.geteuid() != 0:
            self.skipTest("needs root")
        self.file("out.txt", mode=0o640)
        os.chown(self.path("out.txt"), NOBODY.pw_uid, NOBODY.pw_gid)
        self.assert_written(self.write_to("out.txt"))
        after = os.stat(self.path("out.txt"))
        self.assertEqual((after.st_uid, after.st_gid, after.st_mode & 0o7777), (NOBODY.pw_uid, NOBODY.pw_gid, 0o640))
        self.assertEqual(self.contents("out.txt"), self.writer.written)


class WriteProtected(Writing):
    """A file that its user has said is not to be written, by its mode bits
    or on Windows its read-only attribute, is neither replaced nor removed,
    also by root, who may write anything: status 2, one line that says so,
    and the file as it was."""

    SAID = "is write-protected, and so neither replaced nor removed"

    def runs(self):
        """(the options, what is read, the lines said before the one of the
        file "kept"): -o, and after a faulty input --remove."""
        faulty, _ = FAULTY[PROGRAM]
        runs = [(["-o", "kept"], self.writer.data, 0)]
        if PROGRAM in REMOVERS:
            quiet = ["-q"] if PROGRAM == "bitmap2db-check" else []
            runs.append((quiet + ["-o", "out.txt", "--remove=kept"], faulty, 1 if PROGRAM == "img2bitmap" else 0))
        return runs

    def assert_kept(self, result, name, mode, before):
        said = result.stderr.decode().splitlines(keepends=True)
        self.assertEqual((result.returncode, result.stdout, said[before:]), (2, b"", [f"{PROGRAM}: {name}: {self.SAID}\n"]))
        self.assertEqual(self.contents("kept"), OLD)
        self.assertEqual(os.stat(self.path("kept")).st_mode & 0o7777, mode)

    def test_a_file_with_no_write_bit_is_kept_from_everyone(self):
        # A link to it too; under wine a mode with no write bit is the
        # read-only attribute.
        names = ["kept", "link"] if ARGS.platform == "posix" else ["kept"]
        for options, data, before in self.runs():
            for name in names:
                for mode in (0o444, 0o400, 0o555):
                    # Wine runs as the user whose prefix it is.
                    for user in self.users() if ARGS.platform == "posix" else [None]:
                        with self.subTest(options=options, name=name, mode=oct(mode), user=user and user.pw_name):
                            self.clear()
                            self.file("kept", mode=mode)
                            if name == "link":
                                os.symlink("kept", self.path("link"))
                            self.give(user, "kept")
                            arguments = [option.replace("kept", name) for option in options]
                            result = self.run_program(*self.writer.arguments, *arguments, data=data, user=user)
                            self.assert_kept(result, name, mode, before)
                            self.assertEqual(self.files(), sorted(["kept"] + (["link"] if name == "link" else [])))

    def test_another_users_file_it_may_not_write_is_kept_from_that_user_alone(self):
        # Root's file, which the normal user may read but not write, as its
        # group and everyone's bits say; root itself replaces it.
        if ARGS.platform != "posix" or os.geteuid() != 0:
            self.skipTest("needs root, to run a normal user beside it")
        for options, data, before in self.runs():
            with self.subTest(options=options):
                self.clear()
                self.file("kept", mode=0o664)
                self.give(NOBODY)
                result = self.run_program(*self.writer.arguments, *options, data=data, user=NOBODY)
                self.assert_kept(result, "kept", 0o664, before)
                self.assertEqual(self.files(), ["kept"])
                result = self.run_program(*self.writer.arguments, *options, data=data)
                self.assertNotIn(self.SAID.encode(), result.stderr)
                self.assertEqual(os.path.exists(self.path("kept")), "--remove=kept" not in options)

    def test_the_read_only_attribute_keeps_a_file(self):
        if ARGS.platform != "windows":
            self.skipTest("an attribute of Windows")
        attrib = ARGS.command[:-1] + ["attrib"]
        for options, data, before in self.runs():
            with self.subTest(options=options):
                self.clear()
                self.file("kept")
                subprocess.run(attrib + ["+r", "kept"], cwd=self.directory, env=ENVIRONMENT, check=True,
                               capture_output=True, timeout=60)
                result = self.run_program(*self.writer.arguments, *options, data=data)
                self.assert_kept(result, "kept", 0o444, before)
                shown = subprocess.run(attrib + ["kept"], cwd=self.directory, env=ENVIRONMENT, check=True,
                                       capture_output=True, timeout=60).stdout
                self.assertIn(b"R", shown[:shown.index(b":\\") - 1], shown)
                self.assertEqual(self.files(), ["kept"])


class Failures(PosixWriting):
    """A call on the new file fails, made to by strace: the program is run
    once to count the calls of that kind before the one on the new file,
    whose name it makes up as it runs, then again with that one failing."""

    def calls(self, log):
        with open(log) as f:
            return [line for line in f.read().splitlines() if re.match(r"\w+\(", line)]

    def failing(self, call, error, before):
        """The program's result when its call on the new file beside
        out.txt fails, with before in out.txt, or no out.txt for None."""
        target, log = self.path("out.txt"), self.path("log")
        # The new file is the target's name and a suffix.
        new_file = re.escape(target) + r"\.\w{6}\b"
        if before:
            self.file("out.txt", before)
        self.assert_written(self.write_to(target, command=traced(self, ARGS.command, "-y", "-o", log)))
        calls = self.calls(log)
        touching = [line for line in calls if re.match(call + r"\(", line) and re.search(new_file, line)]
        self.assertTrue(touching, f"no {call} on the new file among {calls}")
        name = touching[0].split("(")[0]
        count = [line for line in calls if line.startswith(name + "(")].index(touching[0]) + 1
        os.remove(target)
        if before:
            self.file("out.txt", before)
        result = self.write_to(target, command=traced(self, ARGS.command, "-y", "-o", log,
                                                      "-e", f"inject={name}:error={error}:when={count}"))
        injected = [line for line in self.calls(log) if "(INJECTED)" in line]
        self.assertEqual(len(injected), 1, injected)
        self.assertRegex(injected[0], new_file)
        os.remove(log)
        return result

    def test_a_failed_call_on_the_new_file_leaves_the_old_one_as_it_was(self):
        # (the call, its error, the reason said, and whether it is said of
        # the folder, which would not take the new file, or of the output)
        for call, error, reason, of_folder in (("openat", "EACCES", "Permission denied", True),
                                               ("openat", "ENOSPC", "No space left on device", False),
                                               ("fchmod", "EPERM", "Operation not permitted", False),
                                               ("write", "ENOSPC", "No space left on device", False),
                                               ("close", "EIO", "Input/output error", False),
                                               ("rename\\w*", "EACCES", "Permission denied", False)):
            for before in (OLD, None):
                with self.subTest(call=call, error=error, before=before):
                    self.assert_trouble(self.failing(call, error, before),
                                        self.directory if of_folder else self.path("out.txt"), reason)
                    self.assertEqual(self.files(), ["out.txt"] if before else [])
                    if before:
                        self.assertEqual(self.contents("out.txt"), before)
                    self.clear()


class WindowsTargets(Writing):
    def setUp(self):
        if ARGS.platform != "windows":
            self.skipTest("device names of Windows")
        super().setUp()

    def test_nul_takes_everything_in_any_folder(self):
        os.mkdir(self.path("sub"))
        for operand in ("NUL", "nul", "NUL.txt", "sub\\NUL", "sub/nul"):
            with self.subTest(operand=operand):
                self.assert_written(self.write_to(operand))
                self.assertEqual(self.files(), ["sub"])

    def test_a_replaced_file_keeps_its_attributes(self):
        attrib = ARGS.command[:-1] + ["attrib"]
        for kept in ([], ["+h"], ["+s"], ["+h", "+s"]):
            with self.subTest(attributes=kept):
                self.file("out.txt")
                # One at a time: wine's attrib takes only the last of several.
                for attribute in kept:
                    subprocess.run(attrib + [attribute, "out.txt"], cwd=self.directory, env=ENVIRONMENT, check=True,
                                   capture_output=True, timeout=60)
                self.assert_written(self.write_to("out.txt"))
                self.assertEqual(self.contents("out.txt"), self.writer.written)
                shown = subprocess.run(attrib + ["out.txt"], cwd=self.directory, env=ENVIRONMENT, check=True,
                                       capture_output=True, timeout=60).stdout
                # The letters come before the full name, Z:\...
                letters = shown[:shown.index(b":\\") - 1]
                self.assertEqual((b"H" in letters, b"S" in letters), ("+h" in kept, "+s" in kept), shown)
                self.assertEqual(self.files(), ["out.txt"])
                self.clear()

    def test_con_is_the_console(self):
        for operand in ("CON", "con"):
            with self.subTest(operand=operand):
                result, shown = self.at_console(*self.writer.arguments, "-o", operand, data=self.writer.data)
                self.assertEqual((result.returncode, result.stdout), (0, b""))
                self.assertIn(self.writer.written.replace(b"\r\n", b"\n"), shown)
                self.assertEqual(self.files(), [])


class Signals(Case):
    """A FIFO waits for its other end; a signal that cuts the wait short
    is no reason to fail, for an input or for -o."""

    def setUp(self):
        if ARGS.platform != "posix":
            self.skipTest("needs a POSIX system")
        super().setUp()
        os.mkfifo(self.path("fifo"))

    def interrupted(self, *operands, stdin=b"", into_fifo=None):
        """The program started with a timer signal every millisecond while
        it waits for the FIFO's other end, which comes a while later: a
        writer of into_fifo, or else a reader. Returns its status, what it
        wrote to standard output and error, and what the FIFO got."""
        environment = dict(ENVIRONMENT, LD_PRELOAD=ARGS.interrupter, ASAN_OPTIONS="verify_asan_link_order=0")
        process = subprocess.Popen(ARGS.command + list(operands), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.directory, env=environment)
        time.sleep(0.2)
        # Neither end waits: a program that has given up leaves no other end.
        end, received = None, b""
        try:
            if into_fifo is None:
                end = os.open(self.path("fifo"), os.O_RDONLY | os.O_NONBLOCK)
            elif (writer := self.open_writer(process)) is not None:
                with open(writer, "wb") as fifo:
                    fifo.write(into_fifo)
            stdout, stderr = process.communicate(stdin, timeout=60)
            while end is not None and (chunk := os.read(end, 65536)):
                received += chunk
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            if end is not None:
                os.close(end)
        return process.returncode, stdout, stderr, received

    def open_writer(self, process):
        """The FIFO's writing end, once the program holds its reading end
        (on a busy machine it may not be there yet), or None when the
        program has ended without opening it."""
        deadline = time.monotonic() + 60
        while True:
            try:
                return os.open(self.path("fifo"), os.O_WRONLY | os.O_NONBLOCK)
            except OSError as error:
                if error.errno != errno.ENXIO or time.monotonic() > deadline:
                    raise
            if process.poll() is not None:
                return None
            time.sleep(0.01)

    def test_a_fifo_opened_while_signals_arrive(self):
        reader = READERS[PROGRAM]
        self.assertEqual(self.interrupted("fifo", into_fifo=reader.data),
                         (reader.status, reader.says("fifo"), b"", b""))
        if PROGRAM in WRITERS:
            writer = WRITERS[PROGRAM]
            self.assertEqual(self.interrupted(*writer.arguments, "-o", "fifo", stdin=writer.data),
                             (0, b"", b"", writer.written))


class Names(Case):
    """Names outside ASCII, natively and under wine."""

    def test_a_file_by_a_name_outside_ascii_is_read(self):
        reader = READERS[PROGRAM]
        for name in NAMES:
            with self.subTest(name=name):
                self.file(name, reader.data)
                result = self.run_program(name)
                self.assertEqual((result.returncode, as_lf(result.stdout), result.stderr),
                                 (reader.status, reader.says(name), b""))

    def test_a_missing_file_is_named_in_utf8_in_a_pipe_and_in_a_file(self):
        for name in NAMES:
            for place in ("a pipe", "a file"):
                with self.subTest(name=name, place=place):
                    if place == "a pipe":
                        result = self.run_program(name)
                        said = result.stderr
                    else:
                        with open(self.path("errors"), "w+b") as errors:
                            result = self.run_program(name, stderr=errors)
                            errors.seek(0)
                            said = as_lf(errors.read())
                        os.remove(self.path("errors"))
                    self.assertEqual((result.returncode, said),
                                     (2, f"{PROGRAM}: {name}: No such file or directory\n".encode()))

    def test_a_missing_file_is_named_as_itself_at_a_console(self):
        for name in NAMES:
            with self.subTest(name=name):
                result, shown = self.at_console(name)
                self.assertEqual(result.returncode, 2)
                self.assertIn(f"{PROGRAM}: {name}: No such file or directory\n".encode(), shown)

    def test_a_folder_is_said_to_be_one(self):
        os.mkdir(self.path("folder"))
        result = self.run_program("folder")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", f"{PROGRAM}: folder: Is a directory\n".encode()))

    def test_an_output_by_a_name_outside_ascii_is_written(self):
        if PROGRAM not in WRITERS:
            self.skipTest(f"{PROGRAM} has no -o")
        writer = WRITERS[PROGRAM]
        for name in NAMES:
            for before in (None, OLD):
                with self.subTest(name=name, before=before):
                    if before:
                        self.file(name, before)
                    result = self.run_program(*writer.arguments, "-o", name, data=writer.data)
                    self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                    self.assertEqual(self.contents(name), writer.written)
                    self.assertEqual(self.files(), [name])
                    os.remove(self.path(name))
            with self.subTest(name=name, folder="missing"):
                operand = "missing/" + name
                result = self.run_program(*writer.arguments, "-o", operand, data=writer.data)
                self.assertEqual((result.returncode, result.stderr),
                                 (2, f"{PROGRAM}: {operand}: No such file or directory\n".encode()))
                self.assertEqual(self.files(), [])


def main():
    global ARGS, PROGRAM

    def extra(parser):
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)
        parser.add_argument("--interrupter", help="library to preload that interrupts system calls with a signal")

    ARGS, _ = arguments(__doc__, extra)
    # The tests run it from folders of their own.
    ARGS.command = ARGS.command[:-1] + [os.path.abspath(ARGS.program)]
    PROGRAM = os.path.basename(ARGS.program).removesuffix(".exe")
    return run_suite(Targets, TheInput, StreamNames, PosixTargets, Permissions, WriteProtected, Failures,
                     WindowsTargets, Signals, Names)


if __name__ == "__main__":
    sys.exit(main())
