"""Pictures in a user's build: the example project in examples/pipeline,
built as a user builds it, from an install in a scratch prefix (with CMake
and either generator, or with make and the installed rules) or with the
source tree taken in by add_subdirectory or FetchContent. What xa assembles
must be the pictures' bytes; a rebuild remakes what changed and nothing
else; an image is read into the picture netpbm sees in it, with the
example's options; a faulty picture, an image or a sheet that img2bitmap
refuses, a failing or a killed program fails the build and changes no file
made before, and the next build tries again and makes what it did not.
Besides: hand-made files beside what the glue makes, each kept byte for
byte whatever the build does; the function's and the Make rules' mistakes
before anything is built; images of each kind through the function; the
Make rules on their own; a new listing format, added to the formats' table
alone, reaching the checker and the glue; and the README's snippets as
they stand."""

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

from program import cells_of, laid_out, packed
from suite import require, run_suite, skip_whole_test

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
SUFFIXES = {"db": ".inc", "byte": ".inc", "acme": ".inc", "gas": ".s", "z80": ".inc", "c": ".h", "xbm": ".xbm",
            "bin": ".bin"}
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


def pbm_of(picture, scale=1):
    """A plain PBM of a picture, or of a sheet of them, set cells black, each
    cell a block of scale x scale pixels."""
    lines = picture.splitlines()
    rows = [b" ".join(b"1" if cell == ord("o") else b"0" for cell in line for _ in range(scale)) for line in lines]
    return b"P1\n%d %d\n" % (len(lines[0]) * scale, len(lines) * scale) + b"".join(
        row + b"\n" for row in rows for _ in range(scale))


def png_of(pnm):
    """The image as netpbm's pnmtopng writes it."""
    return subprocess.run(["pnmtopng"], input=pnm, capture_output=True, check=True).stdout


def sheet_pbm(pictures, per_row, cells):
    """A plain PBM of the pictures side by side, per_row a row, in a sheet of
    that many cells, those past the pictures clear, as exporters leave them."""
    lines = [picture.splitlines() for picture in pictures]
    blank = [b"." * len(lines[0][0])] * len(lines[0])
    lines += [blank] * (cells - len(pictures))
    rows = [b"".join(lines[top + column][y] for column in range(per_row))
            for top in range(0, cells, per_row) for y in range(len(blank))]
    return pbm_of(b"".join(row + b"\n" for row in rows))


