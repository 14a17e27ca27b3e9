"""What bitmap2db-check -o writes in each format, given as it stands to a
real assembler of the format's family, or to a C compiler: the picture's
160 packed bytes, worked out here from the picture itself, must come out;
a label must name them after another picture's bytes, so that a label left
out or put anywhere else fails; and the raw bytes, included by the
assembler's binary include after another picture's, must be those bytes.
So must a picture of each size the tests take, in each layout, its bytes
packed here as the layout tells. The C header goes into any number of
files of one program, each any number of times, in every C and in C++, and
into an AVR's program memory with avr-gcc; db2bitmap draws it back. An XBM
is compiled too, and read by netpbm's xbmtopbm and by ImageMagick as the
picture it is."""

import os
import random
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

from program import arguments, cells_of, from_intel_hex, laid_out, packed
from suite import run_suite, skip_whole_test

ARGS = None

LABEL = "logo_2"


def lines(rows):
    return b"".join(row + b"\n" for row in rows)


def row_of(values):
    """The row whose bytes are values."""
    return bytes(ord("o") if value & 128 >> bit else ord(".") for value in values for bit in range(8))


random.seed(2026)
PICTURES = {
    # Its first row the bytes that a text file's line endings would change.
    "random": lines([row_of(b"\n\r\x1a\n\x00")] + [bytes(random.choice(b"o.") for _ in range(40)) for _ in range(31)]),
    "all_set": lines([b"o" * 40] * 32),
    "all_clear": lines([b"." * 40] * 32),
    "checkerboard": lines([(b"o." * 20)[row % 2:] + (b"o." * 20)[:row % 2] for row in range(32)]),
}
# Each picture is put after another, whose bytes differ from its own.
OTHER = dict(zip(PICTURES, list(PICTURES)[1:] + list(PICTURES)[:1]))

EXTENSIONS = {"db": ".inc", "byte": ".s", "acme": ".a", "gas": ".s", "z80": ".asm", "c": ".h", "xbm": ".xbm",
              "bin": ".bin"}

# The sizes of pictures that projects draw (a character, a glyph, a phone's
# screen, an OLED's), one cell, and the longest rows and pages there are.
SIZES = [(1, 1), (7, 9), (8, 8), (84, 48), (128, 64), (4096, 8), (8, 4096)]
LAYOUTS = ["rows", "rows-lsb", "pages", "tiles"]


def sized_picture(width, height, seed):
    """A picture of that size, each cell set or clear at random."""
    chooser = random.Random(seed)
    return b"".join(bytes(chooser.choice(b"o.") for _ in range(width)) + b"\n" for _ in range(height))


# Two pictures of each size, the second put after the first.
SIZED = {size: (sized_picture(*size, 1), sized_picture(*size, 2)) for size in SIZES}


def sized_bytes(size, which, layout):
    return laid_out(cells_of(SIZED[size][which], *size), layout)


def run(command, directory):
    """The tool's output; a failure, or a warning, is a fault."""
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True, timeout=120)
    output = result.stdout + result.stderr
    if result.returncode != 0 or "warning" in output.lower():
        raise AssertionError(f"{' '.join(command)}: status {result.returncode}\n{output}")
    return output


def read_file(directory, name, mode="rb"):
    with open(os.path.join(directory, name), mode) as f:
        return f.read()


def labels(text, pattern, base=16, origin=0):
    """{name: offset in the image} from a symbol listing."""
    return {match.group("name"): int(match.group("value"), base) - origin
            for match in re.finditer(pattern, text, re.M)}


# Each tool: the Debian package, the programs it runs, how a source starts
# and ends, its include and binary include (None where it has none), and
# what it makes of main, in the folder: (image, {label: offset}).
def xa(directory, main):
    run(["xa", "-l", "main.lab", "-o", "main.bin", main], directory)
    return read_file(directory, "main.bin"), labels(read_file(directory, "main.lab", "r"),
                                                    r"^(?P<name>\w+), 0x(?P<value>[0-9a-f]+)", origin=0x1000)


