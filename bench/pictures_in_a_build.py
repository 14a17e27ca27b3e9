"""Pictures in a build: 100 pictures and the 16 frames of a sheet made into
listings by the CMake function (with Ninja and with Makefiles) and by the
Make rules, each beside the rules a user writes by hand, at -j1, the builds
interleaved so that a busy machine slows them alike: a make rule, and for
the function the same steps as custom commands of one custom target, built
by the same generator. A clean build makes every listing; a no-op build,
run right after, finds nothing to do. Beside them, the no-op build of a
CMake project with nothing to build, the floor of any with Makefiles.
And a sheet of 64 frames, 8 a row, into one listing with a label a frame:
the function's SHEET ... FRAMES 64 LABEL with Ninja and bitmap2db_sheet,
beside a make rule that runs the same two programs by hand, img2bitmap
--frames and bitmap2db-check --label, and the same two as custom commands
of CMake with Ninja. bench/run prints the rows."""

import os
import random
import shutil
import statistics
import subprocess
import sys
import time

PICTURES = 100
HAND_RULE = "$(BITMAP2DB_CHECK) $< && $(BITMAP2DB) < $< > $@.tmp && mv $@.tmp $@"
# A sheet of 16 frames, 4 a row, beside the pictures; by hand, each frame
# is read into frameN.txt, whose listing the rule above makes.
FRAMES = 16
SHEET_COLUMNS = 4
HAND_FRAME_RULE = "pictures/frame%.txt: pictures/sheet.png\n\t$(IMG2BITMAP) --frame=$* -o $@ $<\n"
FRAME_NAMES = " ".join(f"frame{number}" for number in range(FRAMES))
BUILT = f"{PICTURES} pictures and a {FRAMES}-frame sheet"
# The same steps in a CMake project, written by hand: a custom command a
# file, made by two targets, as the function's two calls make them, one for
# the pictures and one for the sheet's frames. Each says no comment, as the
# function's do not with Makefiles: CMake's own would cost a cmake process
# a file.
HAND_CMAKE_RULES = f"""file(MAKE_DIRECTORY ${{CMAKE_CURRENT_BINARY_DIR}}/pictures)
list(TRANSFORM pictures PREPEND ${{CMAKE_CURRENT_SOURCE_DIR}}/)
set(sheet ${{CMAKE_CURRENT_SOURCE_DIR}}/pictures/sheet.png)
set(frames "")
foreach(number RANGE {FRAMES - 1})
  set(frame ${{CMAKE_CURRENT_BINARY_DIR}}/pictures/frame${{number}}.txt)
  add_custom_command(OUTPUT ${{frame}}
    COMMAND bitmap2db::img2bitmap --frame=${{number}} -o ${{frame}} ${{sheet}}
    DEPENDS ${{sheet}}
    COMMENT ""
    VERBATIM)
  list(APPEND frames ${{frame}})
endforeach()
foreach(target pictures frames)
  set(listings "")
  foreach(picture IN LISTS ${{target}})
    cmake_path(GET picture STEM LAST_ONLY stem)
    set(listing ${{CMAKE_CURRENT_BINARY_DIR}}/pictures/${{stem}}.inc)
    add_custom_command(OUTPUT ${{listing}}
      COMMAND bitmap2db::bitmap2db-check ${{picture}}
      COMMAND bitmap2db::bitmap2db < ${{picture}} > ${{listing}}
      DEPENDS ${{picture}}
      COMMENT ""
      VERBATIM)
    list(APPEND listings ${{listing}})
  endforeach()
  add_custom_target(${{target}} ALL DEPENDS ${{listings}})
endforeach()
"""


# The sheet of 64 frames into one listing, walk.inc, walk0: to walk63:.
SHEET_FRAMES = 64
SHEET_FRAMES_COLUMNS = 8
FRAME_PICTURES = " ".join(f"pictures/walk{number}.txt" for number in range(SHEET_FRAMES))
HAND_SHEET_RULE = (f"pictures/walk.inc: pictures/walk.png\n\t$(IMG2BITMAP) --frames={SHEET_FRAMES} "
                   f"-o pictures/walk%d.txt $< && $(BITMAP2DB_CHECK) -o $@ --label=walk%d {FRAME_PICTURES}\n")