def odd_picture(width, height, seed):
    """A picture of the size whose rows, columns, pages and tiles all differ,
    so that bytes in another order or of another size show."""
    return b"".join(bytes(ord("o") if (x * 7 + y * 3 + x * y + seed) % 5 < 2 else ord(".") for x in range(width))
                    + b"\n" for y in range(height))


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

    def made_paths(self):
        """Each file the build makes."""
        paths = [self.program, self.image_picture()] + [self.frame_picture(frame) for frame in EXAMPLE_FRAMES]
        return paths + [f(stem) for stem in EXAMPLE_PICTURES + (EXAMPLE_IMAGE,) + EXAMPLE_FRAMES
                        for f in (self.listing, self.preview)]

    def made(self):
        """Each file the build makes, with the time it was last written."""
        return {path: os.stat(path).st_mtime_ns for path in self.made_paths() if os.path.exists(path)}

    def made_before(self):
        """Each file the build makes, with the time it was last written, once
        the file system's clock has passed that time: it stamps a file with
        the time of its last tick, some milliseconds long, so that a file
        remade within the tick it was last made in would seem untouched."""
        before = self.made()
        clock = os.path.join(os.path.dirname(self.program), ".clock")
        while True:
            write(clock, b"")
            if os.stat(clock).st_mtime_ns > max(before.values()):
                break
            time.sleep(0.001)
        os.remove(clock)
        return before

    def contents(self):
        """Each file the build makes, with its bytes."""
        return {path: read(path) for path in self.made_paths() if os.path.exists(path)}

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
        before = self.project.made_before()
        os.utime(self.project.sheet(), ns=(time.time_ns() + 10**9,) * 2)
        self.addCleanup(lambda: self.assertEqual(self.project.build().returncode, 0, "the rebuild after the test"))
        self.addCleanup(os.utime, self.project.sheet())
        self.assertEqual(self.project.build().returncode, 0)
        after = self.project.made()
        remade = sorted(os.path.basename(path) for path in before if after[path] != before[path])
        self.assertEqual(remade, sorted(["demo.bin"] + [frame + ending for frame in EXAMPLE_FRAMES
                                                        for ending in (".inc", ".svg", f".{EXAMPLE_SHEET}.txt")]))

    def test_a_sheet_that_img2bitmap_refuses_fails_the_build_and_changes_nothing_made_of_its_frames(self):
        sheet = self.project.sheet()
        one_frame = b"P1\n80 64\n" + b"0 " * 80 * 64 + b"\n"
        # (what is wrong, the sheet's bytes, what img2bitmap must say, the
        # frames it cannot read)
        cases = [("not an image", b"hello\n", r"img2bitmap: [^\n]*bounce\.png: ", EXAMPLE_FRAMES),
                 ("too few frames", png_of(one_frame), r"img2bitmap: [^\n]*bounce\.png: [^\n]*frame 1",
                  EXAMPLE_FRAMES[1:])]
        for case, data, said, unread in cases:
            with self.subTest(case=case):
                kept = {path: data for path, data in self.project.contents().items()
                        if os.path.basename(path).startswith(tuple(frame + "." for frame in unread))}
                self.assertEqual(len(kept), 3 * len(unread))
                self.restore_after(sheet)
                write(sheet, data)
                # Each frame is tried, not only the first to fail, and again
                # by the next build: what is left is older than the sheet.
                for _ in range(2):
                    self.assertRegex(self.build_fails(keep_going=True), said)
                    self.assertEqual({path: read(path) for path in kept if os.path.exists(path)}, kept)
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

    def test_an_image_that_img2bitmap_refuses_fails_the_build_and_changes_no_file(self):
        image = self.project.image()
        # (what is wrong, the image's bytes)
        cases = [("cut short", read(image)[:60]),
                 ("not an image", b"hello\n"),
                 ("a size img2bitmap does not read", png_of(b"P1\n41 32\n" + b"0 " * 41 * 32 + b"\n"))]
        for case, data in cases:
            with self.subTest(case=case):
                before = self.project.contents()
                self.assertEqual(len(self.project.leftovers(EXAMPLE_IMAGE)), 3)
                self.restore_after(image)
                write(image, data)
                for _ in range(2):
                    self.assertRegex(self.build_fails(), r"img2bitmap: [^\n]*ufo\.png: ")
                    self.assertEqual(self.project.contents(), before)
                self.doCleanups()

    def test_a_second_build_remakes_nothing(self):
        before = self.project.made_before()
        self.assertEqual(self.project.build().returncode, 0)
        self.assertEqual(self.project.made(), before)

    def test_a_changed_picture_remakes_its_listing_alone_and_the_program(self):
        picture = self.project.picture("heart")
        self.restore_after(picture)
        before = self.project.made_before()
        write(picture, upside_down(read(picture)))
        self.assertEqual(self.project.build().returncode, 0)
        after = self.project.made()
        remade = sorted(os.path.basename(path) for path in before if after[path] != before[path])
        self.assertEqual(remade, ["demo.bin", "heart.inc", "heart.svg"])
        self.assertEqual(self.project.assembled("heart"), packed(read(picture)))

    def test_a_picture_with_a_mistake_fails_the_build_and_changes_no_file(self):
        picture = self.project.picture("alien")
        self.restore_after(picture)
        before = self.project.contents()
        lines = read(picture).split(b"\n")
        lines[MISTAKE_LINE - 1] = lines[MISTAKE_LINE - 1][:-1]
        write(picture, b"\n".join(lines))
        for _ in range(2):
            self.assertRegex(self.build_fails(), MISTAKE)
            self.assertEqual(self.project.contents(), before)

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
        # program: the files it writes
        for name, made in (("bitmap2db-check", ".inc"), ("db2bitmap", ".svg")):
            for keep_going in (False, True):
                with self.subTest(program=name, keep_going=keep_going):
                    before = {path: data for path, data in self.project.contents().items() if path.endswith(made)}
                    heart = self.changed_heart()
                    with self.instead(name, FAILING_PROGRAM):
                        # What the program was to remake is left, older than
                        # the picture: the next build runs it again.
                        for _ in range(2):
                            self.build_fails(keep_going)
                            self.assertEqual({path: data for path, data in self.project.contents().items()
                                              if path.endswith(made)}, before)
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
                before = self.project.made_before()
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
                  "sheet.png", "idle.sheet.png.txt", "idle1.sheet.png.txt"]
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
    "frame_made_into_a_picture_given": ("1.0", "bitmap2db_add_pictures(p OUTPUT_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} "
                                               "SHEET sheet.png FRAMES idle PICTURES idle.sheet.png.txt)",
                                        ["frame 0 of {source}/sheet.png would be made into {source}/idle.sheet.png.txt, "
                                         "the picture {source}/idle.sheet.png.txt"]),
    "image_read_into_a_picture_given_later": ("1.0", "bitmap2db_add_pictures(p OUTPUT_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} "
                                                     "PICTURES logo.png)\nbitmap2db_add_pictures(q PICTURES logo.png.txt)",
                                              ["bitmap2db_add_pictures(q): {source}/logo.png would be made into "
                                               "{source}/logo.png.txt, the picture {source}/logo.png.txt"]),
    "image_read_into_a_picture_given_before": ("1.0", "bitmap2db_add_pictures(q PICTURES logo.png.txt)\n"
                                                      "bitmap2db_add_pictures(p OUTPUT_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} "
                                                      "PICTURES logo.png)",
                                               ["bitmap2db_add_pictures(p): {source}/logo.png would be made into "
                                                "{source}/logo.png.txt, the picture {source}/logo.png.txt"]),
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
                       ["unknown FORMAT ca65", "db, byte, acme, gas, z80, c, xbm and bin"]),
    "format_without_a_value": ("1.0", "bitmap2db_add_pictures(p PICTURES logo.txt FORMAT)",
                               ["FORMAT without a value", "usage"]),
    "size_of_no_cells": ("1.0", "bitmap2db_add_pictures(p SIZE 0x8 PICTURES logo.txt)",
                         ["SIZE 0x8: WxH, each side a number of cells from 1 to 4096"]),
    "size_past_the_largest": ("1.0", "bitmap2db_add_pictures(p SIZE 8x4097 PICTURES logo.txt)",
                              ["SIZE 8x4097: WxH, each side a number of cells from 1 to 4096"]),
    "size_of_one_side": ("1.0", "bitmap2db_add_pictures(p SIZE 128 PICTURES logo.txt)", ["SIZE 128: WxH"]),
    "size_of_three_sides": ("1.0", "bitmap2db_add_pictures(p SIZE 8x8x8 PICTURES logo.txt)", ["SIZE 8x8x8: WxH"]),
    "size_without_a_value": ("1.0", "bitmap2db_add_pictures(p PICTURES logo.txt SIZE)", ["SIZE without a value", "usage"]),
    "unknown_layout": ("1.0", "bitmap2db_add_pictures(p LAYOUT columns PICTURES logo.txt)",
                       ["unknown LAYOUT columns", "the layouts are rows, rows-lsb, pages and tiles"]),
    "layout_in_capitals": ("1.0", "bitmap2db_add_pictures(p LAYOUT PAGES PICTURES logo.txt)", ["unknown LAYOUT PAGES"]),
    "xbm_in_another_layout": ("1.0", "bitmap2db_add_pictures(p FORMAT xbm LAYOUT pages PICTURES logo.txt)",
                              ["LAYOUT pages with FORMAT xbm: an XBM is always in rows-lsb"]),
    "label_without_a_sheet": ("1.0", "bitmap2db_add_pictures(p LABEL walk PICTURES logo.txt)",
                              ["LABEL without a SHEET", "usage"]),
    "names_with_a_label": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES idle walk LABEL walk)",
                           ["FRAMES idle walk with LABEL: the number of frames, 1 or more"]),
    "no_frames_with_a_label": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES 0 LABEL walk)",
                               ["FRAMES 0 with LABEL: the number of frames, 1 or more"]),
    "label_with_a_folder": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES 2 LABEL a/walk)",
                            ["LABEL a/walk: a label is a file name, without a folder or a %"]),
    "label_with_a_percent": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES 2 LABEL walk%d)",
                             ["LABEL walk%d: a label is a file name"]),
    "frames_by_count_in_an_xbm": ("1.0", "bitmap2db_add_pictures(p FORMAT xbm SHEET sheet.png FRAMES 2 LABEL walk)",
                                  ["LABEL with FORMAT xbm: an XBM holds one picture"]),
    "previews_of_raw_frames": ("1.0", "bitmap2db_add_pictures(p PREVIEW FORMAT bin SHEET sheet.png FRAMES 2 LABEL walk)",
                               ["PREVIEW with LABEL and FORMAT bin"]),
    "frames_listing_named_as_a_picture": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES 2 LABEL logo)\n"
                                                 "bitmap2db_add_pictures(q PICTURES a/logo.txt)",
                                          ["bitmap2db_add_pictures(q)", "the frames of {source}/sheet.png and "
                                           "{source}/a/logo.txt would both be made into {build}/pictures/logo.inc"]),
    "frames_by_count_made_into_a_picture_given": ("1.0", "bitmap2db_add_pictures(p OUTPUT_DIRECTORY "
                                                         "${CMAKE_CURRENT_SOURCE_DIR} SHEET sheet.png FRAMES 2 "
                                                         "LABEL idle PICTURES idle1.sheet.png.txt)",
                                                  ["frame 1 of {source}/sheet.png would be made into "
                                                   "{source}/idle1.sheet.png.txt, the picture "
                                                   "{source}/idle1.sheet.png.txt"]),
    "frames_by_count_drawn_into_one_name": ("1.0", "bitmap2db_add_pictures(p PREVIEW SHEET sheet.png FRAMES 12 LABEL w)\n"
                                                   "bitmap2db_add_pictures(q PREVIEW SHEET logo.png FRAMES 2 LABEL w1)",
                                            ["frame 10 of {source}/sheet.png and frame 0 of {source}/logo.png would "
                                             "both be made into {build}/pictures/w10.svg"]),
    "frames_by_count_and_by_name_into_one_name": ("1.0", "bitmap2db_add_pictures(p SHEET sheet.png FRAMES 2 LABEL w)\n"
                                                         "bitmap2db_add_pictures(q SHEET sheet.png FRAMES idle w1)",
                                                  ["frame 1 of {source}/sheet.png and frame 1 of {source}/sheet.png "
                                                   "would both be made into {build}/pictures/w1.sheet.png.txt"]),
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
        self.images = {"logo.png": png_of(pbm_of(pictures["logo.png"])),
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
        # A faulty image changes no file, in this build or the next, which
        # reads it again.
        write(os.path.join(source, "logo.png"), b"hello\n")
        before = {name: read(os.path.join(source, name)) for name in os.listdir(source)
                  if os.path.isfile(os.path.join(source, name))}
        for _ in range(2):
            self.assertNotEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
            self.assertEqual({name: read(os.path.join(source, name)) for name in before}, before)

    def test_each_format_gives_its_listings_in_their_suffix_and_previews_drawn_from_them(self):
        smiley = read(os.path.join(ARGS.source, "examples", "smiley.txt"))
        self.images = {"logo.png": png_of(pbm_of(inverse(smiley)))}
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


    def test_each_size_and_layout_reaches_every_program_of_the_call(self):
        # call: (its format, size, layout, the listings' suffix); each call
        # reads a picture drawn as text and an image at 2x, both of the size.
        calls = {"title": ("c", "128x64", "pages", ".h"), "font": ("db", "16x24", "tiles", ".inc"),
                 "ship": ("xbm", "7x9", None, ".xbm"), "odd": ("bin", "9x3", "rows-lsb", ".bin")}
        pictures = {}
        text = ""
        for name, (format_name, size, layout, _) in calls.items():
            width, height = map(int, size.split("x"))
            picture = odd_picture(width, height, len(pictures))
            pictures[name] = picture
            self.images[f"{name}.txt"] = picture
            self.images[f"{name}.png"] = png_of(pbm_of(inverse(picture), scale=2))
            text += (f"bitmap2db_add_pictures({name} OUTPUT_DIRECTORY {name} PREVIEW FORMAT {format_name} SIZE {size} "
                     f"{'LAYOUT ' + layout if layout else ''} IMAGE_OPTIONS -s 2 -i PICTURES {name}.txt {name}.png)\n")
        source, build, result = self.configure("sizes", "1.0", text)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        checker = os.path.join(self.prefix, "bin", "bitmap2db-check")
        drawer = os.path.join(self.prefix, "bin", "db2bitmap")
        for name, (format_name, size, layout, suffix) in calls.items():
            with self.subTest(call=name):
                folder = os.path.join(build, name)
                self.assertEqual(read(os.path.join(folder, f"{name}.png.txt")).decode(), pictures[name].decode())
                options = [f"--size={size}"] + ([f"--layout={layout}"] if layout else [])
                for stem, picture in ((name, os.path.join(source, f"{name}.txt")),
                                      (f"{name}.png", os.path.join(folder, f"{name}.png.txt"))):
                    expected = os.path.join(self.work, stem + suffix)
                    subprocess.run([checker, "-o", expected, "-f", format_name, *options, picture], check=True)
                    self.assertEqual(read(os.path.join(folder, stem + suffix)), read(expected))
                    os.remove(expected)
                    # Drawn back at its size, in its layout: the picture,
                    # whose preview is the one drawn of it in rows.
                    listing = os.path.join(folder, stem + suffix)
                    binary = ["-b"] if format_name == "bin" else []
                    self.assertEqual(subprocess.run([drawer, *binary, *options, listing], capture_output=True,
                                                    check=True).stdout.decode(), pictures[name].decode())
                    in_rows = subprocess.run([checker, "-o", "-", f"--size={size}", picture], capture_output=True,
                                             check=True).stdout
                    self.assertEqual(read(os.path.join(folder, stem + ".svg")),
                                     subprocess.run([drawer, f"--size={size}", "-f", "svg"], input=in_rows,
                                                    capture_output=True, check=True).stdout)


    def test_a_percent_sign_in_a_sheets_name_or_its_folder_is_one_in_its_frames_pictures(self):
        # Their names are a pattern of img2bitmap's, where a % stands for the
        # frame's number unless doubled.
        frames = [odd_picture(40, 32, seed) for seed in range(2)]
        self.images = {"walk%.png": png_of(sheet_pbm(frames, 2, 2))}
        calls = "bitmap2db_add_pictures(walk OUTPUT_DIRECTORY out%d SHEET walk%.png FRAMES 2 LABEL walk)"
        source, build, result = self.configure("percent", "1.0", calls)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        for number, frame in enumerate(frames):
            self.assertEqual(read(os.path.join(build, "out%d", f"walk{number}.walk%.png.txt")), frame)

    def test_a_sheets_frames_by_count_go_into_one_listing_each_after_its_label(self):
        require(self, "ninja", package="ninja-build")
        frames = [odd_picture(8, 8, seed) for seed in range(10)]
        self.images = {"walk.png": png_of(sheet_pbm(frames, 4, 12))}
        calls = ("bitmap2db_add_pictures(walk PREVIEW FORMAT byte SIZE 8x8 LAYOUT tiles SHEET walk.png FRAMES 10 "
                 "LABEL walk)\nbitmap2db_add_pictures(raw OUTPUT_DIRECTORY raw FORMAT bin SIZE 8x8 SHEET walk.png "
                 "FRAMES 3 LABEL run)\n"
                 'file(WRITE "${CMAKE_BINARY_DIR}/listings" "${walk_LISTINGS};${raw_LISTINGS}")\n')
        source, build, result = self.configure("sheet", "1.0", calls)
        self.assertEqual(result.returncode, 0)
        # Made again with Ninja, whose commands can be listed file by file.
        shutil.rmtree(build)
        self.assertEqual(run([ARGS.cmake, "-S", source, "-B", build, "-G", "Ninja",
                              f"-DCMAKE_PREFIX_PATH={self.prefix}"]).returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        listing, raw = os.path.join(build, "pictures", "walk.inc"), os.path.join(build, "raw", "run.bin")
        self.assertEqual(read(os.path.join(build, "listings")).decode(), f"{listing};{raw}")
        checker = os.path.join(self.prefix, "bin", "bitmap2db-check")
        drawer = os.path.join(self.prefix, "bin", "db2bitmap")
        # What the checker makes of the frames, as netpbm sees them, under
        # their labels: one listing, walk0 to walk9.
        for number, frame in enumerate(frames):
            write(os.path.join(self.work, f"frame{number}.txt"), frame)
        expected = os.path.join(self.work, "walk.inc")
        subprocess.run([checker, "-o", expected, "-f", "byte", "--size=8x8", "--layout=tiles", "--label=walk%d",
                        *(os.path.join(self.work, f"frame{number}.txt") for number in range(10))], check=True)
        self.assertEqual(read(listing), read(expected))
        self.assertEqual(read(raw), b"".join(laid_out(cells_of(frame, 8, 8), "rows") for frame in frames[:3]))
        for number, frame in enumerate(frames):
            with self.subTest(frame=number):
                self.assertEqual(read(os.path.join(build, "pictures", f"walk{number}.walk.png.txt")), frame)
                in_rows = subprocess.run([checker, "-o", "-", "--size=8x8"], input=frame, capture_output=True,
                                         check=True).stdout
                self.assertEqual(read(os.path.join(build, "pictures", f"walk{number}.svg")),
                                 subprocess.run([drawer, "--size=8x8", "-f", "svg"], input=in_rows,
                                                capture_output=True, check=True).stdout)
        self.assertEqual(sorted(os.listdir(os.path.join(build, "raw"))),
                         sorted(["run.bin"] + [f"run{number}.walk.png.txt" for number in range(3)]))
        # One run of each program for the whole listing, past ninja's cd.
        commands = subprocess.run(["ninja", "-C", build, "-t", "commands", os.path.relpath(listing, build)],
                                  capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertEqual([shlex.split(part)[0] for command in commands for part in command.split(" && ")
                          if not part.startswith("cd ")],
                         [os.path.join(self.prefix, "bin", name) for name in ("img2bitmap", "bitmap2db-check")])
        # A sheet of fewer frames than the call's fails the build and
        # changes no file, in this build or the next.
        before = {name: read(os.path.join(build, "pictures", name)) for name in os.listdir(os.path.join(build, "pictures"))}
        write(os.path.join(source, "walk.png"), png_of(sheet_pbm(frames[:8], 4, 8)))
        for _ in range(2):
            self.assertNotEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
            self.assertEqual({name: read(os.path.join(build, "pictures", name)) for name in before}, before)


WRAPPER_PROGRAM = "#!/bin/sh\nexec '{program}' \"$@\"\n"
# Each program the Make rules run, and the words after it in the command
# that makes the logo's file.
MADE_BY = {"img2bitmap": ["-o", "logo.png.txt"], "bitmap2db-check": ["-o", "logo.png.inc"], "db2bitmap": ["-f", "svg"]}
# Files written by hand that no call names, each beside what a rule for
# every file of its kind would make it of, newer: (the format, the files
# written by hand, the newer one)
NOT_NAMED = [("db", ("hardware.inc",), "hardware.txt"),
             ("c", ("config.h",), "config.txt"),
             ("gas", ("boot.s",), "boot.txt"),
             ("bin", ("font.bin",), "font.txt"),
             ("db", ("chip.svg", "chip.pbm"), "chip.inc"),
             ("db", ("scan.png.txt", "scan.png.inc"), "scan.png")]
# Calls that would make two things into one file, or a file a call reads,
# and what make must say of them; the sheets and images need not be there.
CLASHES = [("$(call bitmap2db_pictures,up.txt)\n$(call bitmap2db_frames,sheet.png,up)",
            "bitmap2db_frames: up.txt and frame 0 of sheet.png would both be made into up.inc"),
           ("$(call bitmap2db_frames,sheet.png,idle up)\n$(call bitmap2db_pictures,up.txt)",
            "bitmap2db_pictures: frame 1 of sheet.png and up.txt would both be made into up.inc"),
           ("$(call bitmap2db_frames,sheet.png,up down up)",
            "bitmap2db_frames: frame 0 of sheet.png and frame 2 of sheet.png would both be made into up.sheet.png.txt"),
           ("$(call bitmap2db_frames,sheet.png,up)\n$(call bitmap2db_frames,hero.png,down up)",
            "bitmap2db_frames: frame 0 of sheet.png and frame 1 of hero.png would both be made into up.inc"),
           ("$(call bitmap2db_frames,sheet.pbm,idle sheet)",
            "bitmap2db_frames: frame 1 of sheet.pbm would be made into sheet.pbm, the sheet sheet.pbm"),
           ("$(call bitmap2db_frames,sheet.png,logo.png)\n$(call bitmap2db_pictures,logo.png)",
            "bitmap2db_pictures: frame 0 of sheet.png and logo.png would both be made into logo.png.inc"),
           ("$(call bitmap2db_pictures,logo.png logo.png.txt)",
            "bitmap2db_pictures: logo.png would be made into logo.png.txt, the picture logo.png.txt"),
           ("$(call bitmap2db_pictures,logo.txt logo.pbm)",
            "bitmap2db_pictures: logo.txt would be made into logo.pbm, the image logo.pbm"),
           ("$(call bitmap2db_pictures,logo.pbm)\n$(call bitmap2db_pictures,logo.txt)",
            "bitmap2db_pictures: logo.txt would be made into logo.pbm, the image logo.pbm"),
           ("$(call bitmap2db_pictures,pictures/logo.txt)\n$(call bitmap2db_pictures,./pictures/logo.txt)",
            "bitmap2db_pictures: pictures/logo.txt and pictures/logo.txt would both be made into pictures/logo.inc"),
           ("$(call bitmap2db_pictures,logo.txt logo.svg)",
            "bitmap2db_pictures: logo.svg: neither a picture (.txt) nor an image (.png, .bmp, .pbm, .pgm or .ppm)"),
           ("$(call bitmap2db_sheet,sheet.png,2,logo)\n$(call bitmap2db_pictures,logo.txt)",
            "bitmap2db_pictures: the frames of sheet.png and logo.txt would both be made into logo.inc"),
           ("$(call bitmap2db_sheet,sheet.png,12,w)\n$(call bitmap2db_sheet,hero.png,2,w1)",
            "bitmap2db_sheet: frame 10 of sheet.png and frame 0 of hero.png would both be made into w10.svg"),
           ("$(call bitmap2db_sheet,sheet.png,2,w)\n$(call bitmap2db_frames,sheet.png,idle w1)",
            "bitmap2db_frames: frame 1 of sheet.png and frame 1 of sheet.png would both be made into w1.sheet.png.txt"),
           ("$(call bitmap2db_sheet,sheet.png,2,walk)\n$(call bitmap2db_pictures,walk1.sheet.png.txt)",
            "bitmap2db_pictures: frame 1 of sheet.png would be made into walk1.sheet.png.txt, the picture "
            "walk1.sheet.png.txt"),
           ("$(call bitmap2db_pictures,walk1.sheet.png.txt)\n$(call bitmap2db_sheet,sheet.png,2,walk)",
            "bitmap2db_sheet: frame 1 of sheet.png would be made into walk1.sheet.png.txt, the picture "
            "walk1.sheet.png.txt")]
# Calls of a sheet's frames by count that say no count or no label.
SHEET_MISTAKES = [("$(call bitmap2db_sheet,sheet.png,0,walk)", "bitmap2db_sheet: sheet.png: '0' frames: the number "
                   "of frames, 1 to 9999"),
                  ("$(call bitmap2db_sheet,sheet.png,08,walk)", "'08' frames: the number of frames, 1 to 9999"),
                  ("$(call bitmap2db_sheet,sheet.png,eight,walk)", "'eight' frames"),
                  ("$(call bitmap2db_sheet,sheet.png,10000,walk)", "'10000' frames"),
                  ("$(call bitmap2db_sheet,sheet.png,8,hero/walk)", "the label 'hero/walk': a label is a file name, "
                   "without a folder or a %"),
                  ("$(call bitmap2db_sheet,sheet.png,8,walk%d)", "the label 'walk%d': a label is a file name"),
                  ("$(call bitmap2db_sheet,sheet.png,8)", "the label '': a label is a file name")]


class MakeRules(Installed):
    """The Make rules on their own, in a scratch project: what each rule
    writes, which programs they run, and that no rule touches a file no call
    names."""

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

    def files(self):
        """Each file of the project, with its bytes."""
        return {name: read(self.path(name)) for name in os.listdir(self.directory)
                if os.path.isfile(self.path(name))}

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
        makefile = f"include {self.rules}\n$(call bitmap2db_pictures,logo.txt)\n"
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

    def test_the_rules_and_their_calls_add_no_pattern_rule_that_makes_a_file(self):
        # A pattern rule would apply to every file of its pattern, named by a
        # call or not. Those the calls add have no prerequisite and no
        # recipe, which make never runs, each a file read, its dot the stem.
        def pattern_rules(makefile):
            """The pattern rules make knows, as its database lists them, each
            with the lines that follow it."""
            write(self.path("Makefile"), makefile.encode())
            database = subprocess.run(["make", "-C", self.directory, "-p", "-q", "nothing"], capture_output=True,
                                      text=True).stdout
            implicit = database[database.index("\n# Implicit Rules\n"):database.index("\n# Files\n")]
            return {rule for rule in implicit.split("\n\n")[1:] if not rule.startswith("#")}

        write(self.path("sheet.png"), b"")
        calls = f"include {self.rules}\n$(call bitmap2db_pictures,logo.txt logo.png)\n" \
                "$(call bitmap2db_frames,sheet.png,idle walk)\nnothing:\n"
        for name in SUFFIXES:
            with self.subTest(format=name):
                self.assertEqual(pattern_rules(f"BITMAP2DB_FORMAT = {name}\n{calls}") - pattern_rules("nothing:\n"),
                                 {"logo%txt:", "logo%png:", "sheet%png:"})

    def test_a_file_no_call_names_is_never_made(self):
        for format_name, hand_written, newer in NOT_NAMED:
            with self.subTest(format=format_name, files=hand_written):
                # The rules in force, with a picture of their own.
                write(self.path("Makefile"), f"BITMAP2DB_FORMAT = {format_name}\ninclude {self.rules}\n"
                                             "$(call bitmap2db_pictures,logo.txt)\n".encode())
                for name in hand_written:
                    write(self.path(name), b"written by hand\n")
                    os.utime(self.path(name), ns=(time.time_ns() - 10**10,) * 2)
                write(self.path(newer), b"notes, newer than the files beside them\n")
                before = self.files()
                result = run(["make", "-C", self.directory, *hand_written])
                self.assertEqual(result.returncode, 0)
                self.assertNotIn(self.installed(""), result.stdout)
                self.assertEqual(self.files(), before)
                for name in hand_written + (newer,):
                    os.remove(self.path(name))

    def test_two_things_made_into_one_file_stop_make_before_it_builds_naming_both(self):
        for calls, said in CLASHES + SHEET_MISTAKES:
            with self.subTest(calls=calls):
                write(self.path("Makefile"), f"include {self.rules}\n{calls}\nall: logo.inc\n".encode())
                before = self.files()
                result = run(["make", "-C", self.directory])
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(said, result.stdout)
                self.assertNotIn(self.installed(""), result.stdout)
                self.assertEqual(self.files(), before)
        # Alike names in other folders are no clash.
        write(self.path("Makefile"), f"include {self.rules}\n$(call bitmap2db_pictures,logo.txt)\n"
                                     "$(call bitmap2db_frames,frames/sheet.png,logo)\nall: logo.inc\n".encode())
        self.assertEqual(run(["make", "-C", self.directory]).returncode, 0)

    def test_the_programs_beside_the_rules_run_else_those_on_path_and_a_variable_wins(self):
        os.remove(self.path("logo.txt"))
        write(self.path("logo.png"), png_of(pbm_of(self.smiley)))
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
                self.assertEqual(self.make(f"include {rules}\n$(call bitmap2db_pictures,logo.png)\n", *arguments,
                                           "logo.png.svg", path=path, environment=environment), programs)

    def test_a_size_and_layout_reach_every_program_globally_or_for_one_picture(self):
        title = odd_picture(128, 64, 1)
        font = odd_picture(16, 24, 2)
        write(self.path("title.png"), png_of(pbm_of(title, scale=2)))
        write(self.path("font.txt"), font)
        write(self.path("sheet.png"), png_of(pbm_of(font + font)))
        calls = "$(call bitmap2db_pictures,logo.txt title.png font.txt)\n$(call bitmap2db_frames,sheet.png,a b)\n"
        one_picture = ("title.png.%: BITMAP2DB_SIZE = 128x64\ntitle.png.%: BITMAP2DB_LAYOUT = pages\n"
                       "title.png.txt: IMG2BITMAP_FLAGS = -s 2\nfont.% a.% b.%: BITMAP2DB_SIZE = 16x24\n"
                       "font.% a.% b.%: BITMAP2DB_LAYOUT = tiles\n")
        # (case, the makefile's lines before and after the include, make's
        # arguments, the pictures made: stem, the picture, its size, layout)
        cases = [("for one picture by the pattern of its names", "", calls + one_picture, [],
                  [("logo", self.smiley, None, None), ("title.png", title, "128x64", "pages"),
                   ("font", font, "16x24", "tiles"), ("a", font, "16x24", "tiles"), ("b", font, "16x24", "tiles")]),
                 ("for every picture, set before the include", "BITMAP2DB_SIZE = 16x24\nBITMAP2DB_LAYOUT = pages\n",
                  "$(call bitmap2db_pictures,font.txt)\n$(call bitmap2db_frames,sheet.png,a b)\n", [],
                  [("font", font, "16x24", "pages"), ("a", font, "16x24", "pages"), ("b", font, "16x24", "pages")]),
                 ("on make's command line", "", "$(call bitmap2db_pictures,font.txt)\n",
                  ["BITMAP2DB_SIZE=16x24", "BITMAP2DB_LAYOUT=rows-lsb"], [("font", font, "16x24", "rows-lsb")])]
        for case, before, after, arguments, made in cases:
            with self.subTest(case=case):
                for name in os.listdir(self.directory):
                    if name.endswith((".inc", ".svg", ".pbm", ".png.txt")):
                        os.remove(self.path(name))
                goals = [stem + ending for stem, *_ in made for ending in (".inc", ".svg", ".pbm")]
                self.make(f"{before}include {self.rules}\n{after}", *arguments, *goals)
                for stem, picture, size, layout in made:
                    options = ([f"--size={size}"] if size else []) + ([f"--layout={layout}"] if layout else [])
                    # Drawn back at its size in its layout, the listing is
                    # the picture; each drawing is at the picture's size.
                    self.assertEqual(subprocess.run([self.installed("db2bitmap"), *options, self.path(stem + ".inc")],
                                                    capture_output=True, check=True).stdout.decode(), picture.decode())
                    width, height = (size or "40x32").split("x")
                    self.assertTrue(read(self.path(stem + ".pbm")).startswith(f"P4\n{width} {height}\n".encode()))
                    in_rows = subprocess.run([self.installed("bitmap2db-check"), "-o", "-", *options[:1]],
                                             input=picture, capture_output=True, check=True).stdout
                    self.assertEqual(read(self.path(stem + ".svg")),
                                     subprocess.run([self.installed("db2bitmap"), *options[:1], "-f", "svg"],
                                                    input=in_rows, capture_output=True, check=True).stdout)
        # Given to a listing alone, a value reaches the picture read for it.
        self.assertFalse(os.path.exists(self.path("title.png.txt")))
        self.make(f"include {self.rules}\n$(call bitmap2db_pictures,title.png)\n"
                  "title.png.inc: BITMAP2DB_SIZE = 128x64\ntitle.png.inc: IMG2BITMAP_FLAGS = -s 2\n", "title.png.inc")
        self.assertEqual(read(self.path("title.png.txt")), title)
        self.assertEqual(read(self.path("title.png.inc")), subprocess.run(
            [self.installed("bitmap2db-check"), "-o", "-", "--size=128x64"], input=title, capture_output=True,
            check=True).stdout)

    def test_a_percent_sign_in_a_sheets_name_is_one_in_its_frames_pictures(self):
        frames = [odd_picture(40, 32, seed) for seed in range(2)]
        write(self.path("walk%.png"), png_of(sheet_pbm(frames, 2, 2)))
        self.make(f"include {self.rules}\n$(call bitmap2db_sheet,walk%.png,2,walk)\n", "walk.inc")
        for number, frame in enumerate(frames):
            self.assertEqual(read(self.path(f"walk{number}.walk%.png.txt")), frame)

    def test_a_sheets_frames_by_count_go_into_one_listing_each_after_its_label(self):
        frames = [odd_picture(8, 8, seed) for seed in range(10)]
        os.mkdir(self.path("art"))
        write(self.path("art", "walk.png"), png_of(sheet_pbm(frames, 4, 12)))
        for number, frame in enumerate(frames):
            write(self.path(f"frame{number}.txt"), frame)
        # (format, its listing, the listing the checker writes of the frames)
        cases = [("byte", "art/walk.inc", ["-f", "byte", "--label=walk%d"]), ("bin", "art/walk.bin", ["-f", "bin"])]
        for format_name, listing, options in cases:
            with self.subTest(format=format_name):
                drawings = ["art/walk3.svg", "art/walk9.pbm"] if format_name != "bin" else []
                makefile = (f"BITMAP2DB_FORMAT = {format_name}\ninclude {self.rules}\nBITMAP2DB_SIZE = 8x8\n"
                            "BITMAP2DB_LAYOUT = tiles\n$(call bitmap2db_sheet,art/walk.png,10,walk)\n")
                write(self.path("Makefile"), makefile.encode())
                result = run(["make", "-C", self.directory, listing, *drawings])
                self.assertEqual(result.returncode, 0)
                # One run of each program for the listing.
                self.assertEqual([line.split()[0] for line in result.stdout.splitlines()
                                  if line.startswith(self.installed(""))][:2],
                                 [self.installed("img2bitmap"), self.installed("bitmap2db-check")])
                expected = self.path("expected")
                subprocess.run([self.installed("bitmap2db-check"), "-o", expected, "--size=8x8", "--layout=tiles",
                                *options, *(self.path(f"frame{number}.txt") for number in range(10))], check=True)
                self.assertEqual(read(self.path(listing)), read(expected))
                for number, frame in enumerate(frames):
                    self.assertEqual(read(self.path("art", f"walk{number}.walk.png.txt")), frame)
                for drawing in drawings:
                    number = int(drawing[len("art/walk"):-4])
                    in_rows = subprocess.run([self.installed("bitmap2db-check"), "-o", "-", "--size=8x8"],
                                             input=frames[number], capture_output=True, check=True).stdout
                    self.assertEqual(read(self.path(drawing)),
                                     subprocess.run([self.installed("db2bitmap"), "--size=8x8", "-f", drawing[-3:]],
                                                    input=in_rows, capture_output=True, check=True).stdout)
                # Raw bytes have no labels to draw a frame by.
                if format_name == "bin":
                    self.assertIn("No rule to make target 'art/walk3.svg'",
                                  run(["make", "-C", self.directory, "art/walk3.svg"]).stdout)
                # Nothing to do again; a sheet of fewer frames fails and
                # changes no file, in this build or the next.
                made = {name: read(self.path("art", name)) for name in os.listdir(self.path("art"))}
                self.assertNotIn(self.installed(""), run(["make", "-C", self.directory, listing, *drawings]).stdout)
                saved = read(self.path("art", "walk.png"))
                write(self.path("art", "walk.png"), png_of(sheet_pbm(frames[:8], 4, 8)))
                for _ in range(2):
                    result = run(["make", "-C", self.directory, listing, *drawings])
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("--frames=10 asks for 10", result.stdout)
                    self.assertEqual({name: read(self.path("art", name)) for name in made if name != "walk.png"},
                                     {name: data for name, data in made.items() if name != "walk.png"})
                write(self.path("art", "walk.png"), saved)
                for name in os.listdir(self.path("art")):
                    if name != "walk.png":
                        os.remove(self.path("art", name))

    def test_an_image_of_each_kind_and_case_is_read_with_the_flags(self):
        # Beside the picture drawn by hand, which no call names and which
        # stays as it is.
        # file: (what netpbm makes it with from a PBM, if anything, the
        # flags, the picture it must give)
        cases = {"logo.png": (["pnmtopng"], [], self.smiley), "logo.PNG": (["pnmtopng"], [], self.smiley),
                 "logo.bmp": (["ppmtobmp"], [], self.smiley), "logo.BMP": (["ppmtobmp"], [], self.smiley),
                 "logo.pbm": (None, [], self.smiley), "logo.PBM": (None, [], self.smiley),
                 "logo.pgm": (["pamdepth", "255"], [], self.smiley), "logo.PPM": (["ppmtoppm"], [], self.smiley),
                 "logo.ppm": (["ppmtoppm"], ["IMG2BITMAP_FLAGS=-i"], inverse(self.smiley))}
        for name, (command, flags, picture) in cases.items():
            with self.subTest(image=name):
                write(self.path(name), pbm_of(self.smiley) if command is None else subprocess.run(
                    command, input=pbm_of(self.smiley), capture_output=True, check=True).stdout)
                self.make(f"include {self.rules}\n$(call bitmap2db_pictures,{name})\n", *flags, name + ".inc")
                self.assertEqual(read(self.path(name + ".txt")).decode(), picture.decode())
                with open(self.path(name + ".txt"), "rb") as made:
                    self.assertEqual(read(self.path(name + ".inc")),
                                     subprocess.run([self.installed("bitmap2db")], stdin=made, capture_output=True,
                                                    check=True).stdout)
                self.assertEqual(sorted(os.listdir(self.directory)),
                                 sorted(["Makefile", "logo.txt", name, name + ".txt", name + ".inc"]))
                self.assertEqual(read(self.path("logo.txt")), self.smiley)
                for made in (name, name + ".txt", name + ".inc"):
                    os.remove(self.path(made))

    def test_a_picture_drawn_by_hand_and_a_newer_image_of_its_stem_each_have_their_own_files(self):
        makefile = f"include {self.rules}\n$(call bitmap2db_pictures,logo.txt logo.png)\n"
        write(self.path("logo.png"), png_of(pbm_of(inverse(self.smiley))))
        os.utime(self.path("logo.txt"), ns=(time.time_ns() - 10**10,) * 2)
        self.make(makefile, "logo.svg", "logo.png.svg")
        self.assertEqual(read(self.path("logo.txt")), self.smiley)
        self.assertEqual(read(self.path("logo.png.txt")).decode(), inverse(self.smiley).decode())
        for picture in ("logo.txt", "logo.png.txt"):
            with self.subTest(picture=picture), open(self.path(picture), "rb") as made:
                listing = subprocess.run([self.installed("bitmap2db")], stdin=made, capture_output=True,
                                         check=True).stdout
                self.assertEqual(read(self.path(picture[:-len("txt")] + "inc")), listing)
        # A faulty image changes no file, in this build or the next, which
        # reads it again.
        write(self.path("logo.png"), b"hello\n")
        before = self.files()
        for _ in range(2):
            result = run(["make", "-C", self.directory, "-k", "logo.svg", "logo.png.svg"])
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("logo.png: ", result.stdout)
            self.assertEqual(self.files(), before)

    def sheet_pbm(self):
        """A PBM sheet of a blank frame and the smiley."""
        return pbm_of(b"".join(b"." * 40 + line + b"\n" for line in self.smiley.splitlines()))

    def sheet_beside(self):
        """A sheet beside the smiley, of a blank frame and the smiley."""
        write(self.path("sheet.png"), png_of(self.sheet_pbm()))

    def test_each_format_makes_its_listings_of_a_picture_an_image_and_a_frame(self):
        write(self.path("logo.png"), png_of(pbm_of(self.smiley)))
        self.sheet_beside()
        preview = subprocess.run([self.installed("db2bitmap"), "-f", "svg"], input=read(
            os.path.join(ARGS.source, "examples", "smiley.inc")), capture_output=True, check=True).stdout
        for name, suffix in SUFFIXES.items():
            with self.subTest(format=name):
                write(self.path("Makefile"), f"BITMAP2DB_FORMAT = {name}\ninclude {self.rules}\n"
                                             "$(call bitmap2db_pictures,logo.txt logo.png)\n"
                                             "$(call bitmap2db_frames,sheet.png,blank smile)\n".encode())
                made = ["logo" + suffix, "logo.png" + suffix, "smile" + suffix]
                result = run(["make", "-C", self.directory, *made, "smile.svg", "logo.png.svg"])
                self.assertEqual(result.returncode, 0)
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

    def test_a_pbm_sheet_and_a_pbm_image_are_read_as_they_are(self):
        # Beside an unnamed picture of the sheet's stem, newer, which no
        # rule draws over the sheet.
        sheet = self.sheet_pbm()
        write(self.path("sheet.pbm"), sheet)
        write(self.path("label.pbm"), pbm_of(inverse(self.smiley)))
        for name in ("sheet.pbm", "label.pbm"):
            os.utime(self.path(name), ns=(time.time_ns() - 10**10,) * 2)
        shutil.copyfile(self.path("logo.txt"), self.path("sheet.txt"))
        write(self.path("Makefile"), f"include {self.rules}\n$(call bitmap2db_frames,sheet.pbm,blank smile)\n"
                                     "$(call bitmap2db_pictures,label.pbm)\n".encode())
        self.assertEqual(run(["make", "-C", self.directory, "smile.pbm", "label.pbm.inc"]).returncode, 0)
        self.assertEqual(read(self.path("sheet.pbm")), sheet)
        self.assertEqual(read(self.path("label.pbm")), pbm_of(inverse(self.smiley)))
        self.assertEqual(read(self.path("smile.inc")), read(os.path.join(ARGS.source, "examples", "smiley.inc")))
        self.assertEqual(read(self.path("label.pbm.txt")).decode(), inverse(self.smiley).decode())
        self.assertFalse(os.path.exists(self.path("sheet.inc")))

    def test_the_calls_leave_the_makefiles_own_goal(self):
        self.sheet_beside()
        goal = "first:\n\t@echo the goal\n"
        for calls in ("$(call bitmap2db_pictures,logo.txt)\n$(call bitmap2db_frames,sheet.png,blank smile)\n",
                      "$(call bitmap2db_sheet,sheet.png,2,walk)\n"):
            for case, makefile in (("named before the goal", calls + goal), ("named after it", goal + calls)):
                with self.subTest(case=case, calls=calls):
                    write(self.path("Makefile"), f"include {self.rules}\n{makefile}".encode())
                    result = run(["make", "-C", self.directory])
                    self.assertEqual(result.returncode, 0)
                    self.assertIn("the goal", result.stdout)
                    self.assertEqual(sorted(os.listdir(self.directory)), ["Makefile", "logo.txt", "sheet.png"])

    def test_a_pbm_is_drawn_from_its_listing_not_read(self):
        # A rule back would remake the picture drawn by hand from its drawing.
        makefile = f"include {self.rules}\n$(call bitmap2db_pictures,logo.txt)\n"
        self.make(makefile, "logo.pbm")
        hand_drawn = read(self.path("logo.txt"))
        os.utime(self.path("logo.pbm"), ns=(time.time_ns() + 10**9,) * 2)
        self.assertEqual(self.make(makefile, "logo.inc"), (None, None, None))
        self.assertEqual(read(self.path("logo.txt")), hand_drawn)
        os.remove(self.path("logo.txt"))
        os.remove(self.path("logo.inc"))
        # (the target, what make says of it)
        for target, said in (("logo.inc", "No rule to make target 'logo.txt', needed by 'logo.inc'"),
                             ("logo.pbm.inc", "No rule to make target 'logo.pbm.inc'")):
            with self.subTest(target=target):
                result = run(["make", "-C", self.directory, target])
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(said, result.stdout)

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
        write(self.path("logo.png"), png_of(pbm_of(self.smiley)))
        for name, included in (("a makefile read later", later), ("a second copy of the rules", second)):
            with self.subTest(case=name):
                for made in ("logo.png.txt", "logo.png.inc", "logo.png.svg"):
                    if os.path.exists(self.path(made)):
                        os.remove(self.path(made))
                self.assertEqual(self.make(f"include {self.rules}\ninclude {included}\n"
                                           "$(call bitmap2db_pictures,logo.png)\n", "logo.png.svg"), installed)


# The ways a build is run beside hand-made files: name: (the CMake
# generator, or None for make with the installed rules; whether it keeps
# going past a failure)
BUILD_WAYS = {"make": (None, False), "make -k": (None, True), "Ninja": ("Ninja", False),
              "Ninja -k 0": ("Ninja", True), "Makefiles": ("Unix Makefiles", False),
              "Makefiles -k": ("Unix Makefiles", True)}
# A picture, an image and a sheet's two frames, their listings beside them,
# with previews of the first two; a notes file beside a listing written by
# hand, and an image no call names beside a picture and a listing made by
# hand, which the program needs as they are.
HAND_MADE_MAKEFILE = """BITMAP2DB_FORMAT = {format}
include {rules}
$(call bitmap2db_pictures,pictures/logo.txt pictures/ufo.png)
$(call bitmap2db_frames,pictures/sheet.png,up down)
all: demo previews
demo: {listings} pictures/hardware{suffix} pictures/other.png{suffix}
\tcat $^ > $@
previews: pictures/logo.svg pictures/ufo.png.svg
.PHONY: all previews
"""
HAND_MADE_CMAKE = """cmake_minimum_required(VERSION 3.25)
project(hand_made LANGUAGES NONE)
find_package(bitmap2db 1.0 REQUIRED)
set(here ${{CMAKE_CURRENT_SOURCE_DIR}}/pictures)
bitmap2db_add_pictures(pictures OUTPUT_DIRECTORY ${{here}} PREVIEW FORMAT {format}
                       PICTURES pictures/logo.txt pictures/ufo.png)
bitmap2db_add_pictures(frames OUTPUT_DIRECTORY ${{here}} FORMAT {format} SHEET pictures/sheet.png FRAMES up down)
"""
HAND_MADE_STEMS = ("logo", "ufo.png", "up", "down")


class HandMadeFiles(Installed):
    """Files made by hand beside what the glue makes, in the pictures'
    folder: at every name it could write but is not told to, a notes file
    beside a listing written by hand, and an image no call names beside what
    a person made of it. Each stays byte for byte as it was, with the steps
    succeeding and failing, with make, make -k, Ninja and Makefiles; and a
    failed step changes no file the glue made before, the next build
    running it again."""

    def test_every_hand_made_file_stays_as_it_was(self):
        for way, (generator, keep_going) in BUILD_WAYS.items():
            # The format of the listings, and a format of another suffix.
            for format_name in ("db", "c"):
                with self.subTest(way=way, format=format_name):
                    self.build_beside_hand_made_files(way, generator, keep_going, format_name)

    def build_beside_hand_made_files(self, way, generator, keep_going, format_name):
        suffix = SUFFIXES[format_name]
        source = os.path.join(self.work, f"{way} {format_name}".replace(" ", "_"))
        pictures = os.path.join(source, "pictures")
        os.makedirs(pictures)
        smiley = read(os.path.join(ARGS.source, "examples", "smiley.txt"))
        sheet = b"".join(b"." * 40 + line + b"\n" for line in smiley.splitlines())
        inputs = {"logo.txt": smiley, "ufo.png": pbm_of(inverse(smiley)), "sheet.png": pbm_of(sheet)}
        inputs.update({name: png_of(data) for name, data in inputs.items() if name.endswith(".png")})
        told = [stem + suffix for stem in HAND_MADE_STEMS]
        told += ["logo.svg", "ufo.png.svg", "ufo.png.txt", "up.sheet.png.txt", "down.sheet.png.txt"]
        others = sorted(set(SUFFIXES.values()) - {suffix}) + [".pbm"]
        hand_made = [stem + other for stem in HAND_MADE_STEMS for other in others] + ["up.svg", "down.svg"]
        hand_made += ["hardware" + suffix, "other.png.txt", "other.png" + suffix]
        for name, data in inputs.items():
            write(os.path.join(pictures, name), data)
        # Made by hand before the newer notes and image beside them.
        past = time.time_ns() - 100 * 10**9
        for name in hand_made:
            write(os.path.join(pictures, name), f"made by hand: {name}\n".encode())
            os.utime(os.path.join(pictures, name), ns=(past, past))
        write(os.path.join(pictures, "hardware.txt"), b"notes on the hardware, no picture\n")
        write(os.path.join(pictures, "other.png"), png_of(pbm_of(smiley)))
        kept = {name: read(os.path.join(pictures, name)) for name in hand_made + ["hardware.txt", "other.png"]}

        def contents(names):
            return {name: read(os.path.join(pictures, name)) for name in names
                    if os.path.exists(os.path.join(pictures, name))}

        if generator is None:
            rules = os.path.join(self.prefix, "share", "bitmap2db", "bitmap2db.mk")
            listings = " ".join(f"pictures/{stem}{suffix}" for stem in HAND_MADE_STEMS)
            write(os.path.join(source, "Makefile"), HAND_MADE_MAKEFILE.format(
                format=format_name, rules=rules, listings=listings, suffix=suffix).encode())
            command = ["make", "-C", source, "-j", "4", *(["-k"] if keep_going else [])]
        else:
            write(os.path.join(source, "CMakeLists.txt"), HAND_MADE_CMAKE.format(format=format_name).encode())
            build = os.path.join(source, "build")
            self.assertEqual(run([ARGS.cmake, "-S", source, "-B", build, "-G", generator,
                                  f"-DCMAKE_PREFIX_PATH={self.prefix}"]).returncode, 0)
            going = (["-k", "0"] if generator == "Ninja" else ["-k"]) if keep_going else []
            command = [ARGS.cmake, "--build", build, "-j", "4", "--", *going]

        def changed(name, data):
            write(os.path.join(pictures, name), data)
            os.utime(os.path.join(pictures, name), ns=(time.time_ns() + 10**9,) * 2)

        self.assertEqual(run(command).returncode, 0, "the build of what is told")
        self.assertEqual(contents(kept), kept)
        made = contents(told)
        self.assertEqual(sorted(made), sorted(told))
        checker = os.path.join(self.prefix, "bin", "bitmap2db-check")
        expected = os.path.join(self.work, "logo" + suffix)
        subprocess.run([checker, "-o", expected, "-f", format_name, os.path.join(pictures, "logo.txt")], check=True)
        self.assertEqual(made["logo" + suffix], read(expected))
        os.remove(expected)

        # Every step fails: the picture has a warning, the image and the
        # sheet are none.
        lines = smiley.split(b"\n")
        lines[MISTAKE_LINE - 1] = lines[MISTAKE_LINE - 1][:-1]
        changed("logo.txt", b"\n".join(lines))
        changed("ufo.png", b"hello\n")
        changed("sheet.png", b"hello\n")
        # What is left is older than what it was made of, and the next build
        # tries the steps again, failing again.
        for _ in range(2):
            result = run(command)
            self.assertNotEqual(result.returncode, 0, "a build of faulty pictures")
            self.assertRegex(result.stdout, r"img2bitmap: |warning: ")
            self.assertEqual(contents(kept), kept)
            self.assertEqual(contents(told), made)

        for name, data in inputs.items():
            changed(name, data)
        self.assertEqual(run(command).returncode, 0, "the build of the mended pictures")
        self.assertEqual(contents(kept), kept)
        self.assertEqual(contents(told), made)


# A format added beside byte in the formats' table, with byte's template:
# its name and its listings' suffix.
NEW_FORMAT = ("dcb", ".i")
NEW_FORMAT_PROJECT = """cmake_minimum_required(VERSION 3.25)
project(formats LANGUAGES NONE)
add_subdirectory("{source}" bitmap2db EXCLUDE_FROM_ALL)
bitmap2db_add_pictures(p FORMAT {format} PICTURES logo.txt)
file(WRITE "${{CMAKE_BINARY_DIR}}/listings" "${{p_LISTINGS}}")
"""


class NewFormat(unittest.TestCase):
    """A listing format added to the checker's table of formats, with its
    template, and nowhere else: the checker writes it, and the CMake
    function and the Make rules know it and its suffix."""

    def test_a_format_added_to_the_table_reaches_the_checker_and_the_glue(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        source = os.path.join(work, "source")
        shutil.copytree(ARGS.source, source, ignore=shutil.ignore_patterns(".git", "build*"))
        name, suffix = NEW_FORMAT
        table = os.path.join(source, "checker", "listing_formats.def")
        byte = 'LISTING_FORMAT("byte", ".inc")\n'
        self.assertIn(byte, read(table).decode())
        write(table, read(table).decode().replace(byte, f'{byte}LISTING_FORMAT("{name}", "{suffix}")\n').encode())
        shutil.copyfile(os.path.join(ARGS.source, "examples", "smiley.txt"), os.path.join(work, "logo.txt"))
        write(os.path.join(work, "CMakeLists.txt"), NEW_FORMAT_PROJECT.format(source=source, format=name).encode())
        build = os.path.join(work, "build")
        self.assertEqual(run([ARGS.cmake, "-S", work, "-B", build, "-G", "Ninja"]).returncode, 0)
        # Without its template the checker is not built, and the compiler
        # says why.
        result = run([ARGS.cmake, "--build", build, "-j", "4"])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("listing_formats.def", result.stdout)
        templates = os.path.join(source, "checker", "listing_format.cpp")
        row = re.search(r'^( *)\{"byte",(.*)$', read(templates).decode(), re.M)
        self.assertIsNotNone(row, "no template of byte")
        write(templates, read(templates).decode().replace(row.group(0), f'{row.group(0)}\n{row.group(1)}{{"{name}",'
                                                                         f'{row.group(2)}').encode())
        self.assertEqual(run([ARGS.cmake, "--build", build, "-j", "4"]).returncode, 0)
        checker = os.path.join(build, "bitmap2db", "bitmap2db-check")
        byte_listing = os.path.join(work, "logo.byte")
        subprocess.run([os.path.join(ARGS.build, "bitmap2db-check"), "-o", byte_listing, "-f", "byte",
                        os.path.join(work, "logo.txt")], check=True)
        listing = os.path.join(build, "pictures", "logo" + suffix)
        self.assertEqual(read(os.path.join(build, "listings")).decode(), listing)
        self.assertEqual(read(listing), read(byte_listing))

        rules = os.path.join(build, "bitmap2db", "bitmap2db.mk")
        write(os.path.join(work, "Makefile"), f"BITMAP2DB_FORMAT = {name}\ninclude {rules}\n"
                                              "$(call bitmap2db_pictures,logo.txt)\n".encode())
        self.assertEqual(run(["make", "-C", work, "logo" + suffix, f"BITMAP2DB_CHECK={checker}"]).returncode, 0)
        self.assertEqual(read(os.path.join(work, "logo" + suffix)), read(byte_listing))

        # Each names the format among the others, in the table's order.
        shown = f"db, byte, {name}, acme"
        self.assertIn(shown, subprocess.run([checker, "-o", "-", "-f", "nothing", os.path.join(work, "logo.txt")],
                                            capture_output=True, text=True).stderr)
        write(os.path.join(work, "Makefile"), f"BITMAP2DB_FORMAT = nothing\ninclude {rules}\n".encode())
        self.assertIn(shown, run(["make", "-C", work]).stdout)
        write(os.path.join(work, "CMakeLists.txt"),
              NEW_FORMAT_PROJECT.format(source=source, format="nothing").encode())
        self.assertIn(shown, " ".join(run([ARGS.cmake, "-S", work, "-B", build]).stdout.split()))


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


def recipe_blocks(heading):
    """The README's fenced blocks under the heading among its recipes, as
    (language, text) pairs."""
    text = read(README).decode()
    section = text[text.index("## Recipes\n"):]
    section = section[section.index(f"### {heading}\n"):]
    section = section[:re.search(r"\n##", section[4:]).start() + 4]
    return re.findall(r"^```(\S*)\n(.*?)^```$", section, re.M | re.S)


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
        [snippet] = [block for block in readme_blocks("cmake")
                     if "SHEET" in block and "<name>" not in block and "LABEL" not in block]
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
        # A frame named as a picture the makefile names beside the sheet.
        picture = listings[1][:-len(".inc")] + ".txt"
        shutil.copyfile(os.path.join(source, "pictures", stems[0] + ".txt"), os.path.join(source, picture))
        with open(os.path.join(source, "Makefile"), "a") as makefile:
            makefile.write(f"$(call bitmap2db_pictures,{picture})\n")
        result = run(["make", "-C", source, listings[0]])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(f"frame 1 of {sheet} and {picture} would both be made into {listings[1]}", result.stdout)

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

    def scratch(self, name, files):
        """A project folder of the files, by name."""
        source = os.path.join(self.work, name)
        for path, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(source, path)), exist_ok=True)
            write(os.path.join(source, path), data)
        return source

    def rules_in(self, makefile):
        self.assertIn(README_RULES, makefile)
        return makefile.replace(README_RULES, os.path.join(self.prefix, "share", "bitmap2db", "bitmap2db.mk")).encode()

    def test_the_cmake_snippet_of_a_sheets_frames_by_count(self):
        [snippet] = [block for block in readme_blocks("cmake") if "LABEL" in block and "<name>" not in block]
        name, sheet, count, label = re.fullmatch(
            r"bitmap2db_add_pictures\((\w+) FORMAT byte SIZE 16x16 IMAGE_OPTIONS -s 2 -t 50 SHEET (\S+) FRAMES (\d+) "
            r"LABEL (\w+)\)\n", snippet).groups()
        frames = [odd_picture(16, 16, seed) for seed in range(int(count))]
        # A cell past the frames, left clear, as exporters leave one; at 2x.
        enlarged = subprocess.run(["pamenlarge", "2"], input=sheet_pbm(frames, 3, 9), capture_output=True,
                                  check=True).stdout
        source = self.scratch("sheet_by_count", {sheet: png_of(enlarged)})
        write(os.path.join(source, "CMakeLists.txt"),
              ("cmake_minimum_required(VERSION 3.25)\nproject(hero LANGUAGES NONE)\n"
               f"find_package(bitmap2db 1.0 REQUIRED)\n{snippet}").encode())
        build = os.path.join(source, "build")
        self.assertEqual(run([ARGS.cmake, "-S", source, "-B", build, f"-DCMAKE_PREFIX_PATH={self.prefix}"]).returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        # ca65 assembles the listing to the frames' bytes, each at its label.
        labels = "".join(f".word {label}{number}\n" for number in range(len(frames)))
        write(os.path.join(source, "hero.s"), f'{labels}.include "{label}.inc"\n'.encode())
        subprocess.run(["ca65", "-I", os.path.join(build, "pictures"), "-o", os.path.join(source, "hero.o"),
                        os.path.join(source, "hero.s")], check=True)
        subprocess.run(["ld65", "-t", "none", "-S", "0", "-o", os.path.join(source, "hero.bin"),
                        os.path.join(source, "hero.o")], check=True)
        built = read(os.path.join(source, "hero.bin"))
        table = 2 * len(frames)
        for number, frame in enumerate(frames):
            with self.subTest(frame=number):
                at = int.from_bytes(built[2 * number:2 * number + 2], "little")
                self.assertEqual(at, table + 32 * number)
                self.assertEqual(built[at:at + 32].hex(), laid_out(cells_of(frame, 16, 16), "rows").hex())
        self.assertEqual(len(built), table + 32 * len(frames))

    def test_the_make_recipe_of_a_sheets_frames_by_count(self):
        recipe = self.recipe("bitmap2db_sheet")
        sheet, count, label, flags = re.search(r"\$\(call bitmap2db_sheet,([^,]+),(\d+),(\w+),([^)]*)\)",
                                               recipe).groups()
        self.assertEqual(flags, "-s 2 -t 50")
        listing = f"{os.path.dirname(sheet)}/{label}.inc"
        self.assertIn(f"hero.bin: hero.s {listing}\n", recipe)
        frames = [odd_picture(40, 32, seed) for seed in range(int(count))]
        pnm = subprocess.run(["pamenlarge", "2"], input=sheet_pbm(frames, 4, 8), capture_output=True, check=True).stdout
        source = self.scratch("make_sheet_by_count", {
            sheet: png_of(pnm),
            "Makefile": self.rules_in(f"include {README_RULES}\n{recipe}")})
        self.make(source, listing, f"{os.path.dirname(sheet)}/{label}7.svg")
        for number, frame in enumerate(frames):
            write(os.path.join(self.work, f"walk{number}.txt"), frame)
        expected = os.path.join(self.work, "walk.inc")
        subprocess.run([os.path.join(self.prefix, "bin", "bitmap2db-check"), "-o", expected, f"--label={label}%d",
                        *(os.path.join(self.work, f"walk{number}.txt") for number in range(len(frames)))], check=True)
        self.assertEqual(read(os.path.join(source, listing)), read(expected))

    def test_the_make_recipe_of_a_size_for_one_picture(self):
        recipe = self.recipe("BITMAP2DB_SIZE = 128x64")
        stem = re.match(r"(\S+)\.%: BITMAP2DB_SIZE = 128x64\n", recipe).group(1)
        self.assertIn(f"{stem}.%: BITMAP2DB_LAYOUT = pages\n", recipe)
        title = odd_picture(128, 64, 3)
        source, stems = self.make_project("make_size", recipe, f"$(call bitmap2db_pictures,{stem})")
        write(os.path.join(source, stem), png_of(pbm_of(title)))
        self.make(source, f"{stem}.inc", f"{stem}.svg", f"{stem}.pbm", "demo.bin")
        self.assertEqual(read(os.path.join(source, stem + ".txt")), title)
        drawer = os.path.join(self.prefix, "bin", "db2bitmap")
        self.assertEqual(subprocess.run([drawer, "--size=128x64", "--layout=pages", os.path.join(source, stem + ".inc")],
                                        capture_output=True, check=True).stdout, title)
        self.assertTrue(read(os.path.join(source, stem + ".pbm")).startswith(b"P4\n128 64\n"))
        # The makefile's other pictures, at 40 x 32, as they were.
        self.assert_demo(os.path.join(source, "demo.bin"), stems, source)

    def test_the_recipe_of_an_ssd1306_screen_for_an_avr_program(self):
        require(self, "avr-gcc", "avr-nm", "avr-objcopy", package="gcc-avr avr-libc")
        (_, makefile), (_, program) = recipe_blocks("An SSD1306 screen for an AVR program")
        target, source_file, header = re.search(r"^(\S+): (\S+) (\S+)$", makefile, re.M).groups()
        image = re.search(r"\$\(call bitmap2db_pictures,(\S+)\)", makefile).group(1)
        title = odd_picture(128, 64, 4)
        source = self.scratch("ssd1306", {"Makefile": self.rules_in(makefile), source_file: program.encode(),
                                          image: png_of(pbm_of(title))})
        self.make(source)
        self.assertTrue(os.path.exists(os.path.join(source, header)))
        elf = os.path.join(source, target)
        # The array's bytes in the program's flash, where its symbol is.
        symbols = subprocess.run(["avr-nm", "-S", elf], capture_output=True, text=True, check=True).stdout
        address, size = re.search(r"^([0-9a-f]+) ([0-9a-f]+) [tTrR] title_png$", symbols, re.M).groups()
        flash = os.path.join(source, "flash.bin")
        subprocess.run(["avr-objcopy", "-O", "binary", "-j", ".text", elf, flash], check=True)
        at, size = int(address, 16), int(size, 16)
        self.assertEqual(size, 1024)
        screen = read(flash)[at:at + size]
        # Byte N is column N % 128 of page N / 128, its bit 0 the page's top.
        cells = cells_of(title, 128, 64)
        self.assertEqual(screen.hex(), bytes(sum(cells[page * 8 + bit][n % 128] << bit for bit in range(8))
                                             for n in range(1024) for page in [n // 128]).hex())

    def test_the_recipe_of_a_character_set_for_a_6502_program(self):
        (_, makefile), (_, program) = recipe_blocks("A character set for a 6502 program")
        target, source_file = re.search(r"^(\S+): (\S+) \S+$", makefile, re.M).groups()
        image = re.search(r"\$\(call bitmap2db_pictures,(\S+)\)", makefile).group(1)
        font = odd_picture(64, 64, 5)
        pictures = {image: png_of(pbm_of(font))}
        source = self.scratch("charset", {"Makefile": self.rules_in(makefile), source_file: program.encode(), **pictures})
        self.make(source)
        # Character N, at 8 * N: its 8 rows, the leftmost pixel in the top bit.
        rows = font.splitlines()
        characters = bytes(int(rows[(n // 8) * 8 + y][(n % 8) * 8:(n % 8) * 8 + 8].replace(b"o", b"1")
                               .replace(b".", b"0"), 2) for n in range(64) for y in range(8))
        self.assertEqual(read(os.path.join(source, target)).hex(), characters.hex())
        # As frames of a sheet, by count, the same bytes after their labels.
        text = read(README).decode()
        text = " ".join(text[text.index("### A character set for a 6502 program"):text.index("### An X bitmap")].split())
        cmake_words, make_call = re.search(r"`(SIZE 8x8 SHEET \S+ FRAMES 64 LABEL \w+)` in the CMake function,\s+"
                                           r"or `(\$\(call bitmap2db_sheet,[^`]+\))`", text).groups()
        label = make_call.rstrip(")").split(",")[-1]
        write(os.path.join(source, "Makefile"), self.rules_in(
            f"BITMAP2DB_FORMAT = byte\nBITMAP2DB_SIZE = 8x8\ninclude {README_RULES}\n{make_call}\n"))
        self.make(source, f"pictures/{label}.inc")
        write(os.path.join(source, "frames.s"), f'.include "{label}.inc"\n'.encode())
        subprocess.run(["ca65", "-I", os.path.join(source, "pictures"), "-o", os.path.join(source, "frames.o"),
                        os.path.join(source, "frames.s")], check=True)
        subprocess.run(["ld65", "-t", "none", "-o", os.path.join(source, "frames.bin"), os.path.join(source, "frames.o")],
                       check=True)
        self.assertEqual(read(os.path.join(source, "frames.bin")).hex(), characters.hex())
        listing = read(os.path.join(source, "pictures", f"{label}.inc")).decode()
        self.assertEqual(re.findall(r"^(\w+):", listing, re.M), [f"{label}{n}" for n in range(64)])
        build = os.path.join(source, "build")
        write(os.path.join(source, "CMakeLists.txt"),
              ("cmake_minimum_required(VERSION 3.25)\nproject(font LANGUAGES NONE)\n"
               f"find_package(bitmap2db 1.0 REQUIRED)\nbitmap2db_add_pictures(font FORMAT byte {cmake_words})\n").encode())
        self.assertEqual(run([ARGS.cmake, "-S", source, "-B", build, f"-DCMAKE_PREFIX_PATH={self.prefix}"]).returncode, 0)
        self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
        self.assertEqual(read(os.path.join(build, "pictures", f"{label}.inc")).decode(), listing)

    def test_the_recipe_of_an_x_bitmap_in_a_c_program(self):
        (_, lists), (_, program) = recipe_blocks("An X bitmap in a C program")
        picture_name = re.search(r"PICTURES (\S+)\)", lists).group(1)
        ship = odd_picture(16, 16, 6)
        source = self.scratch("xbm", {"CMakeLists.txt": lists.encode(), "viewer.c": program.encode(), picture_name: ship})
        build = os.path.join(source, "build")
        for generator in ("Unix Makefiles", "Ninja"):
            with self.subTest(generator=generator):
                shutil.rmtree(build, ignore_errors=True)
                self.assertEqual(run([ARGS.cmake, "-S", source, "-B", build, "-G", generator,
                                      f"-DCMAKE_PREFIX_PATH={self.prefix}",
                                      "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror"]).returncode, 0)
                self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
                self.assertEqual(subprocess.run([os.path.join(build, "viewer")], capture_output=True,
                                                check=True).stdout.decode(), ship.decode())
                # A changed icon is compiled in again.
                write(os.path.join(source, picture_name), inverse(ship))
                self.assertEqual(run([ARGS.cmake, "--build", build]).returncode, 0)
                self.assertEqual(subprocess.run([os.path.join(build, "viewer")], capture_output=True,
                                                check=True).stdout.decode(), inverse(ship).decode())
                write(os.path.join(source, picture_name), ship)

    def test_the_make_snippet(self):
        source, stems = self.make_project("make")
        self.make(source)
        self.assert_demo(os.path.join(source, "demo.bin"), stems, source)

    def test_the_make_recipe_of_options_for_one_image(self):
        # The example's image, drawn light on dark; another read as it is.
        recipe = self.recipe("IMG2BITMAP_FLAGS =")
        source, stems = self.make_project("make_options", recipe,
                                          "$(call bitmap2db_pictures,pictures/ufo.png pictures/other.png)")
        image = os.path.join(source, "pictures", "ufo.png")
        self.assertRegex(recipe, r"^pictures/ufo\.png\.txt: IMG2BITMAP_FLAGS = -i$")
        shutil.copyfile(image, os.path.join(source, "pictures", "other.png"))
        self.make(source, "pictures/ufo.png.inc", "pictures/other.png.inc")
        seen = picture_seen_by_netpbm(image)
        for name, picture in (("ufo.png", inverse(seen)), ("other.png", seen)):
            with self.subTest(image=name):
                self.assertEqual(read(os.path.join(source, "pictures", name + ".txt")).decode(), picture.decode())


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source", required=True, help="the project's source tree")
    parser.add_argument("--build", required=True, help="the project's build, installed into each scratch prefix")
    parser.add_argument("--case", choices=[*CASES, "configure_errors", "make_rules", "hand_made", "new_format", "readme"],
                        required=True)
    ARGS = parser.parse_args()
    if ARGS.case == "configure_errors":
        return run_suite(ConfigureErrors)
    if ARGS.case == "make_rules":
        return skip_whole_test("make", package="make") or run_suite(MakeRules)
    if ARGS.case == "hand_made":
        return skip_whole_test("make", "ninja", package="make ninja-build") or run_suite(HandMadeFiles)
    if ARGS.case == "new_format":
        return skip_whole_test("make", "ninja", package="make ninja-build") or run_suite(NewFormat)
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