def avra(directory, main):
    # The EEPROM, where no byte is added to round a line up to a word.
    run(["avra", "-m", "main.map", main], directory)
    _, image = from_intel_hex(read_file(directory, "main.eep.hex", "r"))
    return image, labels(read_file(directory, "main.map", "r"), r"^(?P<name>\w+)\s+L\s+(?P<value>[0-9a-f]+)")


def ca65(directory, main):
    run(["ca65", "-g", "-o", "main.o", main], directory)
    run(["ld65", "-t", "none", "-S", "0", "-Ln", "main.lbl", "-o", "main.bin", "main.o"], directory)
    return read_file(directory, "main.bin"), labels(read_file(directory, "main.lbl", "r"),
                                                    r"^al (?P<value>[0-9A-F]+) \.(?P<name>\w+)$")


def tass64(directory, main):
    run(["64tass", "-q", "--nostart", "--labels=main.lbl", "-o", "main.bin", main], directory)
    return read_file(directory, "main.bin"), labels(read_file(directory, "main.lbl", "r"),
                                                    r"^(?P<name>\w+)\s+= (?P<value>\d+)$", base=10)


def dasm(directory, main):
    run(["dasm", main, "-omain.bin", "-f3", "-smain.sym"], directory)
    return read_file(directory, "main.bin"), labels(read_file(directory, "main.sym", "r"),
                                                    r"^(?P<name>\w+)\s+(?P<value>[0-9a-f]{4})\s")


def acme(directory, main):
    run(["acme", "-f", "plain", "-o", "main.bin", "--symbollist", "main.sym", main], directory)
    return read_file(directory, "main.bin"), labels(read_file(directory, "main.sym", "r"),
                                                    r"^\s*(?P<name>\w+)\s+= \$(?P<value>[0-9a-f]+)")


def gnu_as(directory, main):
    # Left unlinked, a label the source does not define would be an
    # external symbol, which nm shows undefined, with no value.
    run(["as", "-o", "main.o", main], directory)
    run(["objcopy", "-O", "binary", "-j", ".data", "main.o", "main.bin"], directory)
    symbols = run(["nm", "main.o"], directory)
    return read_file(directory, "main.bin"), labels(symbols, r"^(?P<value>[0-9a-f]+) [dD] (?P<name>\w+)$")


def sdas(cpu, linker):
    def assemble(directory, main):
        run([f"sdas{cpu}", "-wlos", "-o", "main.rel", main], directory)
        run([linker, "-n", "-i", "main.ihx", "main.rel"], directory)
        _, image = from_intel_hex(read_file(directory, "main.ihx", "r"))
        return image, labels(read_file(directory, "main.sym", "r"),
                             r"^\s+\d+ (?P<name>\w+)\s+(?P<value>[0-9A-F]+) R")
    return assemble


def pasmo(directory, main):
    run(["pasmo", main, "main.bin", "main.sym"], directory)
    return read_file(directory, "main.bin"), labels(read_file(directory, "main.sym", "r"),
                                                    r"^(?P<name>\w+)\s+EQU (?P<value>[0-9A-F]+)H$")


def z80asm(directory, main):
    run(["z80asm", "-o", "main.bin", "-Lmain.lab", main], directory)
    return read_file(directory, "main.bin"), labels(read_file(directory, "main.lab", "r"),
                                                    r"^(?P<name>\w+):\s+equ \$(?P<value>[0-9a-f]+)$")


def nasm(directory, main):
    run(["nasm", "-f", "bin", "-o", "main.bin", main], directory)
    return read_file(directory, "main.bin"), labels(read_file(directory, "main.map", "r"),
                                                    r"^\s+(?P<value>[0-9A-F]+)\s+[0-9A-F]+\s+(?P<name>\w+)$")


