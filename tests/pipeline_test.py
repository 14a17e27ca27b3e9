"""Pictures in a user's build: the example project in examples/pipeline,
built as a user builds it, from an install in a scratch prefix (with CMake
and either generator, or with make and the installed rules) or with the
source tree taken in by add_subdirectory or FetchContent. What xa assembles
must be the pictures' bytes; a rebuild remakes what changed and nothing
else; a faulty picture fails the build and leaves no listing, and with
CMake no preview; an image is read into the picture netpbm sees in it, with
the example's options, and one that img2bitmap refuses leaves nothing made
of it; a failing or killed program fails the build, and the next one makes
what it did not. Besides: the function's mistakes at configure time, images
of each kind through it, the Make rules on their own, and the README's
snippets as they stand."""

import argparse
import contextlib
import os
import re
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from program import packed
from suite import run_suite, skip_whole_test

ARGS = None
EXAMPLE_PICTURES = ("ship", "alien", "heart")
# The example's image, drawn light on dark and read with -i; what is made of
# it is named after it whole.
EXAMPLE_IMAGE = "ufo.png"
IMAGE_OPTIONS = "IMAGE_OPTIONS -i"
# The example's sheet, exported at 2x, and its frames' names in order; what
# is made of a frame is named after it and the whole sheet.
EXAMPLE_SHEET = "bounce.png"
SHEET_SCALE = 2
EXAMPLE_FRAMES = ("up", "middle", "down")
# A line of 39 cells: the checker says where, as a compiler does.
MISTAKE_LINE = 7
MISTAKE = re.compile(rf"(^|/)alien\.txt:{MISTAKE_LINE}:40: warning: ", re.M)
# format: the suffix of its listings, in the CMake function and the Make rules
SUFFIXES = {"db": ".inc", "byte": ".inc", "acme": ".inc", "gas": ".s", "z80": ".inc", "c": ".h", "bin": ".bin"}
# A program that fails.
FAILING_PROGRAM = "#!/bin/sh\nexit 1\n"
# One that says it has started and waits to be killed.
STOPPING_PROGRAM = "#!/bin/sh\n: > '{marker}'\nexec sleep 60\n"

# name: (how it is built, the generator, whether every path has a space)
CASES = {
    "cmake_makefiles": ("cmake", "Unix Makefiles", False),
    "cmake_ninja": ("cmake", "Ninja", False),
    "cmake_makefiles_spaces": ("cmake", "Unix Makefiles", True),
    "cmake_ninja_spaces": ("cmake", "Ninja", True),
    "make": ("make", None, False),
    "subdirectory": ("subdirectory", "Unix Makefiles", True),
    "fetchcontent": ("fetchcontent", "Ninja", False),
}

# How a project takes in the source tree to build the programs itself:
# (the lines that do, the folder of the build where the programs are)
TAKEN_IN = {
    "subdirectory": ('add_subdirectory("{source}" bitmap2db EXCLUDE_FROM_ALL)', "bitmap2db"),
    "fetchcontent": ('include(FetchContent)\nFetchContent_Declare(bitmap2db SOURCE_DIR "{source}")\n'
                     'FetchContent_MakeAvailable(bitmap2db)', os.path.join("_deps", "bitmap2db-build")),
}
# The source tree taken in, beside the example unchanged, whose
# find_package then finds the programs built here; and a call of the
# function's own, into a folder of its choosing, without previews.
WRAPPER = """cmake_minimum_required(VERSION 3.25)
project(wrapper LANGUAGES NONE)
{taken_in}
add_subdirectory(demo)
bitmap2db_add_pictures(more OUTPUT_DIRECTORY "more listings" PICTURES "extra/my ship.v2.txt")
file(WRITE "${{CMAKE_BINARY_DIR}}/more_listings" "${{more_LISTINGS}}")
"""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def listing_of(picture):
    """bitmap2db's own listing of the picture, by the program of the
    project's build: a build that takes in the source tree makes only what
    the pictures need."""
    return subprocess.run([os.path.join(ARGS.build, "bitmap2db")], input=picture, capture_output=True,
                          check=True).stdout


def run(command, **options):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **options)
    print(f"$ {' '.join(command)}\n{result.stdout}", end="")
    return result


def upside_down(picture):
    return b"".join(line + b"\n" for line in reversed(picture.splitlines()))


def inverse(picture):
    return picture.translate(bytes.maketrans(b"o.", b".o"))


def cells_seen_by_netpbm(image):
    """The width, height and cells of a two-colour image as netpbm reads
    it, black set."""
    pnm = subprocess.run(["pngtopnm", image], capture_output=True, check=True).stdout
    plain = subprocess.run(["pnmtoplainpnm"], input=pnm, capture_output=True, check=True).stdout.split()
    if plain[0] != b"P1":
        raise AssertionError(f"{image} is no two-colour image")
    return int(plain[1]), int(plain[2]), b"".join(plain[3:]).replace(b"1", b"o").replace(b"0", b".")


def picture_seen_by_netpbm(image):
    """The picture of a two-colour 40 x 32 image as netpbm reads it."""
    width, height, cells = cells_seen_by_netpbm(image)
    if (width, height) != (40, 32):
        raise AssertionError(f"{image} is no 40 x 32 image: {width} x {height}")
    return b"".join(cells[row * 40:(row + 1) * 40] + b"\n" for row in range(32))


def frames_seen_by_netpbm(image, scale):
    """The pictures of a two-colour sheet of frames drawn at the scale, as
    netpbm reads it, black set: left to right, then down."""
    width, height, cells = cells_seen_by_netpbm(image)
    frames = []
    for top in range(0, height - 32 * scale + 1, 32 * scale):
        for left in range(0, width - 40 * scale + 1, 40 * scale):
            frames.append(b"".join(bytes(cells[(top + y * scale) * width + left + x * scale] for x in range(40)) + b"\n"
                                   for y in range(32)))
    return frames


def pbm_of(picture):
    """A plain PBM of a picture, or of a sheet of them, set cells black."""
    lines = picture.splitlines()
    rows = [b" ".join(b"1" if cell == ord("o") else b"0" for cell in line) for line in lines]
    return b"P1\n%d %d\n" % (len(lines[0]), len(lines)) + b"".join(row + b"\n" for row in rows)


class Project:
    """A scratch copy of the example, built one of the ways a user builds it."""

    def __init__(self, case, work):
        self.kind, self.generator, spaces = CASES[case]
        space = " " if spaces else "_"
        self.prefix = os.path.join(work, f"the{space}prefix")
        self.build_dir = os.path.join(work, f"the{space}build")
        top = os.path.join(work, f"the{space}project")
        self.source = os.path.join(top, "demo") if self.kind in TAKEN_IN else top
        shutil.copytree(os.path.join(ARGS.source, "examples", "pipeline"), self.source)
        self.make_variables = []
        if self.kind in TAKEN_IN:
            lines, tools = TAKEN_IN[self.kind]
            self.cmake_source = top
            self.tools = os.path.join(self.build_dir, tools)
            self.listings = os.path.join(self.build_dir, "demo", "pictures")
            os.mkdir(os.path.join(top, "extra"))
            self.extra = os.path.join(top, "extra", "my ship.v2.txt")
            write(self.extra, upside_down(read(self.picture("ship"))))
            with open(os.path.join(top, "CMakeLists.txt"), "w") as f:
                f.write(WRAPPER.format(taken_in=lines.format(source=ARGS.source)))
        else:
            subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", self.prefix],
                           check=True, stdout=subprocess.DEVNULL)
            self.cmake_source = self.source
            self.tools = os.path.join(self.prefix, "bin")
            # Make builds in the source folder.
            self.build_dir = self.source if self.kind == "make" else self.build_dir
            self.listings = os.path.join(self.build_dir, "pictures")
        self.program = os.path.join(os.path.dirname(self.listings), "demo.bin")
        self.configure()

    def configure(self):
        if self.kind == "make":
            return
        result = run([ARGS.cmake, "-S", self.cmake_source, "-B", self.build_dir, "-G", self.generator,
                      f"-DCMAKE_PREFIX_PATH={self.prefix}"])
        if result.returncode != 0:
            raise AssertionError("configure failed")

    def build_command(self, keep_going=False):
        """The build; kept going past a failure, it makes all it can."""
        if self.kind == "make":
            rules = os.path.join(self.prefix, "share", "bitmap2db", "bitmap2db.mk")
            return ["make", "-C", self.source, "-j", "4", *(["-k"] if keep_going else []),
                    f"BITMAP2DB_RULES={rules}", *self.make_variables, "demo.bin", "previews"]
        going = (["--", "-k", "0"] if self.generator == "Ninja" else ["--", "-k"]) if keep_going else []
        return [ARGS.cmake, "--build", self.build_dir, "-j", "4", *going]

    def build(self, keep_going=False):
        return run(self.build_command(keep_going))

    def picture(self, stem):
        return os.path.join(self.source, "pictures", stem + ".txt")

    def image(self):
        return os.path.join(self.source, "pictures", EXAMPLE_IMAGE)

    def image_picture(self):
        """The picture read from the image, beside its listing."""
        return os.path.join(self.listings, EXAMPLE_IMAGE + ".txt")

    def sheet(self):
        return os.path.join(self.source, "pictures", EXAMPLE_SHEET)

    def frame_picture(self, frame):
        """The picture read from a frame of the sheet, beside its listing."""
        return os.path.join(self.listings, f"{frame}.{EXAMPLE_SHEET}.txt")

    def options_file(self):
        """The file that gives img2bitmap the example's options."""
        return os.path.join(self.source, "Makefile" if self.kind == "make" else "CMakeLists.txt")

    def listing(self, stem):
        return os.path.join(self.listings, stem + ".inc")

    def preview(self, stem):
        return os.path.join(self.listings, stem + ".svg")

    def tool(self, name):
        return os.path.join(self.tools, name)

    def made(self):
        """Each file the build makes, with the time it was last written."""
        paths = [self.program, self.image_picture()] + [self.frame_picture(frame) for frame in EXAMPLE_FRAMES]
        paths += [f(stem) for stem in EXAMPLE_PICTURES + (EXAMPLE_IMAGE,) + EXAMPLE_FRAMES
                  for f in (self.listing, self.preview)]
        return {path: os.stat(path).st_mtime_ns for path in paths if os.path.exists(path)}

    def assembled(self, stem):
        """The picture's bytes in the program, which ends in the pictures in
        the example's order."""
        order = EXAMPLE_PICTURES + (EXAMPLE_IMAGE,) + EXAMPLE_FRAMES
        end = len(read(self.program)) - 160 * (len(order) - 1 - order.index(stem))
        return read(self.program)[end - 160:end]

    def leftovers(self, stem):
        return sorted(name for name in os.listdir(self.listings) if name.startswith(stem + "."))