HAND_CMAKE_SHEET_RULES = f"""set(sheet ${{CMAKE_CURRENT_SOURCE_DIR}}/pictures/walk.png)
set(frames "")
foreach(number RANGE {SHEET_FRAMES - 1})
  list(APPEND frames ${{CMAKE_CURRENT_BINARY_DIR}}/pictures/walk${{number}}.txt)
endforeach()
set(listing ${{CMAKE_CURRENT_BINARY_DIR}}/pictures/walk.inc)
file(MAKE_DIRECTORY ${{CMAKE_CURRENT_BINARY_DIR}}/pictures)
add_custom_command(OUTPUT ${{frames}}
  COMMAND bitmap2db::img2bitmap --frames={SHEET_FRAMES} -o ${{CMAKE_CURRENT_BINARY_DIR}}/pictures/walk%d.txt ${{sheet}}
  DEPENDS ${{sheet}}
  COMMENT ""
  VERBATIM)
add_custom_command(OUTPUT ${{listing}}
  COMMAND bitmap2db::bitmap2db-check -o ${{listing}} --label=walk%d ${{frames}}
  DEPENDS ${{frames}}
  COMMENT ""
  VERBATIM)
add_custom_target(walk ALL DEPENDS ${{listing}})
"""


def picture(seed):
    """A picture with no warning: 32 rows of 40 cells, some of them set."""
    rows = random.Random(seed)
    lines = ["".join(rows.choice("o.") for _ in range(40)) for _ in range(32)]
    return "".join(line + "\n" for line in lines).encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pictures_in(folder):
    """The pictures, and the sheet beside them; the pictures' paths."""
    names = []
    for number in range(PICTURES):
        name = f"picture{number:03}.txt"
        write(os.path.join(folder, "pictures", name), picture(number))
        names.append("pictures/" + name)
    write_sheet(os.path.join(folder, "pictures", "sheet.png"), PICTURES, FRAMES, SHEET_COLUMNS)
    return names