def gpasm(directory, main):
    # PIC18 EEPROM, where no byte is added to round a line up to a word.
    run(["gpasm", main], directory)
    start, image = from_intel_hex(read_file(directory, "main.hex", "r"))
    return image, labels(read_file(directory, "main.lst", "r", ), r"^(?P<name>\w+)\s+(?P<value>[0-9A-F]{8})$",
                         origin=start)


TOOLS = {
    # name: (package, programs, formats, head, tail, include, binary include, assemble)
    "xa": ("xa65", ["xa"], ["db", "byte"], "", "", '#include "{}"\n', '.bin 0,0,"{}"\n', xa),
    "avra": ("avra", ["avra"], ["db"], ".device ATmega328P\n.eseg\n", "", '.include "{}"\n', None, avra),
    "ca65": ("cc65", ["ca65", "ld65"], ["byte"], "", "", '.include "{}"\n', '.incbin "{}"\n', ca65),
    "64tass": ("64tass", ["64tass"], ["byte"], "", "", '.include "{}"\n', '.binary "{}"\n', tass64),
    "dasm": ("dasm", ["dasm"], ["byte", "gas"], "\tprocessor 6502\n\torg 0\n", "", '\tinclude "{}"\n',
             '\tincbin "{}"\n', dasm),
    "acme": ("acme", ["acme"], ["acme"], "\t* = 0\n", "", '\t!source "{}"\n', '\t!binary "{}"\n', acme),
    "as": ("binutils", ["as", "objcopy", "nm"], ["gas"], "\t.data\n", "", '\t.include "{}"\n', '\t.incbin "{}"\n',
           gnu_as),
    "sdasz80": ("sdcc", ["sdasz80", "sdldz80"], ["gas"], "\t.area CODE\n", "", '\t.include "{}"\n', None,
                sdas("z80", "sdldz80")),
    "sdas6808": ("sdcc", ["sdas6808", "sdld6808"], ["gas"], "\t.area CODE\n", "", '\t.include "{}"\n', None,
                 sdas("6808", "sdld6808")),
    "sdas8051": ("sdcc", ["sdas8051", "sdld"], ["gas"], "\t.area CSEG (CODE)\n", "", '\t.include "{}"\n', None,
                 sdas("8051", "sdld")),
    "pasmo": ("pasmo", ["pasmo"], ["z80"], "", "", '\tinclude "{}"\n', '\tincbin "{}"\n', pasmo),
    "z80asm": ("z80asm", ["z80asm"], ["z80"], "", "", '\tinclude "{}"\n', '\tincbin "{}"\n', z80asm),
    "nasm": ("nasm", ["nasm"], ["z80"], "[map symbols main.map]\n", "", '\t%include "{}"\n', '\tincbin "{}"\n', nasm),
    "gpasm": ("gputils", ["gpasm"], ["z80"], "\tlist p=18f4620\n\torg 0xf00000\n", "\tend\n", '\t#include "{}"\n', None,
              gpasm),
    "gcc": ("gcc", ["gcc"], ["c", "xbm"], None, None, None, None, None),
    "clang": ("clang", ["clang"], ["c", "xbm"], None, None, None, None, None),
    "avr-gcc": ("gcc-avr, avr-libc", ["avr-gcc", "avr-objcopy", "avr-objdump"], ["c"], None, None, None, None, None),
    # What reads an XBM as an image, into a PBM: (package, programs,
    # formats, the command, its output on standard output).
    "xbmtopbm": ("netpbm", ["xbmtopbm"], ["xbm"], ["xbmtopbm", "picture.xbm"]),
    # convert may be a wrapper; the image tests run Debian's own too.
    "imagemagick": ("imagemagick", ["convert-im6.q16"], ["xbm"], ["convert-im6.q16", "picture.xbm", "pbm:-"]),
}