class Pipeline(unittest.TestCase):
    """One project, built once; each test leaves it as it found it, built."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.project = Project(ARGS.case, cls.work)
        if cls.project.build().returncode != 0:
            raise AssertionError("the first build failed")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def tool_output(self, *command, stdin=None):
        with open(stdin, "rb") if stdin else open(os.devnull, "rb") as source:
            return subprocess.run(list(command), stdin=source, capture_output=True, check=True).stdout

    def shown_picture(self, inverted=True):
        """The picture the example's image shows, as the build should read it."""
        seen = picture_seen_by_netpbm(self.project.image())
        return inverse(seen) if inverted else seen

    def shown_frames(self):
        """The pictures of the sheet's frames that the example names."""
        frames = frames_seen_by_netpbm(self.project.sheet(), SHEET_SCALE)
        self.assertGreater(len(frames), len(EXAMPLE_FRAMES), "the sheet has a frame no name is given to")
        return frames[:len(EXAMPLE_FRAMES)]

    def restore_after(self, path):
        """Puts the file back after the test, newer than what was made of it,
        and builds."""
        handle, saved = tempfile.mkstemp(dir=self.work)
        os.close(handle)
        shutil.copy2(path, saved)
        self.addCleanup(lambda: self.assertEqual(self.project.build().returncode, 0, "the rebuild after the test"))
        self.addCleanup(os.utime, path)
        self.addCleanup(shutil.copy2, saved, path)

    def build_fails(self, keep_going=False):
        result = self.project.build(keep_going)
        self.assertNotEqual(result.returncode, 0, "the build succeeded")
        return result.stdout

    def test_xa_assembles_the_pictures_bytes(self):
        pictures = b"".join(packed(read(self.project.picture(stem))) for stem in EXAMPLE_PICTURES)
        pictures += packed(self.shown_picture())
        pictures += b"".join(packed(frame) for frame in self.shown_frames())
        self.assertEqual(read(self.project.program)[-len(pictures):].hex(), pictures.hex())

    def test_each_listing_and_preview_is_what_the_programs_write(self):
        for stem in EXAMPLE_PICTURES:
            with self.subTest(picture=stem):
                listing = read(self.project.listing(stem))
                self.assertEqual(listing, listing_of(read(self.project.picture(stem))))
                self.assertEqual(read(self.project.preview(stem)),
                                 self.tool_output(self.project.tool("db2bitmap"), "-f", "svg",
                                                  self.project.listing(stem)))
                self.assertEqual(self.project.leftovers(stem), [stem + ".inc", stem + ".svg", stem + ".txt"]
                                 if self.project.kind == "make" else [stem + ".inc", stem + ".svg"])

    def test_the_image_is_read_into_the_picture_it_shows_with_the_examples_options(self):
        stem = EXAMPLE_IMAGE
        picture = self.shown_picture()
        self.assertEqual(read(self.project.image_picture()).decode(), picture.decode())
        self.assertEqual(read(self.project.listing(stem)), listing_of(picture))
        self.assertEqual(read(self.project.preview(stem)),
                         self.tool_output(self.project.tool("db2bitmap"), "-f", "svg", self.project.listing(stem)))
        self.assertEqual(self.project.leftovers(stem), [stem + ".inc", stem + ".svg", stem + ".txt"])

    def test_each_frame_of_the_sheet_is_read_into_the_listing_of_its_name(self):
        for frame, picture in zip(EXAMPLE_FRAMES, self.shown_frames()):
            with self.subTest(frame=frame):
                self.assertEqual(read(self.project.frame_picture(frame)).decode(), picture.decode())
                self.assertEqual(read(self.project.listing(frame)), listing_of(picture))
                self.assertEqual(read(self.project.preview(frame)),
                                 self.tool_output(self.project.tool("db2bitmap"), "-f", "svg",
                                                  self.project.listing(frame)))
                self.assertEqual(self.project.leftovers(frame),
                                 [f"{frame}.{EXAMPLE_SHEET}.txt", frame + ".inc", frame + ".svg"])
        # No frame is made of the cell no name is given to.
        self.assertEqual(sorted(name for name in os.listdir(self.project.listings) if EXAMPLE_SHEET + "." in name),
                         sorted(f"{frame}.{EXAMPLE_SHEET}.txt" for frame in EXAMPLE_FRAMES))

    def test_a_touched_sheet_remakes_its_frames_alone_and_the_program(self):
        before = self.project.made()
        os.utime(self.project.sheet(), ns=(time.time_ns() + 10**9,) * 2)
        self.addCleanup(lambda: self.assertEqual(self.project.build().returncode, 0, "the rebuild after the test"))
        self.addCleanup(os.utime, self.project.sheet())
        self.assertEqual(self.project.build().returncode, 0)
        after = self.project.made()
        remade = sorted(os.path.basename(path) for path in before if after[path] != before[path])
        self.assertEqual(remade, sorted(["demo.bin"] + [frame + ending for frame in EXAMPLE_FRAMES
                                                        for ending in (".inc", ".svg", f".{EXAMPLE_SHEET}.txt")]))

    def test_a_sheet_that_img2bitmap_refuses_fails_the_build_and_leaves_nothing_made_of_its_frames(self):
        sheet = self.project.sheet()
        one_frame = b"P1\n80 64\n" + b"0 " * 80 * 64 + b"\n"
        # (what is wrong, the sheet's bytes, what img2bitmap must say, the
        # frames it leaves nothing of)
        cases = [("not an image", b"hello\n", r"img2bitmap: [^\n]*bounce\.png: ", EXAMPLE_FRAMES),
                 ("too few frames", subprocess.run(["pnmtopng"], input=one_frame, capture_output=True,
                                                   check=True).stdout, r"img2bitmap: [^\n]*bounce\.png: [^\n]*frame 1",
                  EXAMPLE_FRAMES[1:])]
        for case, data, said, gone in cases:
            with self.subTest(case=case):
                self.restore_after(sheet)
                write(sheet, data)
                # Each frame is tried, not only the first to fail.
                self.assertRegex(self.build_fails(keep_going=True), said)
                self.assertEqual([name for frame in gone for name in self.project.leftovers(frame)], [])
                self.doCleanups()

    def test_changed_image_options_read_the_image_again(self):
        if self.project.kind == "make":
            self.skipTest("make rules, like make's own, do not depend on the flags")
        options = self.project.options_file()
        self.restore_after(options)
        text = read(options).decode()
        self.assertIn(IMAGE_OPTIONS, text)
        write(options, text.replace(IMAGE_OPTIONS, "").encode())
        self.assertEqual(self.project.build().returncode, 0)
        self.assertEqual(read(self.project.image_picture()).decode(), self.shown_picture(inverted=False).decode())
        self.assertEqual(read(self.project.listing(EXAMPLE_IMAGE)), listing_of(self.shown_picture(False)))

    def test_an_image_that_img2bitmap_refuses_fails_the_build_and_leaves_nothing_made_of_it(self):
        image = self.project.image()
        # (what is wrong, the image's bytes)
        cases = [("cut short", read(image)[:60]),
                 ("not an image", b"hello\n"),
                 ("a size img2bitmap does not read", subprocess.run(
                     ["pnmtopng"], input=b"P1\n41 32\n" + b"0 " * 41 * 32 + b"\n", capture_output=True,
                     check=True).stdout)]
        for case, data in cases:
            with self.subTest(case=case):
                self.assertTrue(os.path.exists(self.project.image_picture()))
                self.restore_after(image)
                write(image, data)
                self.assertRegex(self.build_fails(), r"img2bitmap: [^\n]*ufo\.png: ")
                self.assertEqual(self.project.leftovers(EXAMPLE_IMAGE), [])
                self.doCleanups()

    def test_a_second_build_remakes_nothing(self):
        before = self.project.made()
        self.assertEqual(self.project.build().returncode, 0)
        self.assertEqual(self.project.made(), before)

    def test_a_changed_picture_remakes_its_listing_alone_and_the_program(self):
        picture = self.project.picture("heart")
        self.restore_after(picture)
        before = self.project.made()
        write(picture, upside_down(read(picture)))
        self.assertEqual(self.project.build().returncode, 0)
        after = self.project.made()
        remade = sorted(os.path.basename(path) for path in before if after[path] != before[path])
        self.assertEqual(remade, ["demo.bin", "heart.inc", "heart.svg"])
        self.assertEqual(self.project.assembled("heart"), packed(read(picture)))

    def test_a_picture_with_a_mistake_fails_the_build_and_leaves_its_older_listing(self):
        picture = self.project.picture("alien")
        self.restore_after(picture)
        lines = read(picture).split(b"\n")
        lines[MISTAKE_LINE - 1] = lines[MISTAKE_LINE - 1][:-1]
        write(picture, b"\n".join(lines))
        self.assertRegex(self.build_fails(), MISTAKE)
        # With make the picture is beside what was made of it.
        self.assertEqual(self.project.leftovers("alien"),
                         ["alien.inc", "alien.txt"] if self.project.kind == "make" else ["alien.inc"])

    @contextlib.contextmanager
    def instead(self, name, script):
        """Runs the script in the place of the program; only the picture that
        the test changes is out of date. The program is put back after, newer
        than what it made."""
        substitute = os.path.join(self.work, name)
        write(substitute, script.encode())
        os.chmod(substitute, stat.S_IRWXU)
        if self.project.kind == "make":
            self.project.make_variables = [f"{name.upper().replace('-', '_')}={substitute}"]
            try:
                yield
            finally:
                self.project.make_variables = []
            return
        tool = self.project.tool(name)
        saved = os.path.join(self.work, name + ".saved")
        shutil.copy2(tool, saved)
        shutil.copyfile(substitute, tool)
        os.utime(tool, ns=(os.stat(saved).st_atime_ns, os.stat(saved).st_mtime_ns))
        try:
            yield
        finally:
            shutil.copyfile(saved, tool)
            os.utime(tool)

    def changed_heart(self):
        """The heart changed, put back after the test; its new bytes."""
        picture = self.project.picture("heart")
        self.restore_after(picture)
        write(picture, upside_down(read(picture)))
        return read(picture)

    def assert_all_made_of(self, heart):
        """Built again, every file made of the heart is made of it as it is."""
        self.assertEqual(self.project.build().returncode, 0)
        self.assertEqual(read(self.project.listing("heart")), listing_of(read(self.project.picture("heart"))))
        self.assertEqual(read(self.project.preview("heart")),
                         self.tool_output(self.project.tool("db2bitmap"), "-f", "svg", self.project.listing("heart")))
        self.assertEqual(self.project.assembled("heart"), packed(heart))

    def test_a_program_that_fails_fails_the_build_and_the_next_makes_all(self):
        for name in ("bitmap2db-check", "db2bitmap"):
            with self.subTest(program=name):
                heart = self.changed_heart()
                with self.instead(name, FAILING_PROGRAM):
                    self.build_fails()
                self.assert_all_made_of(heart)
                self.doCleanups()

    def test_a_build_killed_halfway_leaves_nothing_taken_for_done(self):
        heart = self.changed_heart()
        marker = os.path.join(self.work, "stopped")
        self.addCleanup(os.remove, marker)
        with self.instead("bitmap2db-check", STOPPING_PROGRAM.format(marker=marker)):
            build = subprocess.Popen(self.project.build_command(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
            deadline = time.monotonic() + 60
            while not os.path.exists(marker):
                self.assertLess(time.monotonic(), deadline, "the program was never started")
                time.sleep(0.05)
            # Every process of the build killed at once, as by a crash: none
            # gets to tidy up.
            for pid in [int(name) for name in os.listdir("/proc") if name.isdigit()]:
                try:
                    if os.getsid(pid) == build.pid:
                        os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            build.wait()
        self.assert_all_made_of(heart)

    def test_a_changed_program_remakes_what_it_makes(self):
        if self.project.kind == "make":
            self.skipTest("make rules, like make's own, do not depend on the programs")
        # program: the kinds of file made again when it changes; the
        # checker converts, so bitmap2db itself makes nothing here
        cases = {"bitmap2db-check": {".inc", ".svg", ".bin"}, "bitmap2db": set(), "db2bitmap": {".svg"},
                 "img2bitmap": {".txt", ".inc", ".svg", ".bin"}}
        # Taken in EXCLUDE_FROM_ALL, the source tree gives only what the
        # pictures need.
        if self.project.kind == "subdirectory":
            self.assertFalse(os.path.exists(self.project.tool("bitmap2db")), "a program the pictures do not need")
            del cases["bitmap2db"]
        for name, remade in cases.items():
            with self.subTest(program=name):
                before = self.project.made()
                os.utime(self.project.tool(name))
                self.assertEqual(self.project.build().returncode, 0)
                after = self.project.made()
                self.assertEqual({os.path.splitext(path)[1] for path in before if after[path] != before[path]},
                                 remade)

    def test_each_file_is_one_programs_run(self):
        if self.project.kind not in ("cmake", "subdirectory"):
            self.skipTest("the function's commands are listed alone with the CMake package or a target's rules")
        # file: the programs run to make it, in order, by the call's target
        cases = {self.project.listing("ship"): (["bitmap2db-check"], "pictures"),
                 self.project.preview("ship"): (["bitmap2db-check", "db2bitmap"], "pictures"),
                 self.project.image_picture(): (["img2bitmap"], "pictures"),
                 self.project.listing(EXAMPLE_IMAGE): (["img2bitmap", "bitmap2db-check"], "pictures"),
                 self.project.listing("middle"): (["img2bitmap", "bitmap2db-check"], "ball"),
                 self.project.preview("middle"): (["img2bitmap", "bitmap2db-check", "db2bitmap"], "ball")}
        folder = os.path.relpath(os.path.dirname(self.project.listings), self.project.build_dir)
        for path, (programs, target) in cases.items():
            with self.subTest(file=os.path.basename(path)):
                file = os.path.relpath(path, self.project.build_dir)
                if self.project.generator == "Ninja":
                    listed = ["ninja", "-C", self.project.build_dir, "-t", "commands", file]
                else:
                    # The target's rules, each of them taken for out of date.
                    rules = os.path.join(folder, "CMakeFiles", f"{target}.dir", "build.make")
                    listed = ["make", "-C", self.project.build_dir, "-s", "-n", "-B", "-f", rules, file]
                commands = subprocess.run(listed, capture_output=True, text=True, check=True).stdout.splitlines()
                # Each command runs in the build's folder: with ninja the cd
                # is the shell's own, and make starts the program itself
                # there, even for a call in a folder of the project.
                run = [shlex.split(part)[0] for command in commands for part in command.split(" && ")
                       if not (self.project.generator == "Ninja" and part.startswith("cd "))]
                self.assertEqual(run, [self.project.tool(program) for program in programs], commands)

    def test_the_functions_own_call_writes_where_told_and_says_where(self):
        if self.project.kind not in TAKEN_IN:
            self.skipTest("only a build that takes in the source tree has a call of its own")
        # Only the last extension goes, as with Make's %.inc: %.txt.
        listing = os.path.join(self.project.build_dir, "more listings", "my ship.v2.inc")
        self.assertEqual(read(os.path.join(self.project.build_dir, "more_listings")).decode(), listing)
        self.assertEqual(read(listing), listing_of(read(self.project.extra)))
        # No previews unless asked for.
        self.assertEqual(os.listdir(os.path.dirname(listing)), ["my ship.v2.inc"])


# The pictures each case of the function's finds there.
PICTURES_THERE = ["logo.txt", "a/logo.txt", "b/logo.txt", "logo.png", "a/logo.png", "logo.bmp", "logo.png.txt",
                  "sheet.png"]
CONFIGURE_ERRORS = {
    # name: (the version asked for, the calls, the words the error must hold)
    "same_stem": ("1.0", "bitmap2db_add_pictures(p PICTURES a/logo.txt b/logo.txt)",
                  ["{source}/a/logo.txt and {source}/b/logo.txt", "{build}/pictures/logo.inc"]),
    "same_stem_in_two_calls": ("1.0", "bitmap2db_add_pictures(p PICTURES a/logo.txt)\n"
                                      "bitmap2db_add_pictures(q PREVIEW PICTURES b/logo.txt)",
                               ["bitmap2db_add_pictures(q)", "{source}/a/logo.txt and {source}/b/logo.txt"]),
    "same_stem_into_a_folder_named_twice": ("1.0", "bitmap2db_add_pictures(p OUTPUT_DIRECTORY out PICTURES a/logo.txt)\n"
                                                   "bitmap2db_add_pictures(q OUTPUT_DIRECTORY out/ PICTURES b/logo.txt)",
                                            ["{source}/a/logo.txt and {source}/b/logo.txt"]),
    "one_image_name_twice": ("1.0", "bitmap2db_add_pictures(p PICTURES logo.png a/logo.png)",
                             ["{source}/logo.png and {source}/a/logo.png", "{build}/pictures/logo.png.txt"]),
    "picture_named_as_an_images_own": ("1.0", "bitmap2db_add_pictures(p PICTURES logo.png logo.png.txt)",
                                       ["{source}/logo.png and {source}/logo.png.txt", "{build}/pictures/logo.png.inc"]),
    "image_options_without_any": ("1.0", "bitmap2db_add_pictures(p IMAGE_OPTIONS PICTURES logo.png)",
                                  ["IMAGE_OPTIONS without a value", "usage"]),
    "missing_picture": ("1.0", "bitmap2db_add_pictures(p PICTURES logo.txt gone.txt)", ["no picture {source}/gone.txt"]),
    "no_pictures": ("1.0", "bitmap2db_add_pictures(p PREVIEW)", ["no PICTURES", "usage"]),
    "unknown_word": ("1.0", "bitmap2db_add_pictures(p PICTURE logo.txt)", ["unknown argument PICTURE logo.txt", "usage"]),
    "misspelled_option": ("1.0", "bitmap2db_add_pictures(p PREVEIW PICTURES logo.txt)",
                          ["unknown argument PREVEIW", "usage"]),
    "misspelled_option_among_the_pictures": ("1.0", "bitmap2db_add_pictures(p PICTURES logo.txt PREVEIW)",
                                             ["no picture {source}/PREVEIW"]),
    "folder_without_a_name": ("1.0", "bitmap2db_add_pictures(p PICTURES logo.txt OUTPUT_DIRECTORY)",
                              ["OUTPUT_DIRECTORY without a value", "usage"]),
    "frame_named_as_a_picture": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES idle logo PICTURES logo.txt)",
                                 ["frame 1 of {source}/sheet.png and {source}/logo.txt", "{build}/pictures/logo.inc"]),
    "one_frame_name_twice": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES idle walk idle)",
                             ["frame 0 of {source}/sheet.png and frame 2 of {source}/sheet.png",
                              "{build}/pictures/idle.sheet.png.txt"]),
    "frame_named_as_a_picture_in_two_calls": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES logo)\n"
                                                     "bitmap2db_add_pictures(q PICTURES a/logo.txt)",
                                              ["bitmap2db_add_pictures(q)",
                                               "frame 0 of {source}/sheet.png and {source}/a/logo.txt"]),
    "frames_of_two_sheets_named_alike": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES idle)\n"
                                                "bitmap2db_add_pictures(q SHEET logo.png FRAMES walk idle)",
                                         ["frame 0 of {source}/sheet.png and frame 1 of {source}/logo.png",
                                          "{build}/pictures/idle"]),
    "frame_named_as_a_picture_in_another_format": ("1.0", "bitmap2db_add_pictures(p FORMAT c SHEET sheet.png FRAMES logo)\n"
                                                          "bitmap2db_add_pictures(q FORMAT c PICTURES logo.txt)",
                                                   ["frame 0 of {source}/sheet.png and {source}/logo.txt",
                                                    "{build}/pictures/logo.h"]),
    "frame_named_with_a_folder": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES idle hero/walk)",
                                  ["FRAMES hero/walk: a frame's name is a file name, without a folder", "usage"]),
    "frames_without_a_sheet": ("1.0", "bitmap2db_add_pictures(p FRAMES idle PICTURES logo.txt)",
                               ["FRAMES without a SHEET", "usage"]),
    "sheet_without_frames": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png PICTURES logo.txt)",
                             ["SHEET without FRAMES", "usage"]),
    "two_sheets": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png logo.png FRAMES idle)",
                   ["SHEET sheet.png and logo.png: one sheet a call", "usage"]),
    "missing_sheet": ("1.0", "bitmap2db_add_pictures(p SHEET gone.png FRAMES idle)", ["no picture {source}/gone.png"]),
    "unknown_format": ("1.0", "bitmap2db_add_pictures(p FORMAT ca65 PICTURES logo.txt)",
                       ["unknown FORMAT ca65", "db, byte, acme, gas, z80, c and bin"]),
    "format_without_a_value": ("1.0", "bitmap2db_add_pictures(p PICTURES logo.txt FORMAT)",
                               ["FORMAT without a value", "usage"]),
    "newer_major_version": ("2.0", "", ['"bitmap2db"', '"2.0"']),
    "older_major_version": ("0.9", "", ['"bitmap2db"', '"0.9"']),
}
# Calls that are no mistake: a stem again, into another folder; a picture
# that the build itself makes; and the pictures' listings, each what
# bitmap2db makes of its picture.
FINE_CALLS = """bitmap2db_add_pictures(p PICTURES a/logo.txt)
bitmap2db_add_pictures(q OUTPUT_DIRECTORY other PICTURES b/logo.txt)
add_custom_command(OUTPUT made.txt COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/logo.txt made.txt
                   DEPENDS logo.txt)
bitmap2db_add_pictures(r OUTPUT_DIRECTORY made PICTURES ${CMAKE_CURRENT_BINARY_DIR}/made.txt)
"""