def write_sheet(path, first_seed, count, columns):
    """A PNG of count pictures, columns a row, made by pnmtopng from a plain
    PBM of them."""
    frames = [picture(first_seed + number).splitlines() for number in range(count)]
    rows = []
    for top in range(0, count, columns):
        for y in range(32):
            cells = b"".join(frames[top + column][y] for column in range(columns))
            rows.append(b" ".join(b"1" if cell == ord("o") else b"0" for cell in cells))
    pbm = b"P1\n%d %d\n" % (40 * columns, 32 * count // columns) + b"\n".join(rows) + b"\n"
    write(path, subprocess.run(["pnmtopng"], input=pbm, capture_output=True, check=True).stdout)


def sheet_in(folder):
    """The 64-frame sheet, pictures/walk.png, in the folder."""
    write_sheet(os.path.join(folder, "pictures", "walk.png"), 1000, SHEET_FRAMES, SHEET_FRAMES_COLUMNS)


def timed(command):
    """Wall time of the build, its output thrown away."""
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{result.stderr.decode(errors='replace')}")
    return elapsed


class Setup:
    """One way of building the listings: the command that builds them and
    the folder they are made in."""

    def __init__(self, name, command, listings):
        self.name, self.command, self.listings = name, command, listings

    def clean(self):
        """Removes the listings, and the pictures read from the sheet."""
        for name in os.listdir(self.listings) if self.listings else []:
            if name.endswith((".inc", ".png.txt")) or name.startswith(("frame", "walk")) and name != "walk.png":
                os.remove(os.path.join(self.listings, name))


GENERATORS = (("Ninja", "Ninja", ["ninja", "-j1", "-C"]), ("Makefiles", "Unix Makefiles", ["make", "-s", "-j1", "-C"]))


def cmake_setups(work, name, source, cmake, prefix, generators=GENERATORS):
    """The project in source, configured for each generator: a setup each."""
    made = []
    for shown, generator, tool in generators:
        folder = os.path.join(work, f"{name} {shown}".replace(" ", "-"))
        subprocess.run([cmake, "-S", source, "-B", folder, "-G", generator, f"-DCMAKE_PREFIX_PATH={prefix}"],
                       check=True, stdout=subprocess.DEVNULL)
        made.append(Setup(f"{name}, {shown}", tool + [folder], os.path.join(folder, "pictures")))
    return made


def setups(work, build, cmake):
    prefix = os.path.join(work, "prefix")
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    bindir = os.path.join(prefix, "bin")
    rules = os.path.join(prefix, "share", "bitmap2db", "bitmap2db.mk")
    made = []

    # Make: the hand-written rule, and the installed rules, given the
    # pictures by name.
    for name, lines in (("hand-written make rule", f"BITMAP2DB_CHECK = {bindir}/bitmap2db-check\n"
                                                   f"BITMAP2DB = {bindir}/bitmap2db\n"
                                                   f"IMG2BITMAP = {bindir}/img2bitmap\n"
                                                   f"%.inc: %.txt\n\t{HAND_RULE}\n{HAND_FRAME_RULE}"
                                                   ".PRECIOUS: pictures/frame%.txt\n"),
                        ("make rules", f"include {rules}\n$(call bitmap2db_pictures,$(PICTURES))\n"
                                       f"$(call bitmap2db_frames,pictures/sheet.png,{FRAME_NAMES})\n")):
        folder = os.path.join(work, name.replace(" ", "-"))
        names = pictures_in(folder)
        lines = f"PICTURES = {' '.join(names)}\n{lines}"
        listings = [path[:-len(".txt")] + ".inc" for path in names]
        listings += [f"pictures/{frame}.inc" for frame in FRAME_NAMES.split()]
        write(os.path.join(folder, "Makefile"), (f"all: {' '.join(listings)}\n" + lines).encode())
        made.append(Setup(name, ["make", "-s", "-j1", "-C", folder], os.path.join(folder, "pictures")))

    # CMake: the function, with each generator, built by the generator's
    # own tool as a user types it.
    source = os.path.join(work, "cmake-project")
    names = pictures_in(source)
    write(os.path.join(source, "CMakeLists.txt"),
          ("cmake_minimum_required(VERSION 3.25)\nproject(pictures LANGUAGES NONE)\n"
           "find_package(bitmap2db REQUIRED)\n"
           f"bitmap2db_add_pictures(pictures PICTURES {' '.join(names)})\n"
           f"bitmap2db_add_pictures(frames SHEET pictures/sheet.png FRAMES {FRAME_NAMES})\n").encode())
    made += cmake_setups(work, "CMake function", source, cmake, prefix)
    # And the same steps in CMake written by hand, in one target.
    source = os.path.join(work, "hand-written-cmake-project")
    names = pictures_in(source)
    write(os.path.join(source, "CMakeLists.txt"),
          ("cmake_minimum_required(VERSION 3.25)\nproject(pictures LANGUAGES NONE)\n"
           "find_package(bitmap2db REQUIRED)\n"
           f"set(pictures {' '.join(names)})\n{HAND_CMAKE_RULES}").encode())
    made += cmake_setups(work, "hand-written CMake rules", source, cmake, prefix)

    empty = os.path.join(work, "empty-project")
    write(os.path.join(empty, "CMakeLists.txt"),
          b"cmake_minimum_required(VERSION 3.25)\nproject(nothing LANGUAGES NONE)\nadd_custom_target(nothing ALL)\n")
    subprocess.run([cmake, "-S", empty, "-B", os.path.join(empty, "build"), "-G", "Unix Makefiles"], check=True,
                   stdout=subprocess.DEVNULL)
    floor = Setup("a CMake project with nothing to build, Makefiles", ["make", "-s", "-j1", "-C",
                                                                         os.path.join(empty, "build")], None)
    return made, floor


def sheet_setups(work, cmake, prefix):
    """The 64-frame sheet into one listing: by a hand-written make rule, by
    the Make rules, by the function with Ninja and by the same steps written
    by hand in CMake, with Ninja."""
    bindir = os.path.join(prefix, "bin")
    rules = os.path.join(prefix, "share", "bitmap2db", "bitmap2db.mk")
    made = []
    for name, lines in (("hand-written make rule", f"BITMAP2DB_CHECK = {bindir}/bitmap2db-check\n"
                                                   f"IMG2BITMAP = {bindir}/img2bitmap\n{HAND_SHEET_RULE}"),
                        ("make rules", f"include {rules}\n$(call bitmap2db_sheet,pictures/walk.png,{SHEET_FRAMES},walk)\n")):
        folder = os.path.join(work, "sheet " + name)
        sheet_in(folder)
        write(os.path.join(folder, "Makefile"), f"all: pictures/walk.inc\n{lines}".encode())
        made.append(Setup(name, ["make", "-s", "-j1", "-C", folder], os.path.join(folder, "pictures")))
    for name, lines in (("CMake function", "find_package(bitmap2db REQUIRED)\nbitmap2db_add_pictures(walk OUTPUT_DIRECTORY "
                                           f"pictures SHEET pictures/walk.png FRAMES {SHEET_FRAMES} LABEL walk)\n"),
                        ("hand-written CMake rules", f"find_package(bitmap2db REQUIRED)\n{HAND_CMAKE_SHEET_RULES}")):
        source = os.path.join(work, "sheet " + name)
        sheet_in(source)
        write(os.path.join(source, "CMakeLists.txt"),
              f"cmake_minimum_required(VERSION 3.25)\nproject(walk LANGUAGES NONE)\n{lines}".encode())
        made += cmake_setups(work, "sheet " + name, source, cmake, prefix, GENERATORS[:1])
        made[-1].name = name + ", Ninja"
    return made


def timings(ways, runs, floor=None):
    """Each way's clean and no-op builds, interleaved, and the floor's."""
    builds = {way.name: [] for way in ways}
    no_ops = {way.name: [] for way in ways}
    floors = []
    if floor:
        timed(floor.command)
    for _ in range(runs):
        for way in ways:
            way.clean()
            builds[way.name].append(timed(way.command))
            no_ops[way.name].append(timed(way.command))
        if floor:
            floors.append(timed(floor.command))
    return builds, no_ops, floors


def sheet_rows(work, cmake, runs):
    """The 64-frame sheet's rows: each way beside the hand-written make rule,
    and the function beside the same steps written by hand in CMake."""
    ways = sheet_setups(work, cmake, os.path.join(work, "prefix"))
    builds, no_ops, _ = timings(ways, runs)
    built = f"a {SHEET_FRAMES}-frame sheet into one listing"
    rows = []
    for title, times in (("clean build", builds), ("no-op build", no_ops)):
        medians = {name: statistics.median(values) for name, values in times.items()}
        for name, median in medians.items():
            rows.append((f"{built}, {title}: {name}", f"{median * 1e3:.1f} ms", "", None))
        for name in ("make rules", "CMake function, Ninja"):
            ratio = medians[name] / medians["hand-written make rule"]
            rows.append((f"{built}, {title}: {name} / hand rule", f"{ratio:.2f}", "<= 1.0", ratio <= 1.0))
        ratio = medians["CMake function, Ninja"] / medians["hand-written CMake rules, Ninja"]
        rows.append((f"{built}, {title}: CMake function, Ninja / hand-written CMake rules", f"{ratio:.2f}", "", None))
    return rows


def measure(work, build, cmake, runs):
    """The rows of the table: (what, measured, goal, reached)."""
    for tool in ("make", "ninja", cmake, "pnmtopng"):
        if not shutil.which(tool):
            sys.exit(f"bench/run needs {tool}")
    ways, floor = setups(work, build, cmake)
    builds, no_ops, floors = timings(ways, runs, floor)
    rows = []
    hand = ways[0].name
    # Each way beside the make rule; the function beside the same steps
    # written by hand in CMake, with its generator.
    against = [(name, hand, "hand rule") for name in builds if not name.startswith("hand-written")]
    against += [(f"CMake function, {generator}", f"hand-written CMake rules, {generator}", "hand-written CMake rules")
                for generator in ("Ninja", "Makefiles")]
    for title, times in (("clean build", builds), ("no-op build", no_ops)):
        medians = {name: statistics.median(values) for name, values in times.items()}
        for name, median in medians.items():
            rows.append((f"{BUILT}, {title}: {name}", f"{median * 1e3:.1f} ms", "", None))
        for name, baseline, shown in against:
            ratio = medians[name] / medians[baseline]
            # Beside the same steps in CMake the ratio tells what the
            # function adds; the goals are the make rule's.
            goal = shown == "hand rule"
            rows.append((f"{BUILT}, {title}: {name} / {shown}", f"{ratio:.2f}", "<= 1.0" if goal else "",
                         ratio <= 1.0 if goal else None))
    rows.append((f"no-op build: {floor.name}", f"{statistics.median(floors) * 1e3:.1f} ms", "", None))
    return rows + sheet_rows(work, cmake, runs)