WARNINGS = ["-Wall", "-Wextra", "-pedantic", "-Werror"]
C_FLAGS = ["-std=c99"] + WARNINGS
# Each C from the first standard on, and C++.
LANGUAGES = {"C89": ["-x", "c", "-std=c89"], "C99": ["-x", "c", "-std=c99"], "C17": ["-x", "c", "-std=c17"],
             "C++11": ["-x", "c++", "-std=c++11"]}


class Written:
    """What the checker writes of each picture, each way, written once."""

    def __init__(self):
        self.files = {}

    def __call__(self, picture, format, label=None, size=None, layout=None):
        """The listing of PICTURES[picture], or with a size of the picture
        SIZED[size][picture], in the layout if given."""
        key = (picture, format, label, size, layout)
        if key not in self.files:
            with tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "picture.txt"), "wb") as f:
                    f.write(PICTURES[picture] if size is None else SIZED[size][picture])
                output = "picture" + EXTENSIONS[format]
                options = ["-f", format] + ([f"--label={label}"] if label else [])
                options += [f"--size={size[0]}x{size[1]}"] if size else []
                options += [f"--layout={layout}"] if layout else []
                result = subprocess.run(ARGS.command + ["-o", output] + options + ["picture.txt"], cwd=directory,
                                        capture_output=True, timeout=120)
                if result.returncode != 0:
                    raise AssertionError(f"-f {format}: status {result.returncode}: {result.stderr!r}")
                self.files[key] = read_file(directory, output)
        return self.files[key]


WRITTEN = Written()

# Frames of an animation, each unlike the others, at sizes that every tool
# has room for, three of them: a listing of several holds each in turn.
FRAME_SIZES = [(7, 9), (16, 16)]
FRAMES = {size: [sized_picture(*size, seed) for seed in (3, 4, 5)] for size in FRAME_SIZES}


def frame_bytes(size, layout):
    return [laid_out(cells_of(frame, *size), layout) for frame in FRAMES[size]]


def written_frames(format, size, layout):
    """What the checker writes of the frames of that size in one listing,
    each labelled walkN, but in bin."""
    with tempfile.TemporaryDirectory() as directory:
        names = []
        for number, frame in enumerate(FRAMES[size]):
            names.append(f"walk{number}.txt")
            with open(os.path.join(directory, names[-1]), "wb") as f:
                f.write(frame)
        output = "walk" + EXTENSIONS[format]
        options = ["-f", format, f"--size={size[0]}x{size[1]}", f"--layout={layout}"]
        options += [] if format == "bin" else ["--label=walk%d"]
        result = subprocess.run(ARGS.command + ["-o", output] + options + names, cwd=directory, capture_output=True,
                                timeout=120)
        if result.returncode != 0:
            raise AssertionError(f"-f {format}: status {result.returncode}: {result.stderr!r}")
        return read_file(directory, output)


# The bytes that fit where a tool puts them, and how its source starts
# then: the 4 KiB EEPROM of the largest ATmega, and a PIC18's EEPROM, of
# 1 KiB at most, past which gpasm pads a line of an odd count of bytes to
# a whole word. Pictures of more are given alone, or not at all.
ROOMS = {"avra": (4096, ".device ATmega2560\n.eseg\n"), "gpasm": (1024, TOOLS["gpasm"][3])}