class Installed(unittest.TestCase):
    """Test cases over one install of the project, in a scratch prefix."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.prefix = os.path.join(cls.work, "prefix")
        subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)


class ConfigureErrors(Installed):
    def setUp(self):
        # Images, by name, to put beside the pictures.
        self.images = {}

    def configure(self, name, version, calls):
        """Configures a project of the calls, the pictures there beside them."""
        source = os.path.join(self.work, name)
        for picture in PICTURES_THERE:
            os.makedirs(os.path.dirname(os.path.join(source, picture)), exist_ok=True)
            shutil.copyfile(os.path.join(ARGS.source, "examples", "smiley.txt"), os.path.join(source, picture))
        for image, data in self.images.items():
            write(os.path.join(source, image), data)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(f"cmake_minimum_required(VERSION 3.25)\nproject(p LANGUAGES NONE)\n"
                    f"find_package(bitmap2db {version} REQUIRED)\n{calls}\n")
        build = os.path.join(source, "build")
        return source, build, run([ARGS.cmake, "-S", source, "-B", build, f"-DCMAKE_PREFIX_PATH={self.prefix}"])

    def test_each_mistake_stops_configure_saying_what(self):
        for name, (version, calls, words) in CONFIGURE_ERRORS.items():
            with self.subTest(case=name):
                source, build, result = self.configure(name, version, calls)
                self.assertNotEqual(result.returncode, 0)
                said = " ".join(result.stdout.split())
                for word in words:
                    self.assertIn(word.format(source=source, build=build), said)

    def test_what_is_no_mistake_configures_and_builds(self):
        source, build, result = self.configure("fine", "1.0", FINE_CALLS)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        listing = listing_of(read(os.path.join(source, "logo.txt")))
        for made in ("pictures", "other", "made"):
            with self.subTest(folder=made):
                self.assertEqual(os.listdir(os.path.join(build, made)), ["logo.inc" if made != "made" else "made.inc"])
                with open(os.path.join(build, made, os.listdir(os.path.join(build, made))[0]), "rb") as f:
                    self.assertEqual(f.read(), listing)

    def test_images_beside_a_picture_of_their_stem_in_the_source_tree_leave_it_and_make_their_own(self):
        # Into the pictures' own folder, where a picture read from an image
        # and named as one drawn by hand would take its place.
        smiley = read(os.path.join(ARGS.source, "examples", "smiley.txt"))
        # file: the picture it is or shows
        pictures = {"logo.txt": smiley, "logo.png": inverse(smiley), "logo.bmp": upside_down(smiley)}
        self.images = {"logo.png": subprocess.run(["pnmtopng"], input=pbm_of(pictures["logo.png"]),
                                                  capture_output=True, check=True).stdout,
                       "logo.bmp": subprocess.run(["ppmtobmp"], input=pbm_of(pictures["logo.bmp"]),
                                                  capture_output=True, check=True).stdout}
        source, build, result = self.configure(
            "beside", "1.0", "bitmap2db_add_pictures(p OUTPUT_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PREVIEW\n"
                             "                       PICTURES logo.txt logo.png logo.bmp)\n"
                             'file(WRITE "${CMAKE_BINARY_DIR}/listings" "${p_LISTINGS}")')
        self.assertEqual(result.returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        self.assertEqual(read(os.path.join(source, "logo.txt")), smiley)
        # file: the picture checked, its listing
        made = {"logo.txt": "logo.inc", "logo.png.txt": "logo.png.inc", "logo.bmp.txt": "logo.bmp.inc"}
        for picture, shown in zip(made, pictures.values()):
            with self.subTest(picture=picture):
                self.assertEqual(read(os.path.join(source, picture)).decode(), shown.decode())
                self.assertEqual(read(os.path.join(source, made[picture])),
                                 listing_of(read(os.path.join(source, picture))))
        self.assertEqual(read(os.path.join(build, "listings")).decode(),
                         ";".join(os.path.join(source, listing) for listing in made.values()))
        # A faulty image takes away what was made of it alone.
        before = {name: read(os.path.join(source, name)) for name in os.listdir(source)
                  if name.startswith(("logo.txt", "logo.inc", "logo.svg", "logo.bmp"))}
        write(os.path.join(source, "logo.png"), b"hello\n")
        self.assertNotEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        self.assertEqual([name for name in os.listdir(source) if name.startswith("logo.png.")], [])
        self.assertEqual({name: read(os.path.join(source, name)) for name in before}, before)

    def test_each_format_gives_its_listings_in_their_suffix_and_previews_drawn_from_them(self):
        smiley = read(os.path.join(ARGS.source, "examples", "smiley.txt"))
        self.images = {"logo.png": subprocess.run(["pnmtopng"], input=pbm_of(inverse(smiley)), capture_output=True,
                                                  check=True).stdout}
        calls = "".join(f"bitmap2db_add_pictures({name} OUTPUT_DIRECTORY {name} PREVIEW FORMAT {name} "
                        f"PICTURES logo.txt logo.png)\n"
                        f'file(WRITE "${{CMAKE_BINARY_DIR}}/{name}_listings" "${{{name}_LISTINGS}}")\n'
                        for name in SUFFIXES)
        source, build, result = self.configure("formats", "1.0", calls)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        checker = os.path.join(self.prefix, "bin", "bitmap2db-check")
        drawer = os.path.join(self.prefix, "bin", "db2bitmap")
        for name, suffix in SUFFIXES.items():
            with self.subTest(format=name):
                folder = os.path.join(build, name)
                listings = [os.path.join(folder, "logo" + suffix), os.path.join(folder, "logo.png" + suffix)]
                self.assertEqual(read(os.path.join(build, name + "_listings")).decode(), ";".join(listings))
                self.assertEqual(sorted(os.listdir(folder)),
                                 sorted(["logo" + suffix, "logo.svg", "logo.png.txt", "logo.png" + suffix, "logo.png.svg"]))
                # What the checker writes of the picture under the same name,
                # drawn as bitmap2db's own listing is.
                for listing, picture in zip(listings, (os.path.join(source, "logo.txt"), os.path.join(folder, "logo.png.txt"))):
                    expected = os.path.join(self.work, os.path.basename(listing))
                    subprocess.run([checker, "-o", expected, "-f", name, picture], check=True)
                    self.assertEqual(read(listing), read(expected))
                    os.remove(expected)
                    self.assertEqual(read(listing[:-len(suffix)] + ".svg"),
                                     subprocess.run([drawer, "-f", "svg"], input=listing_of(read(picture)),
                                                    capture_output=True, check=True).stdout)

    def test_images_of_each_kind_and_case_are_read_with_their_options(self):
        smiley = read(os.path.join(ARGS.source, "examples", "smiley.txt"))
        full = (b"o" * 40 + b"\n") * 32
        # file: (what netpbm makes it with from a PBM, if anything, the
        # options of its call, the picture it must give)
        cases = {"one.png": (["pnmtopng"], "", smiley), "two.PNG": (["pnmtopng"], "", smiley),
                 "three.Bmp": (["ppmtobmp"], "", smiley), "four.pbm": (None, "", smiley),
                 "five.PGM": (["pamdepth", "255"], "", smiley), "six.ppm": (["ppmtoppm"], "", smiley),
                 "seven.png": (["pnmtopng"], "IMAGE_OPTIONS -i", inverse(smiley)),
                 "eight.pgm": (["pamdepth", "255"], "IMAGE_OPTIONS -i -t 0", full)}
        calls = ""
        for name, (command, options, _) in cases.items():
            stem = os.path.splitext(name)[0]
            self.images[name] = pbm_of(smiley) if command is None else subprocess.run(
                command, input=pbm_of(smiley), capture_output=True, check=True).stdout
            calls += f"bitmap2db_add_pictures({stem} OUTPUT_DIRECTORY {stem} {options} PICTURES {name})\n"
        source, build, result = self.configure("images", "1.0", calls)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        for name, (_, _, picture) in cases.items():
            with self.subTest(image=name):
                folder = os.path.join(build, os.path.splitext(name)[0])
                made = os.path.join(folder, name + ".txt")
                self.assertEqual(read(made).decode(), picture.decode())
                self.assertEqual(read(os.path.join(folder, name + ".inc")), listing_of(read(made)))


WRAPPER_PROGRAM = "#!/bin/sh\nexec '{program}' \"$@\"\n"
# Each program the Make rules run, and the words after it in the command
# that makes the logo's file.
MADE_BY = {"img2bitmap": ["-o", "logo.png.txt"], "bitmap2db-check": ["-o", "logo.png.inc"], "db2bitmap": ["-f", "svg"]}


class MakeRules(Installed):
    """The Make rules on their own, in a scratch project: what each rule
    writes, and which programs they run."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.rules = os.path.join(cls.prefix, "share", "bitmap2db", "bitmap2db.mk")

    def setUp(self):
        self.directory = tempfile.mkdtemp(dir=self.work)
        shutil.copyfile(os.path.join(ARGS.source, "examples", "smiley.txt"), self.path("logo.txt"))
        self.smiley = read(self.path("logo.txt"))

    def path(self, *names):
        return os.path.join(self.directory, *names)

    def installed(self, name):
        return os.path.join(self.prefix, "bin", name)

    def programs_in(self, folder):
        """Programs in the folder that run the installed ones; their paths."""
        os.makedirs(folder, exist_ok=True)
        for name in MADE_BY:
            write(os.path.join(folder, name), WRAPPER_PROGRAM.format(program=self.installed(name)).encode())
            os.chmod(os.path.join(folder, name), stat.S_IRWXU)
        return tuple(os.path.join(folder, name) for name in MADE_BY)

    def make(self, makefile, *arguments, path=None, environment=None):
        """Runs make on the makefile; the programs it ran for the picture, the
        listing and the drawing, as its commands name them (None for one it
        did not make)."""
        write(self.path("Makefile"), makefile.encode())
        env = dict(os.environ, PATH=path or os.environ["PATH"], **(environment or {}))
        result = run(["make", "-C", self.directory, *arguments], env=env)
        self.assertEqual(result.returncode, 0)
        commands = [line.split() for line in result.stdout.splitlines()]
        return tuple(next((words[0] for words in commands if words[1:3] == option), None)
                     for option in MADE_BY.values())

    def test_each_rule_writes_what_its_program_writes(self):
        makefile = f"include {self.rules}\n"
        self.make(makefile, "logo.svg", "logo.pbm")
        listing = read(self.path("logo.inc"))
        with open(self.path("logo.txt"), "rb") as picture:
            self.assertEqual(listing, subprocess.run([self.installed("bitmap2db")], stdin=picture,
                                                     capture_output=True, check=True).stdout)
        for image in ("svg", "pbm"):
            with self.subTest(image=image):
                self.assertEqual(read(self.path("logo." + image)),
                                 subprocess.run([self.installed("db2bitmap"), "-f", image, self.path("logo.inc")],
                                                capture_output=True, check=True).stdout)
        self.assertTrue(read(self.path("logo.pbm")).startswith(b"P4\n40 32\n"))
        self.assertEqual(sorted(os.listdir(self.directory)), ["Makefile", "logo.inc", "logo.pbm", "logo.svg", "logo.txt"])
        times = {name: os.stat(self.path(name)).st_mtime_ns for name in os.listdir(self.directory)}
        result = run(["make", "-C", self.directory, "logo.svg", "logo.pbm"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual({name: os.stat(self.path(name)).st_mtime_ns for name in os.listdir(self.directory)}, times)

    def test_the_programs_beside_the_rules_run_else_those_on_path_and_a_variable_wins(self):
        os.remove(self.path("logo.txt"))
        write(self.path("logo.png"), subprocess.run(["pnmtopng"], input=pbm_of(self.smiley), capture_output=True,
                                                    check=True).stdout)
        elsewhere = self.programs_in(os.path.join(self.directory, "elsewhere"))
        on_path = os.path.join(self.directory, "on_path")
        self.programs_in(on_path)
        copy = self.path("bitmap2db.mk")
        shutil.copyfile(self.rules, copy)
        path_first = on_path + os.pathsep + os.environ["PATH"]
        installed = tuple(self.installed(name) for name in MADE_BY)
        variables = [f"{name.upper().replace('-', '_')}={program}" for name, program in zip(MADE_BY, elsewhere)]
        # (case, the rules included, PATH, environment, make's arguments,
        # the programs run)
        cases = [("installed, whatever is on PATH", self.rules, path_first, {}, [], installed),
                 ("a copy kept in the project", copy, path_first, {}, [], tuple(MADE_BY)),
                 ("programs named in the environment", self.rules, path_first,
                  dict(variable.split("=", 1) for variable in variables), [], elsewhere),
                 ("programs named on make's command line", copy, path_first, {}, variables, elsewhere)]
        for case, rules, path, environment, arguments, programs in cases:
            with self.subTest(case=case):
                for made in ("logo.png.txt", "logo.png.inc", "logo.png.svg"):
                    if os.path.exists(self.path(made)):
                        os.remove(self.path(made))
                self.assertEqual(self.make(f"include {rules}\n", *arguments, "logo.png.svg", path=path,
                                           environment=environment), programs)

    def test_an_image_of_each_kind_and_case_is_read_with_the_flags(self):
        # Beside the picture drawn by hand, which stays as it is.
        makefile = f"include {self.rules}\n"
        # file: (what netpbm makes it with from a PBM, the flags, the
        # picture it must give)
        cases = {"logo.png": (["pnmtopng"], [], self.smiley), "logo.PNG": (["pnmtopng"], [], self.smiley),
                 "logo.bmp": (["ppmtobmp"], [], self.smiley), "logo.BMP": (["ppmtobmp"], [], self.smiley),
                 "logo.pgm": (["pamdepth", "255"], [], self.smiley), "logo.PPM": (["ppmtoppm"], [], self.smiley),
                 "logo.ppm": (["ppmtoppm"], ["IMG2BITMAP_FLAGS=-i"], inverse(self.smiley))}
        for name, (command, flags, picture) in cases.items():
            with self.subTest(image=name):
                write(self.path(name), subprocess.run(command, input=pbm_of(self.smiley), capture_output=True,
                                                      check=True).stdout)
                self.make(makefile, *flags, name + ".inc")
                self.assertEqual(read(self.path(name + ".txt")).decode(), picture.decode())
                with open(self.path(name + ".txt"), "rb") as made:
                    self.assertEqual(read(self.path(name + ".inc")),
                                     subprocess.run([self.installed("bitmap2db")], stdin=made, capture_output=True,
                                                    check=True).stdout)
                # Kept, though only made on the way to the listing.
                self.assertEqual(sorted(os.listdir(self.directory)),
                                 sorted(["Makefile", "logo.txt", name, name + ".txt", name + ".inc"]))
                self.assertEqual(read(self.path("logo.txt")), self.smiley)
                for made in (name, name + ".txt", name + ".inc"):
                    os.remove(self.path(made))

    def test_a_picture_drawn_by_hand_and_a_newer_image_of_its_stem_each_have_their_own_files(self):
        makefile = f"include {self.rules}\n"
        write(self.path("logo.png"), subprocess.run(["pnmtopng"], input=pbm_of(inverse(self.smiley)),
                                                    capture_output=True, check=True).stdout)
        os.utime(self.path("logo.txt"), ns=(time.time_ns() - 10**10,) * 2)
        self.make(makefile, "logo.svg", "logo.png.svg")
        self.assertEqual(read(self.path("logo.txt")), self.smiley)
        self.assertEqual(read(self.path("logo.png.txt")).decode(), inverse(self.smiley).decode())
        for picture in ("logo.txt", "logo.png.txt"):
            with self.subTest(picture=picture), open(self.path(picture), "rb") as made:
                listing = subprocess.run([self.installed("bitmap2db")], stdin=made, capture_output=True,
                                         check=True).stdout
                self.assertEqual(read(self.path(picture[:-len("txt")] + "inc")), listing)
        # A faulty image takes away what was made of it, and nothing else.
        hand_made = {name: read(self.path(name)) for name in ("logo.txt", "logo.inc", "logo.svg")}
        write(self.path("logo.png"), b"hello\n")
        self.assertNotEqual(run(["make", "-C", self.directory, "logo.svg", "logo.png.svg"]).returncode, 0)
        self.assertEqual(sorted(os.listdir(self.directory)), sorted(["Makefile", "logo.png", *hand_made]))
        self.assertEqual({name: read(self.path(name)) for name in hand_made}, hand_made)

    def sheet_pbm(self):
        """A PBM sheet of a blank frame and the smiley."""
        return pbm_of(b"".join(b"." * 40 + line + b"\n" for line in self.smiley.splitlines()))

    def sheet_beside(self):
        """A sheet beside the smiley, of a blank frame and the smiley."""
        write(self.path("sheet.png"), subprocess.run(["pnmtopng"], input=self.sheet_pbm(), capture_output=True,
                                                     check=True).stdout)

    def test_each_format_makes_its_listings_of_a_picture_an_image_and_a_frame(self):
        write(self.path("logo.png"), subprocess.run(["pnmtopng"], input=pbm_of(self.smiley), capture_output=True,
                                                    check=True).stdout)
        self.sheet_beside()
        preview = subprocess.run([self.installed("db2bitmap"), "-f", "svg"], input=read(
            os.path.join(ARGS.source, "examples", "smiley.inc")), capture_output=True, check=True).stdout
        for name, suffix in SUFFIXES.items():
            with self.subTest(format=name):
                write(self.path("Makefile"), f"BITMAP2DB_FORMAT = {name}\ninclude {self.rules}\n"
                                             "$(call bitmap2db_frames,sheet.png,blank smile)\n".encode())
                made = ["logo" + suffix, "logo.png" + suffix, "smile" + suffix]
                result = run(["make", "-C", self.directory, *made, "smile.svg", "logo.png.svg"])
                self.assertEqual(result.returncode, 0)
                self.assertNotIn("Circular", result.stdout)
                for listing, picture in zip(made, ("logo.txt", "logo.png.txt", "smile.sheet.png.txt")):
                    expected = os.path.join(self.work, listing)
                    subprocess.run([self.installed("bitmap2db-check"), "-o", expected, "-f", name,
                                    self.path(picture)], check=True)
                    self.assertEqual(read(self.path(listing)), read(expected))
                    os.remove(expected)
                self.assertEqual(read(self.path("smile.svg")), preview)
                self.assertEqual(read(self.path("logo.png.svg")), preview)
                for listing in made + ["smile.svg", "logo.png.svg", "logo.png.txt", "smile.sheet.png.txt"]:
                    os.remove(self.path(listing))

    def test_a_pbm_sheet_is_read_not_drawn_over_from_a_newer_picture_of_its_stem(self):
        sheet = self.sheet_pbm()
        write(self.path("sheet.pbm"), sheet)
        os.utime(self.path("sheet.pbm"), ns=(time.time_ns() - 10**10,) * 2)
        shutil.copyfile(self.path("logo.txt"), self.path("sheet.txt"))
        write(self.path("Makefile"), f"include {self.rules}\n$(call bitmap2db_frames,sheet.pbm,blank smile)\n".encode())
        self.assertEqual(run(["make", "-C", self.directory, "smile.inc", "sheet.inc"]).returncode, 0)
        self.assertEqual(read(self.path("sheet.pbm")), sheet)
        self.assertEqual(read(self.path("smile.inc")), read(os.path.join(ARGS.source, "examples", "smiley.inc")))

    def test_a_sheets_frames_leave_the_makefiles_own_goal(self):
        self.sheet_beside()
        frames = "$(call bitmap2db_frames,sheet.png,blank smile)\n"
        goal = "first:\n\t@echo the goal\n"
        for case, makefile in (("named before the goal", frames + goal), ("named after it", goal + frames)):
            with self.subTest(case=case):
                write(self.path("Makefile"), f"include {self.rules}\n{makefile}".encode())
                result = run(["make", "-C", self.directory])
                self.assertEqual(result.returncode, 0)
                self.assertIn("the goal", result.stdout)
                self.assertEqual(sorted(os.listdir(self.directory)), ["Makefile", "logo.txt", "sheet.png"])

    def test_a_pbm_is_drawn_from_its_listing_not_read(self):
        # A rule back would remake the picture drawn by hand from its drawing.
        makefile = f"include {self.rules}\n"
        self.make(makefile, "logo.pbm")
        hand_drawn = read(self.path("logo.txt"))
        os.utime(self.path("logo.pbm"), ns=(time.time_ns() + 10**9,) * 2)
        self.assertEqual(self.make(makefile, "logo.inc"), (None, None, None))
        self.assertEqual(read(self.path("logo.txt")), hand_drawn)
        os.remove(self.path("logo.txt"))
        os.remove(self.path("logo.inc"))
        for target in ("logo.inc", "logo.pbm.inc"):
            with self.subTest(target=target):
                result = run(["make", "-C", self.directory, target])
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(f"No rule to make target '{target}'", result.stdout)

    def test_the_programs_folder_is_taken_as_the_rules_are_read(self):
        # Neither a makefile read after the rules nor a second copy of them
        # with programs of its own beside it changes the programs run.
        later = self.path("later", "more.mk")
        os.makedirs(os.path.dirname(later))
        write(later, b"# read after the rules\n")
        second = self.path("other", "share", "bitmap2db", "bitmap2db.mk")
        os.makedirs(os.path.dirname(second))
        shutil.copyfile(self.rules, second)
        self.programs_in(self.path("other", "bin"))
        installed = tuple(self.installed(name) for name in MADE_BY)
        os.remove(self.path("logo.txt"))
        write(self.path("logo.png"), subprocess.run(["pnmtopng"], input=pbm_of(self.smiley), capture_output=True,
                                                    check=True).stdout)
        for name, included in (("a makefile read later", later), ("a second copy of the rules", second)):
            with self.subTest(case=name):
                for made in ("logo.png.txt", "logo.png.inc", "logo.png.svg"):
                    if os.path.exists(self.path(made)):
                        os.remove(self.path(made))
                self.assertEqual(self.make(f"include {self.rules}\ninclude {included}\n", "logo.png.svg"),
                                 installed)


README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
README_RULES = "/usr/share/bitmap2db/bitmap2db.mk"
# Each format but bitmap2db's own has a recipe in the README, built with a
# real assembler: format: (the programs it runs, their Debian packages)
FORMAT_RECIPES = {"byte": (("ca65", "ld65"), "cc65"), "acme": (("acme",), "acme"),
                  "gas": (("as", "objcopy"), "binutils"), "z80": (("pasmo",), "pasmo"),
                  "c": (("cc",), "gcc"), "bin": (("nasm",), "nasm")}


def readme_blocks(language):
    """The README's fenced blocks of the language, in its section on
    pictures in a build."""
    text = read(README).decode()
    section = text[text.index("## Pictures in a build"):]
    section = section[:section.index("\n## ")]
    return [body for tag, body in re.findall(r"^```(\S*)\n(.*?)^```$", section, re.M | re.S) if tag == language]


def format_recipes():
    """The README's recipes for other assemblers: (makefile, source) pairs."""
    text = read(README).decode()
    section = text[text.index("### Other assemblers"):]
    section = section[:section.index("\n## ")]
    blocks = re.findall(r"^```(\S*)\n(.*?)^```$", section, re.M | re.S)
    return [(makefile, source) for (tag, makefile), (_, source) in zip(blocks, blocks[1:]) if tag == "make"]


class ReadmeSnippets(Installed):
    """The README's CMake and Make snippets, as they stand, in a scratch
    project of the example's pictures: each builds demo.bin of the pictures
    it names."""

    def project(self, name, stems):
        """A project folder with the example's pictures and a demo.a65 of
        the listings of those named."""
        source = os.path.join(self.work, name)
        shutil.copytree(os.path.join(ARGS.source, "examples", "pipeline", "pictures"), os.path.join(source, "pictures"))
        write(os.path.join(source, "demo.a65"), "".join(f'{stem}:\n#include "{stem}.inc"\n' for stem in stems).encode())
        return source

    def assert_demo(self, program, stems, source):
        self.assertEqual(read(program).hex(),
                         b"".join(packed(read(os.path.join(source, "pictures", stem + ".txt"))) for stem in stems).hex())

    def cmake_project(self):
        """The README's lines of a project, and those that take in the source
        tree; the pictures the project names."""
        blocks = [block for block in readme_blocks("cmake") if "<name>" not in block and "SHEET" not in block]
        taking_in = [block for block in blocks if block.startswith("add_subdirectory(")]
        own = [block for block in blocks if block not in taking_in]
        self.assertEqual((len(own), len(taking_in)), (2, 1), blocks)
        stems = [os.path.splitext(os.path.basename(name))[0]
                 for name in re.search(r"PICTURES ([^)]*)\)", own[0]).group(1).split()]
        return "".join(own), taking_in[0], stems

    def test_the_cmake_snippets(self):
        lines, taking_in, stems = self.cmake_project()
        top = "cmake_minimum_required(VERSION 3.25)\nproject(demo LANGUAGES NONE)\n"
        for name, generator, taken_in in (("installed_makefiles", "Unix Makefiles", False),
                                          ("installed_ninja", "Ninja", False),
                                          ("taken_in", "Ninja", True)):
            with self.subTest(case=name):
                source = self.project(name, stems)
                if taken_in:
                    folder = os.path.join(source, *re.match(r"add_subdirectory\(([^ )]+)", taking_in).group(1).split("/"))
                    os.makedirs(os.path.dirname(folder))
                    os.symlink(ARGS.source, folder)
                write(os.path.join(source, "CMakeLists.txt"), (top + (taking_in if taken_in else "") + lines).encode())
                build = os.path.join(source, "build")
                configured = run([ARGS.cmake, "-S", source, "-B", build, "-G", generator,
                                  f"-DCMAKE_PREFIX_PATH={self.prefix}"])
                self.assertEqual(configured.returncode, 0)
                self.assertEqual(run([ARGS.cmake, "--build", build, "-j", "4"]).returncode, 0)
                self.assert_demo(os.path.join(build, "demo.bin"), stems, source)
                for stem in stems:
                    self.assertTrue(os.path.exists(os.path.join(build, "pictures", stem + ".svg")))

    def test_the_cmake_snippet_of_a_sheet(self):
        [snippet] = [block for block in readme_blocks("cmake") if "SHEET" in block and "<name>" not in block]
        name, sheet, frames = re.fullmatch(r"bitmap2db_add_pictures\((\w+) .*SHEET (\S+) FRAMES ([\w ]+)\)\n",
                                           snippet).groups()
        frames = frames.split()
        source = self.project("sheet", [])
        write(os.path.join(source, "CMakeLists.txt"),
              ("cmake_minimum_required(VERSION 3.25)\nproject(demo LANGUAGES NONE)\n"
               f"find_package(bitmap2db 1.0 REQUIRED)\n{snippet}"
               f'file(WRITE "${{CMAKE_BINARY_DIR}}/listings" "${{{name}_LISTINGS}}")\n').encode())
        build = os.path.join(source, "build")
        self.assertEqual(run([ARGS.cmake, "-S", source, "-B", build, f"-DCMAKE_PREFIX_PATH={self.prefix}"]).returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        listings = [os.path.join(build, "pictures", frame + ".inc") for frame in frames]
        self.assertEqual(read(os.path.join(build, "listings")).decode(), ";".join(listings))
        for listing, picture in zip(listings, frames_seen_by_netpbm(os.path.join(source, sheet), SHEET_SCALE)):
            with self.subTest(listing=os.path.basename(listing)):
                self.assertEqual(read(listing), listing_of(picture))
        # A no-op build runs nothing.
        self.assertNotIn("Generating", run([ARGS.cmake, "--build", build]).stdout)

    def test_the_make_recipe_of_a_sheets_frames(self):
        recipe = self.recipe("bitmap2db_frames")
        source, stems = self.make_project("make_frames", recipe)
        sheet, frames = re.search(r"\$\(call bitmap2db_frames,([^,]+),([^,]+),", recipe).groups()
        listings = [f"pictures/{frame}.inc" for frame in frames.split()]
        self.assertIn(f"demo.bin: {' '.join(listings)}\n", recipe)
        self.make(source, *listings)
        for listing, picture in zip(listings, frames_seen_by_netpbm(os.path.join(source, sheet), SHEET_SCALE)):
            with self.subTest(listing=listing):
                self.assertEqual(read(os.path.join(source, listing)), listing_of(picture))
        self.assertIn(f"{listings[-1]}' is up to date", self.make(source, listings[-1]))
        os.utime(os.path.join(source, sheet), ns=(time.time_ns() + 10**9,) * 2)
        self.assertEqual(len(re.findall(r"--frame=\d", self.make(source, *listings))), len(listings))
        # A frame named as a picture drawn by hand beside the sheet.
        shutil.copyfile(os.path.join(source, "pictures", stems[0] + ".txt"),
                        os.path.join(source, listings[1][:-len(".inc")] + ".txt"))
        result = run(["make", "-C", source, listings[0]])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(f"{listings[1][:-len('.inc')]}.txt and frame 1 of {sheet} would both be made into {listings[1]}",
                      result.stdout)

    def test_the_recipe_of_each_format_gives_the_pictures_bytes_and_its_preview(self):
        rules = os.path.join(self.prefix, "share", "bitmap2db", "bitmap2db.mk")
        recipes = {re.search(r"^BITMAP2DB_FORMAT = (\w+)$", makefile, re.M).group(1): (makefile, source)
                   for makefile, source in format_recipes()}
        self.assertEqual(sorted(recipes), sorted(FORMAT_RECIPES))
        for name, (makefile, program_source) in recipes.items():
            with self.subTest(format=name):
                self.assertIn(README_RULES, makefile)
                target, source_file, listings = re.search(r"^(\S+): (\S+) (.+)$", makefile, re.M).groups()
                source = self.project("format_" + name, [])
                write(os.path.join(source, "Makefile"), makefile.replace(README_RULES, rules).encode())
                write(os.path.join(source, source_file), program_source.encode())
                self.make(source)
                stems = [os.path.basename(listing).split(".")[0] for listing in listings.split()]
                pictures = [read(os.path.join(source, "pictures", stem + ".txt")) for stem in stems]
                made = os.path.join(source, target)
                built = read(made) if target.endswith(".bin") else subprocess.run(
                    [made], capture_output=True, check=True).stdout
                self.assertEqual(built.hex(), b"".join(packed(picture) for picture in pictures).hex())
                # Drawn from the listing of the format, as from bitmap2db's.
                preview = os.path.join("pictures", stems[0] + ".svg")
                self.make(source, preview)
                self.assertEqual(read(os.path.join(source, preview)),
                                 subprocess.run([os.path.join(self.prefix, "bin", "db2bitmap"), "-f", "svg"],
                                                input=listing_of(pictures[0]), capture_output=True,
                                                check=True).stdout)

    def make_project(self, name, *recipes):
        """A project of the README's makefile, as it stands, and the recipes
        after it; the makefile's pictures."""
        makefile = readme_blocks("make")[0]
        self.assertIn(README_RULES, makefile)
        stems = re.findall(r"pictures/(\w+)\.inc", makefile)
        self.assertTrue(stems)
        source = self.project(name, stems)
        rules = os.path.join(self.prefix, "share", "bitmap2db", "bitmap2db.mk")
        write(os.path.join(source, "Makefile"), "\n".join((makefile.replace(README_RULES, rules),) + recipes).encode())
        return source, stems

    def recipe(self, words):
        """The README's one recipe for make that holds the words."""
        recipes = readme_blocks("make")[1:]
        [recipe] = [recipe for recipe in recipes if words in recipe] or [None]
        self.assertIsNotNone(recipe, f"no recipe with {words!r} among {recipes}")
        return recipe

    def make(self, source, *targets):
        result = run(["make", "-C", source, *targets])
        self.assertEqual(result.returncode, 0)
        return result.stdout

    def test_the_make_snippet(self):
        source, stems = self.make_project("make")
        self.make(source)
        self.assert_demo(os.path.join(source, "demo.bin"), stems, source)

    def test_the_make_recipe_of_options_for_one_image(self):
        # The example's image, drawn light on dark; another read as it is.
        recipe = self.recipe("IMG2BITMAP_FLAGS =")
        source, stems = self.make_project("make_options", recipe)
        image = os.path.join(source, "pictures", "ufo.png")
        self.assertRegex(recipe, r"^pictures/ufo\.png\.txt: IMG2BITMAP_FLAGS = -i$")
        shutil.copyfile(image, os.path.join(source, "pictures", "other.png"))
        self.make(source, "pictures/ufo.png.inc", "pictures/other.png.inc")
        seen = picture_seen_by_netpbm(image)
        for name, picture in (("ufo.png", inverse(seen)), ("other.png", seen)):
            with self.subTest(image=name):
                self.assertEqual(read(os.path.join(source, "pictures", name + ".txt")).decode(), picture.decode())

    def test_the_make_recipe_of_a_pbm_drawn_in_an_editor(self):
        # Drawn beside a newer picture of its stem, which no rule may draw
        # over it.
        recipe = self.recipe(".pbm: ;")
        source, stems = self.make_project("make_pbm", recipe)
        [pbm] = re.findall(r"^(pictures/\w+\.pbm): ;$", recipe, re.M)
        drawn = upside_down(read(os.path.join(source, "pictures", stems[0] + ".txt")))
        write(os.path.join(source, pbm), pbm_of(drawn))
        os.utime(os.path.join(source, pbm), ns=(time.time_ns() - 10**10,) * 2)
        shutil.copyfile(os.path.join(source, "pictures", stems[0] + ".txt"), os.path.join(source, pbm[:-4] + ".txt"))
        said = self.make(source, pbm + ".inc", pbm[:-4] + ".inc")
        self.assertNotIn("Circular", said)
        self.assertEqual(read(os.path.join(source, pbm)), pbm_of(drawn))
        self.assertEqual(read(os.path.join(source, pbm + ".txt")).decode(), drawn.decode())
        self.assertEqual(read(os.path.join(source, pbm + ".inc")), listing_of(drawn))
        self.assertEqual(read(os.path.join(source, pbm[:-4] + ".inc")),
                         listing_of(read(os.path.join(source, pbm[:-4] + ".txt"))))
        self.make(source)
        self.assert_demo(os.path.join(source, "demo.bin"), stems, source)
        # A faulty PBM leaves nothing made of it.
        self.make(source, pbm + ".svg")
        write(os.path.join(source, pbm), b"P1\n41 32\n")
        self.assertNotEqual(run(["make", "-C", source, pbm + ".svg"]).returncode, 0)
        self.assertEqual(sorted(name for name in os.listdir(os.path.dirname(os.path.join(source, pbm)))
                                if name.startswith(os.path.basename(pbm))), [os.path.basename(pbm)])

    def test_the_make_recipe_that_takes_away_the_preview_of_a_faulty_picture(self):
        source, stems = self.make_project("make_preview", self.recipe(".svg)"))
        previews = [f"pictures/{stem}.svg" for stem in stems]
        self.make(source, "demo.bin", *previews)
        self.assert_demo(os.path.join(source, "demo.bin"), stems, source)
        faulty, *rest = stems
        picture = os.path.join(source, "pictures", faulty + ".txt")
        write(picture, read(picture)[1:])
        self.assertNotEqual(run(["make", "-C", source, *previews]).returncode, 0)
        for stem in stems:
            with self.subTest(picture=stem):
                made = [os.path.exists(os.path.join(source, "pictures", stem + extension))
                        for extension in (".inc", ".svg")]
                # The faulty picture's older listing stays, as a failed run
                # changes no file it writes; the recipe takes the preview.
                self.assertEqual(made, [True, stem != faulty])


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source", required=True, help="the project's source tree")
    parser.add_argument("--build", required=True, help="the project's build, installed into each scratch prefix")
    parser.add_argument("--case", choices=[*CASES, "configure_errors", "make_rules", "readme"], required=True)
    ARGS = parser.parse_args()
    if ARGS.case == "configure_errors":
        return run_suite(ConfigureErrors)
    if ARGS.case == "make_rules":
        return skip_whole_test("make", package="make") or run_suite(MakeRules)
    if ARGS.case == "readme":
        assemblers = [program for programs, _ in FORMAT_RECIPES.values() for program in programs]
        packages = " ".join(package for _, package in FORMAT_RECIPES.values())
        return (skip_whole_test("xa", "make", "ninja", *assemblers, package=f"xa65 make ninja-build {packages}")
                or run_suite(ReadmeSnippets))
    needed = [("xa", "xa65"), ("make", "make")] + ([("ninja", "ninja-build")] if CASES[ARGS.case][1] == "Ninja" else [])
    for tool, package in needed:
        skipped = skip_whole_test(tool, package=package)
        if skipped is not None:
            return skipped
    return run_suite(Pipeline)


if __name__ == "__main__":
    sys.exit(main())
