"""Pictures in a build: 100 pictures made into listings by the CMake
function (with Ninja and with Makefiles) and by the Make rules, each beside
the rule a user writes by hand, at -j1, the builds interleaved so that a
busy machine slows them alike. A clean build makes every listing; a no-op
build, run right after, finds nothing to do. Beside them, the no-op build of
a CMake project with nothing to build, the floor of any with Makefiles.
bench/run prints the rows."""

import os
import random
import shutil
import statistics
import subprocess
import sys
import time

PICTURES = 100
HAND_RULE = "$(BITMAP2DB_CHECK) $< && $(BITMAP2DB) < $< > $@.tmp && mv $@.tmp $@"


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
    names = []
    for number in range(PICTURES):
        name = f"picture{number:03}.txt"
        write(os.path.join(folder, "pictures", name), picture(number))
        names.append("pictures/" + name)
    return names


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
        for name in os.listdir(self.listings) if self.listings else []:
            if name.endswith(".inc"):
                os.remove(os.path.join(self.listings, name))


def setups(work, build, cmake):
    prefix = os.path.join(work, "prefix")
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    bindir = os.path.join(prefix, "bin")
    rules = os.path.join(prefix, "share", "bitmap2db", "bitmap2db.mk")
    made = []

    # Make: the hand-written rule, and the installed rules.
    for name, lines in (("hand-written make rule", f"BITMAP2DB_CHECK = {bindir}/bitmap2db-check\n"
                                                   f"BITMAP2DB = {bindir}/bitmap2db\n"
                                                   f"%.inc: %.txt\n\t{HAND_RULE}\n"),
                        ("make rules", f"include {rules}\n")):
        folder = os.path.join(work, name.replace(" ", "-"))
        listings = [path[:-len(".txt")] + ".inc" for path in pictures_in(folder)]
        write(os.path.join(folder, "Makefile"), (f"all: {' '.join(listings)}\n" + lines).encode())
        made.append(Setup(name, ["make", "-s", "-j1", "-C", folder], os.path.join(folder, "pictures")))

    # CMake: the function, with each generator, built by the generator's
    # own tool as a user types it.
    source = os.path.join(work, "cmake-project")
    names = pictures_in(source)
    write(os.path.join(source, "CMakeLists.txt"),
          ("cmake_minimum_required(VERSION 3.25)\nproject(pictures LANGUAGES NONE)\n"
           "find_package(bitmap2db REQUIRED)\n"
           f"bitmap2db_add_pictures(pictures PICTURES {' '.join(names)})\n").encode())
    for name, generator, tool in (("CMake function, Ninja", "Ninja", ["ninja", "-j1", "-C"]),
                                  ("CMake function, Makefiles", "Unix Makefiles", ["make", "-s", "-j1", "-C"])):
        folder = os.path.join(work, name.replace(" ", "-").replace(",", ""))
        subprocess.run([cmake, "-S", source, "-B", folder, "-G", generator, f"-DCMAKE_PREFIX_PATH={prefix}"],
                       check=True, stdout=subprocess.DEVNULL)
        made.append(Setup(name, tool + [folder], os.path.join(folder, "pictures")))

    empty = os.path.join(work, "empty-project")
    write(os.path.join(empty, "CMakeLists.txt"),
          b"cmake_minimum_required(VERSION 3.25)\nproject(nothing LANGUAGES NONE)\nadd_custom_target(nothing ALL)\n")
    subprocess.run([cmake, "-S", empty, "-B", os.path.join(empty, "build"), "-G", "Unix Makefiles"], check=True,
                   stdout=subprocess.DEVNULL)
    floor = Setup("a CMake project with nothing to build, Makefiles", ["make", "-s", "-j1", "-C",
                                                                         os.path.join(empty, "build")], None)
    return made, floor


def measure(work, build, cmake, runs):
    """The rows of the table: (what, measured, goal, reached)."""
    for tool in ("make", "ninja", cmake):
        if not shutil.which(tool):
            sys.exit(f"bench/run needs {tool}")
    ways, floor = setups(work, build, cmake)
    builds = {way.name: [] for way in ways}
    no_ops = {way.name: [] for way in ways}
    floors = []
    timed(floor.command)
    for _ in range(runs):
        for way in ways:
            way.clean()
            builds[way.name].append(timed(way.command))
            no_ops[way.name].append(timed(way.command))
        floors.append(timed(floor.command))
    rows = []
    hand = ways[0].name
    for title, times in (("clean build", builds), ("no-op build", no_ops)):
        medians = {name: statistics.median(values) for name, values in times.items()}
        for name, median in medians.items():
            rows.append((f"{PICTURES} pictures, {title}: {name}", f"{median * 1e3:.1f} ms", "", None))
        for name, median in list(medians.items())[1:]:
            ratio = median / medians[hand]
            rows.append((f"{PICTURES} pictures, {title}: {name} / hand rule", f"{ratio:.2f}", "<= 1.0",
                         ratio <= 1.0))
    rows.append((f"no-op build: {floor.name}", f"{statistics.median(floors) * 1e3:.1f} ms", "", None))
    return rows