class Assembled(unittest.TestCase):
    """Each format of the tool's family, as the tool takes it."""

    def setUp(self):
        (_, _, self.formats, self.head, self.tail, self.include, self.binary,
         self.assemble) = TOOLS[ARGS.tool]

    def assembled(self, pieces, head=None):
        """What the tool makes of a source that includes each (name, data)
        in turn, with the include or the binary include its name asks for,
        after the head given or the tool's own."""
        with tempfile.TemporaryDirectory() as directory:
            source = self.head if head is None else head
            for name, data in pieces:
                with open(os.path.join(directory, name), "wb") as f:
                    f.write(data)
                source += (self.binary if name.endswith(".bin") else self.include).format(name)
            main = "main.a65" if ARGS.tool == "xa" else "main.asm"
            with open(os.path.join(directory, main), "w") as f:
                f.write(source + self.tail)
            return self.assemble(directory, main)

    def test_each_picture_alone_gives_its_bytes(self):
        for format in self.formats:
            for picture in PICTURES:
                with self.subTest(format=format, picture=picture):
                    image, _ = self.assembled([("picture" + EXTENSIONS[format], WRITTEN(picture, format))])
                    self.assertEqual(image.hex(), packed(PICTURES[picture]).hex())

    def test_the_label_names_the_bytes_after_another_pictures(self):
        for format in self.formats:
            for picture, other in OTHER.items():
                with self.subTest(format=format, picture=picture):
                    extension = EXTENSIONS[format]
                    image, found = self.assembled([("other" + extension, WRITTEN(other, format)),
                                                   ("picture" + extension, WRITTEN(picture, format, LABEL))])
                    self.assertEqual(image.hex(), (packed(PICTURES[other]) + packed(PICTURES[picture])).hex())
                    self.assertIn(LABEL, found)
                    self.assertEqual(image[found[LABEL]:found[LABEL] + 160].hex(), packed(PICTURES[picture]).hex())

    def test_every_layout_at_every_size_gives_its_bytes_labelled_after_anothers(self):
        room, head = ROOMS.get(ARGS.tool, (None, self.head))
        for format in self.formats + (["bin"] if self.binary else []):
            extension = EXTENSIONS[format]
            label = None if format == "bin" else LABEL
            for size in SIZES:
                for layout in LAYOUTS:
                    with self.subTest(format=format, size=size, layout=layout):
                        other, picture = sized_bytes(size, 0, layout), sized_bytes(size, 1, layout)
                        if room is not None and len(picture) > room:
                            continue
                        if room is not None and len(other + picture) > room:
                            other = b""
                        pieces = [("other" + extension, WRITTEN(0, format, None, size, layout))] if other else []
                        image, found = self.assembled(pieces + [("picture" + extension,
                                                                 WRITTEN(1, format, label, size, layout))], head)
                        self.assertEqual(image.hex(), (other + picture).hex())
                        if label:
                            self.assertEqual(found.get(LABEL), len(other))

    def test_several_pictures_in_one_listing_each_at_its_label(self):
        for format in self.formats + (["bin"] if self.binary else []):
            for size in FRAME_SIZES:
                for layout in LAYOUTS:
                    with self.subTest(format=format, size=size, layout=layout):
                        frames = frame_bytes(size, layout)
                        image, found = self.assembled([("walk" + EXTENSIONS[format], written_frames(format, size, layout))])
                        self.assertEqual(image.hex(), b"".join(frames).hex())
                        if format != "bin":
                            self.assertEqual({label: found.get(label) for label in ("walk0", "walk1", "walk2")},
                                             {f"walk{n}": n * len(frames[0]) for n in range(3)})

    def test_the_raw_bytes_are_included_after_another_pictures(self):
        if self.binary is None:
            self.skipTest(f"{ARGS.tool} has no binary include")
        for picture, other in OTHER.items():
            with self.subTest(picture=picture):
                image, _ = self.assembled([("other.bin", WRITTEN(other, "bin")), ("picture.bin", WRITTEN(picture, "bin"))])
                self.assertEqual(image.hex(), (packed(PICTURES[other]) + packed(PICTURES[picture])).hex())


def write_headers(directory, headers):
    """Writes each (file name, data); the lines that include them in turn."""
    includes = ""
    for header, data in headers:
        with open(os.path.join(directory, header), "wb") as f:
            f.write(data)
        includes += f'#include "{header}"\n'
    return includes


class Compiled(unittest.TestCase):
    """The C array, as the compiler takes it with every warning an error."""

    def compiled(self, headers, name, first=""):
        """What a program that includes each (file name, data) in turn
        writes of the array called name, after what the statements first
        print."""
        with tempfile.TemporaryDirectory() as directory:
            includes = write_headers(directory, headers)
            with open(os.path.join(directory, "main.c"), "w") as f:
                f.write(f"#include <stdio.h>\n{includes}"
                        f"int main(void)\n{{\n{first}"
                        f"    return fwrite({name}, 1, sizeof {name}, stdout) == sizeof {name} ? 0 : 1;\n}}\n")
            run([ARGS.tool, *C_FLAGS, "-o", "main", "main.c"], directory)
            result = subprocess.run([os.path.join(directory, "main")], capture_output=True, check=True, timeout=60)
            return result.stdout

    def test_files_of_one_program_each_include_it_any_number_of_times(self):
        # One file includes it twice, another once and hands its array on,
        # a third includes it and uses nothing of it.
        header = WRITTEN("random", "c")
        main = ('#include <stdio.h>\n#include "picture.h"\n#include "picture.h"\n'
                "const unsigned char *from_other_file(void);\n"
                "int main(void)\n{\n"
                "    return fwrite(picture, 1, sizeof picture, stdout) != 160 || fwrite(from_other_file(), 1, 160, stdout) != 160;"
                "\n}\n")
        other = ('#include "picture.h"\nconst unsigned char *from_other_file(void);\n'
                 "const unsigned char *from_other_file(void)\n{\n    return picture;\n}\n")
        for language, flags in LANGUAGES.items():
            with self.subTest(language), tempfile.TemporaryDirectory() as directory:
                write_headers(directory, [("picture.h", header)])
                for name, source in (("main.c", main), ("other.c", other), ("unused.c", '#include "picture.h"\n')):
                    with open(os.path.join(directory, name), "w") as f:
                        f.write(source)
                run([ARGS.tool, *flags, *WARNINGS, "-o", "main", "main.c", "other.c", "unused.c"], directory)
                result = subprocess.run([os.path.join(directory, "main")], capture_output=True, check=True, timeout=60)
                self.assertEqual(result.stdout.hex(), (packed(PICTURES["random"]) * 2).hex())

    def test_db2bitmap_draws_it_back_alone_and_by_its_label(self):
        for picture, other in OTHER.items():
            with self.subTest(picture=picture):
                drawn = PICTURES[picture]
                for source, options in ((WRITTEN(picture, "c"), []), (WRITTEN(picture, "c"), ["--label", "picture"]),
                                        (WRITTEN(other, "c") + WRITTEN(picture, "c", LABEL), ["--label", LABEL])):
                    result = subprocess.run(ARGS.db2bitmap + options, input=source, capture_output=True, timeout=60)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(result.stdout.replace(b"\r\n", b"\n"), drawn)

    def test_several_pictures_in_one_header_give_each_its_array_and_size(self):
        prints = "".join(f'    printf("%d %d ", walk{n}_width, walk{n}_height);\n'
                         f"    fwrite(walk{n}, 1, sizeof walk{n}, stdout);\n" for n in range(2))
        for size in FRAME_SIZES:
            for layout in LAYOUTS:
                with self.subTest(size=size, layout=layout):
                    frames = frame_bytes(size, layout)
                    made = self.compiled([("walk.h", written_frames("c", size, layout))], "walk2", prints)
                    self.assertEqual(made.hex(), b"".join(b"%d %d " % size + frame for frame in frames[:2]).hex() +
                                     frames[2].hex())

    def test_each_picture_alone_gives_its_bytes_named_after_the_file(self):
        for picture in PICTURES:
            with self.subTest(picture=picture):
                self.assertEqual(self.compiled([("picture.h", WRITTEN(picture, "c"))], "picture").hex(),
                                 packed(PICTURES[picture]).hex())

    def test_the_label_names_the_array_after_another_pictures(self):
        for picture, other in OTHER.items():
            with self.subTest(picture=picture):
                made = self.compiled([("other.h", WRITTEN(other, "c")), ("picture.h", WRITTEN(picture, "c", LABEL))],
                                     LABEL)
                self.assertEqual(made.hex(), packed(PICTURES[picture]).hex())

    def test_every_layout_at_every_size_gives_its_bytes_and_its_size(self):
        # The size's defines, where there are any, printed before the bytes.
        sizes = ("#ifdef {0}_width\n    printf(\"%d %d \", {0}_width, {0}_height);\n#endif\n")
        for size in SIZES:
            for layout in LAYOUTS:
                with self.subTest(size=size, layout=layout):
                    headers = [("other.h", WRITTEN(0, "c", "other_picture", size, layout)),
                               ("picture.h", WRITTEN(1, "c", LABEL, size, layout))]
                    made = self.compiled(headers, LABEL, sizes.format(LABEL))
                    self.assertEqual(made.hex(), (b"%d %d " % size + sized_bytes(size, 1, layout)).hex())

    def test_an_xbm_gives_its_bits_and_its_size_at_every_size(self):
        for size in SIZES:
            with self.subTest(size=size):
                headers = [("other.xbm", WRITTEN(0, "xbm", "other_picture", size)),
                           ("picture.xbm", WRITTEN(1, "xbm", None, size))]
                # An XBM's bits are no const, as X11 and ImageMagick have
                # them: each XBM included is used, or gcc warns of it.
                made = self.compiled(headers, "picture_bits", "    (void)other_picture_bits;\n"
                                                              '    printf("%d %d ", picture_width, picture_height);\n')
                self.assertEqual(made.hex(), (b"%d %d " % size + sized_bytes(size, 1, "rows-lsb")).hex())

    def test_a_file_of_any_name_gives_an_array_the_compiler_takes(self):
        # (the file, the array's name)
        names = [("2nd logo.v1.h", "picture_2nd_logo_v1"), ("my-ship.h", "my_ship"), ("caf\u00e9.h", "caf__"),
                 ("Logo", "Logo")]
        for file, name in names:
            with self.subTest(file=file), tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "picture.txt"), "wb") as f:
                    f.write(PICTURES["random"])
                subprocess.run(ARGS.command + ["-o", file, "-f", "c", "picture.txt"], cwd=directory, check=True,
                               timeout=120)
                header = read_file(directory, file)
                self.assertEqual(self.compiled([("picture.h", header)], name).hex(), packed(PICTURES["random"]).hex())


class CompiledForAvr(unittest.TestCase):
    """The C array as avr-gcc takes it for an ATmega with every warning an
    error: in program memory where BITMAP2DB_PROGMEM is PROGMEM, else in RAM,
    which the startup code fills from the program's own copy."""

    AVR_FLAGS = ["-mmcu=atmega328p", "-Os"] + C_FLAGS

    def linked(self, sources, options=()):
        """{(section, address): the 160 bytes there} of every array called
        picture in the program linked from sources, {name: text}, each
        beside the header of the random picture."""
        with tempfile.TemporaryDirectory() as directory:
            write_headers(directory, [("picture.h", WRITTEN("random", "c"))])
            for name, source in sources.items():
                with open(os.path.join(directory, name), "w") as f:
                    f.write(source)
            run(["avr-gcc", *self.AVR_FLAGS, *options, "-o", "main.elf", *sources], directory)
            symbols = run(["avr-objdump", "-t", "main.elf"], directory)
            sections = run(["avr-objdump", "-h", "main.elf"], directory)
            found = {}
            for match in re.finditer(r"^([0-9a-f]+) l\s+O (\S+)\s+([0-9a-f]+) picture$", symbols, re.M):
                address, section, size = int(match.group(1), 16), match.group(2), int(match.group(3), 16)
                start = int(re.search(rf"^\s*\d+ {re.escape(section)}\s+[0-9a-f]+\s+([0-9a-f]+)", sections, re.M)
                            .group(1), 16)
                run(["avr-objcopy", "-O", "binary", "-j", section, "main.elf", "section.bin"], directory)
                self.assertEqual(size, 160)
                found[(section, address)] = read_file(directory, "section.bin")[address - start:address - start + size]
            return found

    @staticmethod
    def reading(byte):
        """A program that reads every byte of the array as byte spells the
        one at i, so that none is dropped."""
        return ("volatile unsigned char out;\n"
                "int main(void)\n{\n    unsigned char i;\n    for (i = 0; i < 160; ++i)\n"
                f"        out = {byte};\n    return 0;\n}}\n")

    def assert_arrays(self, found, section, count):
        self.assertEqual([key[0] for key in found], [section] * count)
        for data in found.values():
            self.assertEqual(data.hex(), packed(PICTURES["random"]).hex())

    def test_in_program_memory_where_a_file_asks_for_it(self):
        source = ("#include <avr/pgmspace.h>\n#define BITMAP2DB_PROGMEM PROGMEM\n#include \"picture.h\"\n" +
                  self.reading("pgm_read_byte(&picture[i])"))
        self.assert_arrays(self.linked({"main.c": source}), ".text", 1)

    def test_in_program_memory_by_the_command_line_in_two_files(self):
        main = ('#include <avr/pgmspace.h>\n#include "picture.h"\n#include "picture.h"\n'
                "unsigned char other(unsigned char i);\n" + self.reading("pgm_read_byte(&picture[i]) ^ other(i)"))
        other = ('#include <avr/pgmspace.h>\n#include "picture.h"\nunsigned char other(unsigned char i);\n'
                 "unsigned char other(unsigned char i)\n{\n    return pgm_read_byte(&picture[i]);\n}\n")
        found = self.linked({"main.c": main, "other.c": other}, ["-DBITMAP2DB_PROGMEM=PROGMEM"])
        self.assert_arrays(found, ".text", 2)

    def test_in_ram_unless_asked(self):
        source = '#include "picture.h"\n' + self.reading("picture[i]")
        self.assert_arrays(self.linked({"main.c": source}), ".data", 1)


def pbm_cells(image):
    """The cells of a raw PBM, a row of booleans each, black set."""
    match = re.match(rb"P4\s+(\d+)\s+(\d+)\s", image)
    width, height = int(match.group(1)), int(match.group(2))
    data, across = image[match.end():], (width + 7) // 8
    return [[data[y * across + x // 8] & 128 >> x % 8 != 0 for x in range(width)] for y in range(height)]


class Read(unittest.TestCase):
    """An XBM read by an image tool as the picture it is, cell for cell, at
    every size."""

    def test_every_size_is_the_picture(self):
        command = TOOLS[ARGS.tool][3]
        for size in SIZES:
            with self.subTest(size=size), tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "picture.xbm"), "wb") as f:
                    f.write(WRITTEN(1, "xbm", None, size))
                result = subprocess.run(command, cwd=directory, capture_output=True, timeout=120)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                # As bytes, which a failure shows at once.
                self.assertEqual(laid_out(pbm_cells(result.stdout), "rows").hex(),
                                 laid_out(cells_of(SIZED[size][1], *size), "rows").hex())


def main():
    global ARGS
    def extra(parser):
        parser.add_argument("--tool", choices=TOOLS, required=True)
        parser.add_argument("--db2bitmap", required=True)
    ARGS, _ = arguments(__doc__, extra)
    ARGS.db2bitmap = shlex.split(ARGS.emulator) + [ARGS.db2bitmap]
    package, programs = TOOLS[ARGS.tool][:2]
    skipped = skip_whole_test(*programs, package=package)
    if skipped is not None:
        return skipped
    if ARGS.tool == "avr-gcc":
        return run_suite(CompiledForAvr)
    if ARGS.tool in ("xbmtopbm", "imagemagick"):
        return run_suite(Read)
    return run_suite(Compiled if ARGS.tool in ("gcc", "clang") else Assembled)


if __name__ == "__main__":
    sys.exit(main())
