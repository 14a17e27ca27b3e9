"""db2bitmap as a user meets it: listings drawn back as text that bitmap2db
turns into the same listing, as a PBM that netpbm reads and as an SVG that a
real renderer draws; its errors, exit statuses and options."""

import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from file_systems import fill, read_only_folder, small_file_system
from program import CELLS, ROWS, arguments, example, packed
from suite import require, run_suite

ARGS = None
BYTES = ROWS * CELLS // 8
SVG_NAMESPACE = "{http://www.w3.org/2000/svg}"
USAGE = b"Usage: db2bitmap [-f text|pbm|png|svg] [--size=WxH] [--layout=NAME]"


def run(command, data=b"", arguments=(), stdout=subprocess.PIPE, cwd=None):
    result = subprocess.run(command + list(arguments), input=data, stdout=stdout, stderr=subprocess.PIPE,
                            timeout=60, cwd=cwd)
    # Messages are text for people: CR LF on Windows.
    result.stderr = result.stderr.replace(b"\r\n", b"\n")
    return result


def db2bitmap(data=b"", arguments=(), **options):
    return run(ARGS.command, data, arguments, **options)


def bitmap2db(data):
    result = run(ARGS.bitmap2db, data)
    assert result.returncode == 0, result
    return result.stdout



def bits(data):
    """Each row's cells, 1 for set, from packed bytes."""
    return [[data[row * 5 + column // 8] >> (7 - column % 8) & 1 for column in range(CELLS)] for row in range(ROWS)]


def drawing(data):
    return b"".join(bytes(ord("o") if bit else ord(".") for bit in row) + b"\n" for row in bits(data))


def generated_pictures(count, seed=20261222):
    """Pictures of every density, now and then with ragged lines, CR LF, odd
    bytes for clear cells, or a SUB that ends them early."""
    generator = random.Random(seed)
    clear = b". O0#x*\t\xff\x00"
    yield b"\n".join([b"o" * 40] * 32) + b"\n"
    yield b""
    for _ in range(count - 2):
        density = generator.random()
        rows = []
        for _ in range(ROWS + generator.randrange(3)):
            length = CELLS if generator.random() < 0.8 else generator.randrange(30, 50)
            rows.append(bytes(ord("o") if generator.random() < density else generator.choice(clear)
                              for _ in range(length)))
        picture = (b"\r\n" if generator.random() < 0.3 else b"\n").join(rows) + b"\n"
        if generator.random() < 0.1:
            at = generator.randrange(len(picture))
            picture = picture[:at] + b"\x1a" + picture[at:]
        yield picture


def respelled(listing, directive, spell, separator=b",", comment=b""):
    """The listing's bytes written another way."""
    out = []
    for line in listing.splitlines():
        values = [int(value, 16) for value in re.findall(rb"\$([0-9a-f]+)", line)]
        if values:
            out.append(directive + b" " + separator.join(spell(v) for v in values) + comment)
        else:
            out.append(line)
    return b"\n".join(out) + b"\n"


SPELLINGS = {
    "0x with LF": (b".db", lambda v: b"0x%02x" % v),
    "dc.b, h suffix, comments": (b"  DC.B", lambda v: b"0%Xh" % v, b", ", b" ; a row"),
    ".byte in binary": (b".byte", lambda v: b"%%%s" % format(v, "08b").encode()),
    "labelled defb in decimal": (b"row: defb", lambda v: b"%d" % v, b" , "),
    ".BYT in 0b": (b".BYT", lambda v: b"0b" + format(v, "b").encode()),
}


def portable_map(path):
    """The header and the pixels of a plain PBM (P1) or PPM (P3) file."""
    with open(path, "rb") as f:
        fields = re.sub(rb"#[^\n]*", b"", f.read()).split()
    kind, width, height = fields[0], int(fields[1]), int(fields[2])
    if kind == b"P1":
        values = [int(bit) for bit in b"".join(fields[3:]).decode()]
        return kind, width, height, [values[row * width:(row + 1) * width] for row in range(height)]
    values = [int(value) for value in fields[4:]]
    pixels = [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]
    return kind, width, height, [pixels[row * width:(row + 1) * width] for row in range(height)]


class Drawing(unittest.TestCase):
    def assert_drawn(self, result):
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return result.stdout

    def test_round_trip_over_generated_pictures(self):
        for number, picture in enumerate(generated_pictures(ARGS.pictures)):
            with self.subTest(picture=number):
                listing = bitmap2db(picture)
                text = self.assert_drawn(db2bitmap(listing))
                self.assertEqual(text, drawing(packed(picture)))
                self.assertEqual(bitmap2db(text), listing)

    def test_each_spelling_gives_the_same_drawing_in_each_format(self):
        listing = example("glyphs.inc")
        for format in ("text", "pbm", "png", "svg"):
            expected = self.assert_drawn(db2bitmap(listing, ["-f", format]))
            for name, spelling in SPELLINGS.items():
                with self.subTest(format=format, spelling=name):
                    other = respelled(listing, *spelling)
                    self.assertNotEqual(other, listing)
                    self.assertEqual(self.assert_drawn(db2bitmap(other, ["-f", format])), expected)

    def test_a_listing_in_a_file_is_read_in_binary_up_to_the_first_sub(self):
        listing = example("smiley.inc")
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "logo.inc"), "wb") as f:
                f.write(listing + b"\x1a\r\nnot a listing\r\n")
            text = self.assert_drawn(db2bitmap(arguments=["logo.inc"], cwd=directory))
        self.assertEqual(text, example("smiley.txt"))

    def test_pbm_read_back_by_netpbm(self):
        for name in ("smiley.inc", "checkerboard.inc", "glyphs.inc"):
            with self.subTest(example=name):
                listing = example(name)
                image = self.assert_drawn(db2bitmap(listing, ["--format=pbm"]))
                self.assertEqual(image[:9], b"P4\n40 32\n")
                self.assertEqual(image[9:], bytes(int(value, 16) for value in re.findall(rb"\$([0-9a-f]+)", listing)))
                require(self, "pnmtoplainpnm", package="netpbm")
                with tempfile.TemporaryDirectory() as directory:
                    path = os.path.join(directory, "plain.pbm")
                    with open(path, "wb") as plain:
                        subprocess.run(["pnmtoplainpnm"], input=image, stdout=plain, check=True, timeout=60)
                    kind, width, height, rows = portable_map(path)
                self.assertEqual((kind, width, height), (b"P1", 40, 32))
                picture = example(name.replace(".inc", ".txt")).split(b"\n")
                self.assertEqual(rows, [[1 if cell == ord("o") else 0 for cell in line] for line in picture[:ROWS]])

    def rendered(self, svg, zoom):
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "picture.svg")
            with open(source, "wb") as f:
                f.write(svg)
            png = subprocess.run(["rsvg-convert", "--zoom", str(zoom), source], capture_output=True, check=True,
                                 timeout=60).stdout
            path = os.path.join(directory, "plain.ppm")
            with open(path, "wb") as plain:
                decoded = subprocess.run(["pngtopnm"], input=png, capture_output=True, check=True, timeout=60)
                subprocess.run(["pnmtoplainpnm"], input=decoded.stdout, stdout=plain, check=True, timeout=60)
            return portable_map(path)

    def test_svg_is_an_svg_document_that_a_renderer_draws_crisp(self):
        for name in ("smiley.inc", "checkerboard.inc", "glyphs.inc"):
            listing = example(name)
            svg = self.assert_drawn(db2bitmap(listing, ["-f", "svg"]))
            root = ElementTree.fromstring(svg)
            with self.subTest(example=name, what="document"):
                self.assertEqual(root.tag, SVG_NAMESPACE + "svg")
                self.assertEqual(root.get("version"), "1.1")
                self.assertEqual(root.get("viewBox"), "0 0 40 32")
                width, height = float(root.get("width")), float(root.get("height"))
                self.assertGreaterEqual(width, 400)
                self.assertEqual(width * 32, height * 40)
            expected = bits(packed(example(name.replace(".inc", ".txt"))))
            require(self, "rsvg-convert", "pngtopnm", "pnmtoplainpnm", package="librsvg2-bin netpbm")
            # The default size, and one at which cells do not fall on whole
            # pixels, where only crisp edges keep grey out.
            for zoom in (1, 1.37):
                with self.subTest(example=name, zoom=zoom):
                    kind, width, height, pixels = self.rendered(svg, zoom)
                    self.assertEqual(width, round(400 * zoom))
                    self.assertLess(abs(height - 320 * zoom), 1)
                    cell = width / 40
                    for row in range(ROWS):
                        for column in range(CELLS):
                            centre = pixels[int((row + 0.5) * cell)][int((column + 0.5) * cell)]
                            wanted = (0, 0, 0) if expected[row][column] else (255, 255, 255)
                            self.assertEqual(centre, wanted, f"cell {column},{row}")
                    self.assertEqual({pixel for line in pixels for pixel in line}, {(0, 0, 0), (255, 255, 255)})


BAD_LISTINGS = [
    # (what, listing, line, reason)
    ("an instruction", b"\r\n.db $1,$2,$3,$4,$5\r\n  ld a,1\r\n", 3, '"ld" is not a byte directive'),
    ("a value above 255", b".db 1,2\n.db 1,256\n", 2, 'value "256" is above 255'),
    ("a malformed value", b"; logo\n.db $1,$fg\n", 2, 'malformed value "$fg"'),
    ("a trailing comma", b".db 1,2,\n", 1, "no value after ','"),
    ("too few bytes", b".db 1\n" * 159, 159, "only 159 of 160 bytes"),
    ("too many bytes", b".db 1\n" * 161, 161, "more than 160 bytes"),
    ("empty input", b"", 1, "only 0 of 160 bytes"),
    ("a picture", (b"." * 40 + b"\n") * 32, 1, "a picture, not a listing: bitmap2db turns a picture into a listing"),
    ("a title of a picture's width", b"* title screen logo drawn for the demo 2\n.db 1,256\n", 2,
     'value "256" is above 255'),
]


def rows_in(data, directive, spell, newline=b"\n"):
    return b"".join(directive + b" " + b",".join(spell(v) for v in data[at:at + 5]) + newline
                    for at in range(0, BYTES, 5))


def c_array(name, data):
    return (b"const unsigned char " + name + b"[160] = {\n" +
            b"".join(b"    " + b", ".join(b"0x%02x" % v for v in data[at:at + 5]) + b",\n"
                     for at in range(0, BYTES, 5)) + b"};\n")


# Each format bitmap2db-check writes, as each family's assemblers take it:
# (the data lines of bytes, the label line that --label puts first).
FORMATS = {
    "db": (lambda data: b"\r\n" + rows_in(data, b".db", lambda v: b"$%02x" % v, b"\r\n"), lambda n: n + b":\r\n"),
    "byte": (lambda data: rows_in(data, b"\t.byte", lambda v: b"$%02x" % v), lambda n: n + b":\n"),
    "byte, a label without a colon": (lambda data: rows_in(data, b"\t.byte", lambda v: b"$%02x" % v),
                                      lambda n: n + b"\n"),
    "acme": (lambda data: rows_in(data, b"\t!byte", lambda v: b"$%02x" % v), lambda n: n + b"\n"),
    "gas": (lambda data: rows_in(data, b"\t.byte", lambda v: b"0x%02x" % v), lambda n: n + b":\n"),
    "z80": (lambda data: rows_in(data, b"\tdb", lambda v: b"0x%02x" % v), lambda n: n + b":\n"),
    "z80 in column 1": (lambda data: rows_in(data, b"db", lambda v: b"0x%02x" % v), lambda n: n + b"\n"),
    "c": (lambda data: c_array(b"picture", data), None),
}


def written_in(format, data, label=None):
    """The bytes in the format; with a label, after another picture's."""
    lines, label_line = FORMATS[format]
    other = bytes(reversed(data)) if data != bytes(reversed(data)) else bytes(v ^ 0xff for v in data)
    if label is None:
        return lines(data)
    if label_line is None:
        return c_array(b"other", other) + c_array(label, data)
    return label_line(b"other") + lines(other) + label_line(label) + lines(data)


def test_pictures():
    generator = random.Random(20261225)
    return {"random": bytes(generator.randrange(256) for _ in range(BYTES)), "all set": b"\xff" * BYTES,
            "all clear": bytes(BYTES), "checkerboard": b"".join((b"\xaa" if row % 2 == 0 else b"\x55") * 5
                                                                for row in range(ROWS))}


class Formats(unittest.TestCase):
    """Every format bitmap2db-check writes, and raw bytes with -b, drawn as
    bitmap2db's own listing of the same bytes is."""

    def assert_drawn(self, result, expected):
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, expected)

    def test_each_format_alone_and_by_its_label_after_another_picture(self):
        for name, data in test_pictures().items():
            expected = db2bitmap(bitmap2db(drawing(data))).stdout
            self.assertEqual(expected, drawing(data))
            for format in FORMATS:
                with self.subTest(format=format, picture=name):
                    self.assert_drawn(db2bitmap(written_in(format, data)), expected)
                    source = written_in(format, data, b"logo")
                    self.assert_drawn(db2bitmap(source, ["--label=logo"]), expected)
                    result = db2bitmap(source)
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                    self.assertRegex(result.stderr.decode(), r"^db2bitmap: <stdin>:\d+: more than 160 bytes\n$")

    def test_a_faulty_one_of_each_format_says_its_line(self):
        data = test_pictures()["random"]
        for format in FORMATS:
            with self.subTest(format=format), tempfile.TemporaryDirectory() as directory:
                lines = written_in(format, data).split(b"\n")
                # The fourth line holds bytes in every format.
                lines[3] = re.sub(rb"(\$|0x)[0-9a-f]{2}", lambda m: m.group(1) + b"1g", lines[3], count=1)
                with open(os.path.join(directory, "logo"), "wb") as f:
                    f.write(b"\n".join(lines))
                result = db2bitmap(arguments=["logo"], cwd=directory)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertRegex(result.stderr.decode(), r'^db2bitmap: logo:4: malformed value "(\$|0x)1g"\n$')

    def test_binary_bytes_any_of_them(self):
        # CR, LF and SUB among them, which a text listing drops or ends at.
        data = bytes(range(256))[:BYTES - 3] + b"\r\n\x1a"
        expected = drawing(data)
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "logo.bin"), "wb") as f:
                f.write(data)
            for arguments in (["-b"], ["--binary"], ["-b", "-"], ["-b", "logo.bin"], ["logo.bin", "--binary"]):
                with self.subTest(arguments=arguments):
                    self.assert_drawn(db2bitmap(data, arguments, cwd=directory), expected)
            self.assert_drawn(db2bitmap(arguments=["-b", "-f", "pbm", "logo.bin"], cwd=directory),
                              b"P4\n40 32\n" + data)

    def test_binary_bytes_of_another_number_are_refused(self):
        data = test_pictures()["random"]
        for what, wrong in (("none", b""), ("one short", data[:-1]), ("one more", data + b"\n"),
                            ("a listing", bitmap2db(drawing(data))), ("a megabyte", data * 6554)):
            for input in ("stdin", "file"):
                with self.subTest(what, input=input), tempfile.TemporaryDirectory() as directory:
                    with open(os.path.join(directory, "logo.bin"), "wb") as f:
                        f.write(wrong)
                    name = "<stdin>" if input == "stdin" else "logo.bin"
                    path = os.path.join(directory, "out.txt")
                    with open(path, "wb") as f:
                        f.write(OLD)
                    result = db2bitmap(wrong if input == "stdin" else b"",
                                       ["-b", "-o", "out.txt"] + ([] if input == "stdin" else ["logo.bin"]),
                                       cwd=directory)
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                    self.assertEqual(result.stderr.decode(), f"db2bitmap: {name}: {len(wrong)} bytes, not 160\n")
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), OLD)


    def test_raw_bytes_without_binary_are_told_to_be_so(self):
        # Each with a control character among its bytes, which no listing's
        # text holds: a blank row's NULs, or any other.
        sprite = bytes(10) + bytes([0x18, 0x3c, 0x7e, 0xff]) * 37 + bytes(2)
        for what, data in (("random", test_pictures()["random"]), ("all clear", test_pictures()["all clear"]),
                            ("a sprite", sprite), ("a line feed first", b"\n" + sprite[1:])):
            for arguments in ([], ["--label=logo"]):
                with self.subTest(what, arguments=arguments), tempfile.TemporaryDirectory() as directory:
                    with open(os.path.join(directory, "ship.bin"), "wb") as f:
                        f.write(data)
                    result = db2bitmap(arguments=arguments + ["ship.bin"], cwd=directory)
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                    self.assertEqual(result.stderr.decode(),
                                     "db2bitmap: ship.bin:1: binary data, not a listing: -b reads raw bytes\n")
                    self.assert_drawn(db2bitmap(arguments=["-b", "ship.bin"], cwd=directory), drawing(data))

    def test_a_c_array_s_size_as_gcc_reads_it(self):
        """Drawn exactly when gcc, in C23, makes the array 160 bytes."""
        require(self, "gcc", package="gcc")
        data = test_pictures()["random"]
        sizes = ("160", "0240", "0xa0", "0XA0", "0b10100000", "160u", "160LL", "0xa0lu", "1'6'0", "0'240",
                 "0x" + "0" * 40 + "a0", "LOGO_SIZE", "", "0160", "0x10", "161", "0x00a1", "08", "0x", "160lL",
                 "160uu", "1''60", "0x'a0", "9" * 30)
        with tempfile.TemporaryDirectory() as directory:
            for size in sizes:
                with self.subTest(size=size):
                    source = c_array(b"logo", data).replace(b"[160]", b"[" + size.encode() + b"]")
                    with open(os.path.join(directory, "logo.c"), "wb") as f:
                        f.write(b"#define LOGO_SIZE 160\n" + source + b"_Static_assert(sizeof logo == 160, \"\");\n")
                    compiled = subprocess.run(["gcc", "-std=c2x", "-c", "-o", "logo.o", "logo.c"], cwd=directory,
                                              capture_output=True, timeout=60)
                    result = db2bitmap(source)
                    self.assertEqual(result.returncode == 0, compiled.returncode == 0,
                                     (compiled.stderr, result.stderr))
                    if result.returncode == 0:
                        self.assert_drawn(result, drawing(data))
                    else:
                        self.assertRegex(result.stderr.decode(), r'^db2bitmap: <stdin>:1: (an array of [^"]*( \("'
                                         + re.escape(size) + r'"\))?, not 160|malformed array size "'
                                         + re.escape(size) + '")\n$')


SIZES = [(1, 1), (7, 9), (8, 8), (40, 32), (84, 48), (128, 64), (4096, 8), (8, 4096)]
LAYOUTS = ("rows", "rows-lsb", "pages", "tiles")


def layout_bytes(width, height, layout):
    """How many bytes a picture of that size takes in the layout: a row's
    bytes pad its width to whole bytes, a page is 8 rows, a tile 8 x 8."""
    row, bands = (width + 7) // 8, (height + 7) // 8
    return {"rows": row * height, "rows-lsb": row * height, "pages": width * bands, "tiles": row * bands * 8}[layout]


def unit_bytes(width, height, layout):
    return {"rows": (width + 7) // 8, "rows-lsb": (width + 7) // 8, "pages": width, "tiles": 8}[layout]


def unpacked(data, width, height, layout):
    """The cells that bytes hold, a row of 0 and 1 each, as the README tells
    each layout: rows with the leftmost cell in the top bit, or in bit 0;
    pages of 8 rows, a byte a column, the top cell in bit 0; tiles of 8 x 8,
    left to right then down, a byte a row of each, the leftmost in the top
    bit."""
    row = (width + 7) // 8

    def cell(x, y):
        if layout == "rows":
            return data[y * row + x // 8] >> (7 - x % 8) & 1
        if layout == "rows-lsb":
            return data[y * row + x // 8] >> (x % 8) & 1
        if layout == "pages":
            return data[y // 8 * width + x] >> (y % 8) & 1
        return data[(y // 8 * row + x // 8) * 8 + y % 8] >> (7 - x % 8) & 1

    return [[cell(x, y) for x in range(width)] for y in range(height)]


def drawn(cells):
    return b"".join(bytes(ord("o") if bit else ord(".") for bit in row) + b"\n" for row in cells)


def varied(count, seed):
    generator = random.Random(seed)
    return bytes(generator.randrange(256) for _ in range(count))


# How each format of bitmap2db-check spells a picture's bytes at any size:
# its label line ({0} the label), what starts the bytes ({0} the label,
# {1} and {2} the width and height, {3} the count), what starts a line, a
# byte, what stands between two and ends a line, and what ends the bytes.
# A unit of the layout starts a line, as do every 16 bytes of it.
SIZED_FORMATS = {
    "db": ("{0}:\r\n", "\r\n", ".db ", "${:x}", ",", "\r\n", ""),
    "byte": ("{0}:\n", "", "\t.byte ", "${:02x}", ",", "\n", ""),
    "acme": ("{0}\n", "", "\t!byte ", "${:02x}", ",", "\n", ""),
    "gas": ("{0}:\n", "", "\t.byte ", "0x{:02x}", ",", "\n", ""),
    "z80": ("{0}:\n", "", "\tdb ", "0x{:02x}", ",", "\n", ""),
    "c": ("", "#ifndef LOGO_H\n#define LOGO_H\n#define {0}_width {1}\n#define {0}_height {2}\n"
              "static const unsigned char {0}[{3}] = {{\n", "    ", "0x{:02x}", ", ", ",\n", "};\n#endif\n"),
    "xbm": ("", "#define {0}_width {1}\n#define {0}_height {2}\nstatic unsigned char {0}_bits[] = {{\n", "   ",
            "0x{:02x}", ", ", ",\n", "};\n"),
}


def written_sized(format, data, width, height, layout, label=None):
    label_line, start, line, byte, separator, line_end, end = SIZED_FORMATS[format]
    name = label or "picture"
    text = (label_line.format(name) if label else "") + start.format(name, width, height, len(data))
    unit = unit_bytes(width, height, layout)
    for unit_start in range(0, len(data), unit):
        for at in range(unit_start, unit_start + unit, 16):
            text += line + separator.join(byte.format(v) for v in data[at:min(at + 16, unit_start + unit)]) + line_end
    return (text + end).encode()


def plain_pbm(image):
    """The width, height and rows of 0 and 1 of an image that netpbm reads."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "plain.pbm")
        with open(path, "wb") as plain:
            decoded = subprocess.run(["anytopnm"], input=image, capture_output=True, check=True, timeout=60).stdout
            subprocess.run(["pnmtoplainpnm"], input=decoded, stdout=plain, check=True, timeout=60)
        kind, width, height, rows = portable_map(path)
    # A renderer's black and white as PBM's 1 and 0; any grey stays as it is.
    colours = {(0, 0, 0): 1, (255, 255, 255): 0}
    return width, height, [[colours.get(pixel, pixel) if kind == b"P3" else pixel for pixel in row] for row in rows]


class Sizes(unittest.TestCase):
    """Pictures of any size in every layout, from every format and from -b,
    drawn at their size in every output."""

    def assert_drawn(self, result, expected):
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, expected)

    def test_every_format_and_layout_at_every_size(self):
        for width, height in SIZES:
            for layout in LAYOUTS:
                data = varied(layout_bytes(width, height, layout), width * 31 + height)
                expected = drawn(unpacked(data, width, height, layout))
                shape = [f"--size={width}x{height}", f"--layout={layout}"]
                with self.subTest(size=(width, height), layout=layout, format="-b"):
                    self.assert_drawn(db2bitmap(data, shape + ["-b"]), expected)
                for format in SIZED_FORMATS:
                    if format == "xbm" and layout != "rows-lsb":
                        continue
                    with self.subTest(size=(width, height), layout=layout, format=format):
                        listing = written_sized(format, data, width, height, layout)
                        self.assert_drawn(db2bitmap(listing, shape), expected)
                        other = varied(len(data), 1)
                        source = (written_sized(format, other, width, height, layout, "other") +
                                  written_sized(format, data, width, height, layout, "logo"))
                        self.assert_drawn(db2bitmap(source, shape + ["--label=logo"]), expected)
                        if format == "xbm":
                            self.assert_drawn(db2bitmap(listing), expected)

    def assert_image(self, image, width, height, cells):
        """The image is the picture, or its first row that is not is told:
        a diff of rows of thousands of pixels takes minutes."""
        self.assertEqual(image[:2], (width, height))
        wrong = next((y for y, (row, wanted) in enumerate(zip(image[2], cells)) if row != wanted), None)
        self.assertIsNone(wrong, "the first row of another picture's")

    def test_every_image_at_the_picture_s_size(self):
        require(self, "anytopnm", "pnmtoplainpnm", "rsvg-convert", package="netpbm librsvg2-bin")
        for width, height in SIZES + [(4096, 256)]:
            data = varied(layout_bytes(width, height, "tiles"), width + height)
            cells = unpacked(data, width, height, "tiles")
            shape = [f"--size={width}x{height}", "--layout=tiles", "-b"]
            for format in ("pbm", "png"):
                with self.subTest(size=(width, height), format=format):
                    result = db2bitmap(data, shape + ["-f", format])
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assert_image(plain_pbm(result.stdout), width, height, cells)
            with self.subTest(size=(width, height), format="svg"):
                svg = db2bitmap(data, shape + ["-f", "svg"]).stdout
                root = ElementTree.fromstring(svg)
                self.assertEqual(root.get("viewBox"), f"0 0 {width} {height}")
                self.assertEqual((root.get("width"), root.get("height")), (str(width * 10), str(height * 10)))
                if width * height <= 84 * 48:
                    png = subprocess.run(["rsvg-convert", "--zoom", "0.1"], input=svg, capture_output=True,
                                         check=True, timeout=60).stdout
                    self.assert_image(plain_pbm(png), width, height, cells)

    def test_a_png_whose_rows_fill_whole_stored_blocks(self):
        # A row of 2048 cells is 257 bytes with its filter byte, and 255
        # rows of it are 65535, what a stored block holds: one block, then
        # two.
        require(self, "anytopnm", "pnmtoplainpnm", package="netpbm")
        for height in (255, 510):
            data = varied(layout_bytes(2048, height, "rows"), height)
            with self.subTest(height=height):
                result = db2bitmap(data, [f"--size=2048x{height}", "-b", "-f", "png"])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assert_image(plain_pbm(result.stdout), 2048, height, unpacked(data, 2048, height, "rows"))

    def test_a_count_of_bytes_not_the_picture_s_names_both(self):
        data = varied(1024, 5)
        listing = written_sized("byte", data, 128, 64, "pages")
        shape = ["--size=128x64", "--layout=pages"]
        for what, input, arguments, message in (
                ("raw bytes, short", data[:1000], ["-b"],
                 "<stdin>: 1000 bytes, not the 1024 of a 128 x 64 picture in pages"),
                ("raw bytes, long", data + b"\n", ["-b"], "<stdin>: 1025 bytes, not the 1024 of a 128 x 64 picture in pages"),
                ("a listing, short", listing[:listing.rindex(b"\t.byte")], [],
                 "<stdin>:63: only 1008 of the 1024 bytes of a 128 x 64 picture in pages"),
                ("a listing, long", listing + b"\t.byte 0\n", [],
                 "<stdin>:65: more than the 1024 bytes of a 128 x 64 picture in pages"),
                ("the same listing at the default size", listing, ["--size=40x32", "--layout=rows"],
                 "<stdin>:11: more than 160 bytes"),
                ("a C array of another size", written_sized("c", data[:1000], 128, 64, "pages"), [],
                 "<stdin>:5: an array of 1000 bytes, not the 1024 of a 128 x 64 picture in pages")):
            with self.subTest(what):
                result = db2bitmap(input, shape + arguments)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(), f"db2bitmap: {message}\n")

    def xbms(self, directory, width, height):
        """A random picture of that size as a PBM, and the XBM files that
        netpbm's pbmtoxbm and ImageMagick make of it, each named ship."""
        generator = random.Random(width * height)
        cells = [[generator.randrange(2) for _ in range(width)] for _ in range(height)]
        pbm = b"P1\n%d %d\n" % (width, height) + b"".join(b"".join(b"%d" % bit for bit in row) + b"\n"
                                                           for row in cells)
        with open(os.path.join(directory, "ship.pbm"), "wb") as f:
            f.write(pbm)
        made = {"pbmtoxbm": subprocess.run(["pbmtoxbm", "ship.pbm"], cwd=directory, capture_output=True, check=True,
                                           timeout=60).stdout}
        subprocess.run(["convert-im6.q16", "ship.pbm", "ship.xbm"], cwd=directory, check=True, timeout=60)
        with open(os.path.join(directory, "ship.xbm"), "rb") as f:
            made["ImageMagick"] = f.read()
        return cells, made

    def test_xbm_files_that_netpbm_and_imagemagick_write(self):
        require(self, "pbmtoxbm", package="netpbm")
        require(self, "convert-im6.q16", package="imagemagick")
        for width, height in ((1, 1), (7, 9), (16, 16), (84, 48), (4096, 8)):
            with tempfile.TemporaryDirectory() as directory:
                cells, made = self.xbms(directory, width, height)
                for tool, xbm in made.items():
                    self.assertIn(b"#define ship_width %d\n" % width, xbm)
                    for arguments in ([], ["--label=ship"], ["--label=ship_bits"], [f"--size={width}x{height}"],
                                      ["--layout=rows-lsb"]):
                        with self.subTest(size=(width, height), tool=tool, arguments=arguments):
                            self.assert_drawn(db2bitmap(xbm, arguments), drawn(cells))
                    with self.subTest(size=(width, height), tool=tool, what="read after another"):
                        other = written_sized("xbm", bytes(3), 24, 1, "rows-lsb", "other")
                        self.assert_drawn(db2bitmap(other + xbm, ["--label=ship"]), drawn(cells))
                    with self.subTest(size=(width, height), tool=tool, what="--size"):
                        result = db2bitmap(xbm, [f"--size={width}x{height + 1}"])
                        self.assertEqual((result.returncode, result.stdout), (1, b""))
                        self.assertEqual(result.stderr.decode(),
                                         f'db2bitmap: <stdin>:3: the XBM "ship_bits" is {width} x {height}, '
                                         f"not {width} x {height + 1} as --size says\n")
                    with self.subTest(size=(width, height), tool=tool, what="--layout"):
                        result = db2bitmap(xbm, ["--layout=pages"])
                        self.assertEqual((result.returncode, result.stdout), (1, b""))
                        self.assertEqual(result.stderr.decode(), 'db2bitmap: <stdin>:3: the XBM "ship_bits" is in '
                                                                 "rows-lsb, not pages as --layout says\n")

    def test_what_bitmap2db_check_writes_reads_back(self):
        """Once the checker writes any size and layout: every format, from
        the checker's own listing of a picture of that size."""
        if ARGS.checker is None or db2bitmap_check(b"o\n", ["--size=1x1"]).returncode != 0:
            self.skipTest("the checker takes no --size")
        for width, height in SIZES:
            picture = drawn(unpacked(varied(layout_bytes(width, height, "rows"), width), width, height, "rows"))
            for layout in LAYOUTS:
                for format in list(SIZED_FORMATS) + ["bin"]:
                    if format == "xbm" and layout != "rows-lsb":
                        continue
                    with self.subTest(size=(width, height), layout=layout, format=format):
                        shape = [f"--size={width}x{height}", f"--layout={layout}"]
                        label = [] if format == "bin" else ["--label=logo"]
                        written = db2bitmap_check(picture, shape + ["-o", "-", "-f", format] + label)
                        self.assertEqual(written.returncode, 0, written.stderr)
                        self.assert_drawn(db2bitmap(written.stdout, shape + (label or ["-b"])), picture)
                        if label:
                            self.assert_drawn(db2bitmap(written.stdout, shape), picture)


def db2bitmap_check(data, arguments):
    return run(ARGS.checker, data, arguments)


class Errors(unittest.TestCase):
    def assert_error(self, result, status, message):
        self.assertEqual(result.returncode, status)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(), message)

    def test_bad_listings_on_standard_input_and_in_a_file(self):
        for what, listing, line, reason in BAD_LISTINGS:
            with self.subTest(what, input="stdin"):
                self.assert_error(db2bitmap(listing), 1, f"db2bitmap: <stdin>:{line}: {reason}\n")
            with self.subTest(what, input="file"), tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "bad.inc"), "wb") as f:
                    f.write(listing)
                self.assert_error(db2bitmap(arguments=["bad.inc"], cwd=directory), 1,
                                  f"db2bitmap: bad.inc:{line}: {reason}\n")

    def test_an_image_given_for_a_listing_is_told_so(self):
        """An image that img2bitmap reads is said to be one, from a file or on
        standard input, with or without --label; a listing that starts as an
        image's header would keep its own fault."""
        require(self, "pnmtoplainpnm", "ppmtobmp", "pnmtopng", package="netpbm")
        pbm = db2bitmap(example("smiley.inc"), ["--format=pbm"]).stdout
        tool = lambda *command: subprocess.run(command, input=pbm, capture_output=True, check=True, timeout=60).stdout
        # A BMP whose size, its first field, holds a space and a line feed,
        # where a listing's first word would end.
        header = b"BM" + struct.pack("<IHHI", 0x0A20, 0, 0, 54)
        images = [("a PNG image", tool("pnmtopng")), ("a PNG image", db2bitmap(example("smiley.inc"), ["-f", "png"]).stdout),
                  ("a BMP image", tool("ppmtobmp")), ("a BMP image", header + bytes(40)),
                  ("a PBM image", pbm), ("a PBM image", tool("pnmtoplainpnm")),
                  ("a PBM image", b"P1\n# drawn by hand\n40 32\n")]
        for kind, image in images:
            for label in ([], ["--label=logo"]):
                with self.subTest(kind, header=image[:3], label=label):
                    self.assert_error(db2bitmap(image, label), 1,
                                      f"db2bitmap: <stdin>:1: {kind}, not a listing: img2bitmap turns an image into a "
                                      "picture\n")
        for listing, fault in ((b"P1\n.db $ff\n", "2: only 1 of 160 bytes"),
                               (b"P1 .db 1,2\n", "1: only 2 of 160 bytes"),
                               (b"BM .db 0,0,0,0\n.db 1,256\n", '2: value "256" is above 255')):
            with self.subTest(listing=listing):
                self.assert_error(db2bitmap(listing), 1, f"db2bitmap: <stdin>:{fault}\n")

    def test_a_file_that_cannot_be_opened(self):
        with tempfile.TemporaryDirectory() as directory:
            self.assert_error(db2bitmap(arguments=["-f", "svg", "missing.inc"], cwd=directory), 2,
                              "db2bitmap: missing.inc: No such file or directory\n")


class Options(unittest.TestCase):
    def test_every_way_to_name_the_format_and_the_input(self):
        listing = example("checkerboard.inc")
        expected = db2bitmap(listing, ["-f", "svg"]).stdout
        self.assertTrue(expected.startswith(b"<?xml"))
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "logo.inc"), "wb") as f:
                f.write(listing)
            for arguments in (["--format=svg"], ["--format", "svg"], ["-fsvg"], ["-f", "svg", "-"],
                              ["-f", "svg", "logo.inc"], ["logo.inc", "-f", "svg"], ["-f", "text", "-f", "svg"],
                              ["-f", "svg", "--", "logo.inc"]):
                with self.subTest(arguments=arguments):
                    result = db2bitmap(listing, arguments, cwd=directory)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(result.stdout, expected)
        self.assertEqual(db2bitmap(listing).stdout, example("checkerboard.txt"))

    def test_usage_errors(self):
        # The options every companion has, and those misused, are tested
        # with the other companions'.
        usage = db2bitmap(arguments=["--help"]).stdout.replace(b"\r\n", b"\n")
        self.assertTrue(usage.startswith(USAGE), usage)
        hint = b"Try 'db2bitmap --help' for more information.\n"
        for arguments, message in ((["-f", "gif"], "db2bitmap: unknown format 'gif'\n"),
                                   (["--format=SVG"], "db2bitmap: unknown format 'SVG'\n"),
                                   (["a.inc", "b.inc"], "db2bitmap: extra operand 'b.inc'\n"),
                                   (["-b", "-l", "logo"],
                                    "db2bitmap: --label finds a picture in a listing, not in --binary bytes\n"),
                                   (["--label=logo", "--binary"],
                                    "db2bitmap: --label finds a picture in a listing, not in --binary bytes\n"),
                                   (["--size=0x8"], "db2bitmap: --size takes WxH, each side a number of cells from 1 "
                                                    "to 4096, not '0x8'\n"),
                                   (["--size=4097x1"], "db2bitmap: --size takes WxH, each side a number of cells "
                                                       "from 1 to 4096, not '4097x1'\n"),
                                   (["--size", "8X8"], "db2bitmap: --size takes WxH, each side a number of cells from "
                                                       "1 to 4096, not '8X8'\n"),
                                   (["--layout=columns"], "db2bitmap: unknown layout 'columns': the layouts are rows, "
                                                          "rows-lsb, pages and tiles\n")):
            with self.subTest(arguments=arguments):
                result = db2bitmap(example("smiley.inc"), arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr.replace(b"\r\n", b"\n"), message.encode() + hint)


def listed_bytes(listing):
    return bytes(int(value, 16) for value in re.findall(rb"\$([0-9a-f]+)", listing))


def hex_suffixed(value):
    """0FCh, 30h: a leading 0 only where a letter would start the number."""
    digits = b"%X" % value
    return (b"0" if digits[:1].isalpha() else b"") + digits + b"h"


def data_lines(data, directive, spell, per_line, comment=b""):
    return b"".join(directive + b" " + b",".join(spell(v) for v in data[at:at + per_line]) + comment + b"\n"
                    for at in range(0, len(data), per_line))


def ca65_source(data):
    return (b"; The title screen's logo, for ca65.\n"
            b"        .setcpu \"6502\"\n"
            b"        .export show, logo\n\n"
            b"        .segment \"CODE\"\n"
            b"show:   ldx #0\n"
            b"@loop:  lda logo,x\n"
            b"        sta $0400,x\n"
            b"        inx\n"
            b"        cpx #logo_size\n"
            b"        bne @loop\n"
            b"        rts\n\n"
            b"        .segment \"RODATA\"\n"
            b"logo:\n" + data_lines(data, b"        .byte", lambda v: b"$%02x" % v, 8) +
            b"logo_size = * - logo\n")


def z80_source(data):
    return (b"; LOGO.ASM - the title screen's logo\n"
            b"        ORG 8000h\n"
            b"SHOW    LD HL,LOGO\n"
            b"        LD DE,4000h\n"
            b"        LD BC,160\n"
            b"        LDIR\n"
            b"        RET\n\n"
            b"LOGO    DEFB " + b",".join(hex_suffixed(v) for v in data[:5]) + b"\n" +
            data_lines(data[5:], b"        DEFB", hex_suffixed, 5) +
            b"        END\n")


def acme_source(data):
    return (b"; logo.a - for ACME\n"
            b"        !cpu 6502\n"
            b"        *=$c000\n"
            b"        jsr show\n"
            b"        rts\n"
            b"show    ldx #0\n"
            b"-       lda logo,x\n"
            b"        sta $0400,x\n"
            b"        inx\n"
            b"        cpx #160\n"
            b"        bne -\n"
            b"        rts\n\n"
            b"logo\n" + data_lines(data, b"        !byte", lambda v: b"%%%s" % format(v, "08b").encode(), 5) +
            b"        !by 0, 0   // padding\n")


def m68k_source(data):
    return (b"* logo.s - the title screen's logo\n"
            b"*\n"
            b"        section code\n"
            b"show    lea     logo(pc),a0\n"
            b"        move.w  #159,d0\n"
            b".loop   move.b  (a0)+,(a1)+\n"
            b"        dbra    d0,.loop\n"
            b"        rts\n\n"
            b"        section data\n"
            b"* 32 rows of 40 pixels, five bytes a row\n"
            b"logo    dc.b    " + b",".join(b"$%02X" % v for v in data[:5]) + b"\n" +
            data_lines(data[5:], b"        dc.b   ", lambda v: b"$%02X" % v, 5) +
            b"        even\n")


SOURCES = {"ca65": (ca65_source, "logo"), "Z80": (z80_source, "LOGO"), "ACME": (acme_source, "logo"),
           "68000": (m68k_source, "logo")}


class Sources(unittest.TestCase):
    """Sources as their assemblers' users write them, the picture among
    other lines, drawn by its label."""

    def test_each_assembler_s_source(self):
        for example_name in ("glyphs", "smiley"):
            data = listed_bytes(example(example_name + ".inc"))
            picture = example(example_name + ".txt")
            for assembler, (source_of, label) in SOURCES.items():
                source = source_of(data)
                for arguments in (["-l", label], [f"--label={label}"]):
                    with self.subTest(assembler=assembler, example=example_name, arguments=arguments):
                        result = db2bitmap(source, arguments)
                        self.assertEqual((result.returncode, result.stderr), (0, b""))
                        self.assertEqual(result.stdout, picture)
                with self.subTest(assembler=assembler, example=example_name, label="missing"):
                    result = db2bitmap(source, ["-l", "LoGo"])
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                    self.assertRegex(result.stderr.decode(), r'^db2bitmap: <stdin>:\d+: no label "LoGo"\n$')

    def test_two_labelled_pictures_each_by_its_label(self):
        smiley, checkerboard = example("smiley.inc"), example("checkerboard.inc")
        source = (b"; two pictures\n" + b"title:" + smiley + b"\n; the second\ngame_over" +
                  checkerboard.replace(b".db", b"  .db") + b"        .db $ff ; the end\n")
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "pictures.s"), "wb") as f:
                f.write(source)
            for label, picture in (("title", "smiley.txt"), ("game_over", "checkerboard.txt")):
                with self.subTest(label=label):
                    result = db2bitmap(arguments=["-l", label, "pictures.s"], cwd=directory)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(result.stdout, example(picture))
            result = db2bitmap(arguments=["pictures.s"], cwd=directory)
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (1, b"", b"db2bitmap: pictures.s:38: more than 160 bytes\n"))

    def test_a_label_in_a_comment_is_none_as_gcc_and_xa_see_it(self):
        """The picture under a label in a comment is not drawn, but the one
        that the compiler or the assembler takes, after it."""
        pictures = test_pictures()
        old, new = pictures["checkerboard"], pictures["random"]
        c_source = (b"#include <stdio.h>\n/* The old logo:\n" + c_array(b"logo", old) + b"*/\n"
                    b"// const unsigned char logo[160] = {\n" + c_array(b"logo", new) +
                    b"int main(void) { return fwrite(logo, 1, sizeof logo, stdout) != sizeof logo; }\n")
        asm_source = (b"* = $1000\n/* the old one:\nlogo\n" + rows_in(old, b"  .byt", lambda v: b"$%02x" % v) +
                      b"*/\n; logo\nlogo\n" + rows_in(new, b"  .byt", lambda v: b"$%02x" % v))
        for name, source in (("C", c_source), ("xa", asm_source)):
            with self.subTest(name):
                result = db2bitmap(source, ["--label=logo"])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, drawing(new))
        require(self, "gcc", package="gcc")
        require(self, "xa", package="xa65")
        with tempfile.TemporaryDirectory() as directory:
            for name, source in (("logo.c", c_source), ("logo.a65", asm_source)):
                with open(os.path.join(directory, name), "wb") as f:
                    f.write(source)
            subprocess.run(["gcc", "-o", "logo", "logo.c"], cwd=directory, check=True, capture_output=True,
                           timeout=60)
            made = subprocess.run([os.path.join(directory, "logo")], check=True, capture_output=True,
                                  timeout=60).stdout
            self.assertEqual(made, new)
            subprocess.run(["xa", "-o", "logo.bin", "logo.a65"], cwd=directory, check=True, capture_output=True,
                           timeout=60)
            with open(os.path.join(directory, "logo.bin"), "rb") as f:
                self.assertEqual(f.read(), new)

    def test_xa_assembles_at_the_label_what_db2bitmap_draws(self):
        require(self, "xa", package="xa65")
        listing, picture = example("glyphs.inc"), example("glyphs.txt")
        source = (b"* = $1000\n"
                  b"        lda logo\n"
                  b"        jmp done\n"
                  b"        .byt 1,2,3\n"
                  b"logo\n"
                  b'#include "logo.inc"\n'
                  b"done    .byt 9,9\n")
        with tempfile.TemporaryDirectory() as directory:
            for name, data in (("main.a65", source), ("logo.inc", listing)):
                with open(os.path.join(directory, name), "wb") as f:
                    f.write(data)
            subprocess.run(["xa", "-l", "labels.txt", "-o", "main.bin", "main.a65"], cwd=directory, check=True,
                           capture_output=True, timeout=60)
            with open(os.path.join(directory, "labels.txt")) as f:
                address = int(re.search(r"^logo, 0x([0-9a-f]+),", f.read(), re.M).group(1), 16)
            with open(os.path.join(directory, "main.bin"), "rb") as f:
                made = f.read()
        at = address - 0x1000
        self.assertEqual(made[at:at + BYTES].hex(), packed(picture).hex())
        self.assertEqual(made[at + BYTES:], bytes([9, 9]))
        # The source with its #include in place, as xa reads it.
        result = db2bitmap(source.replace(b'#include "logo.inc"\n', listing), ["--label", "logo"])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, picture)


OLD = b"the drawing of last time\n"


class Output(unittest.TestCase):
    """-o, natively and under wine: the file is written whole or not at all."""

    def run_in(self, directory, listing, arguments):
        result = db2bitmap(listing, arguments, cwd=directory)
        self.assertEqual(result.stdout, b"")
        return result

    def assert_only(self, directory, files):
        self.assertEqual(sorted(os.listdir(directory)), sorted(files))

    def contents(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_the_file_holds_what_standard_output_would(self):
        listing = example("glyphs.inc")
        for format in ("text", "pbm", "png", "svg"):
            expected = db2bitmap(listing, ["-f", format]).stdout
            for arguments, path in ((["-o", "out"], "out"), ([f"--output=sub{os.sep}out"], os.path.join("sub", "out")),
                                    (["--output", "out"], "out")):
                with self.subTest(format=format, arguments=arguments), tempfile.TemporaryDirectory() as directory:
                    os.mkdir(os.path.join(directory, "sub"))
                    with open(os.path.join(directory, path), "wb") as f:
                        f.write(OLD)
                    result = self.run_in(directory, listing, ["-f", format] + arguments)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(self.contents(os.path.join(directory, path)), expected)
                    self.assert_only(os.path.join(directory, os.path.dirname(path)),
                                     ["out"] if os.path.dirname(path) else ["out", "sub"])
        with tempfile.TemporaryDirectory() as directory:
            result = self.run_in(directory, listing, ["-o", "new.txt"])
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertEqual(self.contents(os.path.join(directory, "new.txt")), example("glyphs.txt"))
            self.assert_only(directory, ["new.txt"])

    def test_a_fault_leaves_the_file_as_it_was(self):
        source = b"logo:" + example("smiley.inc")
        for what, listing, arguments, status, message in (
                ("a faulty listing", b".db 1,2\n.db 3,x\n", [], 1, 'db2bitmap: <stdin>:2: malformed value "x"\n'),
                ("a missing label", source, ["-l", "title"], 1, 'db2bitmap: <stdin>:33: no label "title"\n'),
                ("an input that cannot be opened", source, ["missing.inc"], 2,
                 "db2bitmap: missing.inc: No such file or directory\n")):
            with self.subTest(what), tempfile.TemporaryDirectory() as directory:
                path = os.path.join(directory, "out.txt")
                with open(path, "wb") as f:
                    f.write(OLD)
                result = self.run_in(directory, listing, arguments + ["-o", "out.txt"])
                self.assertEqual((result.returncode, result.stderr.decode()), (status, message))
                self.assertEqual(self.contents(path), OLD)
                self.assert_only(directory, ["out.txt"])

    def test_a_file_that_cannot_be_replaced(self):
        with tempfile.TemporaryDirectory() as directory:
            os.mkdir(os.path.join(directory, "out.txt"))
            result = self.run_in(directory, example("smiley.inc"), ["-o", "out.txt"])
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.decode(), "db2bitmap: out.txt: Is a directory\n")
            self.assertEqual(os.listdir(os.path.join(directory, "out.txt")), [])
            self.assert_only(directory, ["out.txt"])
            result = self.run_in(directory, example("smiley.inc"), ["-o", os.path.join("missing", "out.txt")])
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.decode(),
                             f"db2bitmap: {os.path.join('missing', 'out.txt')}: No such file or directory\n")
            self.assert_only(directory, ["out.txt"])

    def test_a_name_too_long_for_the_new_file_beside_it(self):
        # Each piece short, the whole longer than any path a system takes.
        path = ("." + os.sep) * 2100 + "out.txt"
        with tempfile.TemporaryDirectory() as directory:
            result = self.run_in(directory, example("smiley.inc"), ["-o", path])
            self.assertEqual(result.returncode, 2)
            reason = "File name too long" if ARGS.platform == "posix" else r"\S.*"
            self.assertRegex(result.stderr.decode(), f"^db2bitmap: {re.escape(path)}: {reason}\n$")
            self.assert_only(directory, [])

    def small_file_system(self, options=None):
        """A small file system of its own, with out.svg in it."""
        return small_file_system(self, {"out.svg": OLD}, options)

    def read_only_folder(self):
        return read_only_folder(self, {"out.svg": OLD}, ARGS.platform)

    def test_a_full_file_system_leaves_the_file_as_it_was(self):
        with self.small_file_system() as directory:
            fill(self, directory)
            result = self.run_in(directory, example("smiley.inc"), ["-f", "svg", "-o", "out.svg"])
            self.assertEqual((result.returncode, result.stderr),
                             (2, b"db2bitmap: out.svg: No space left on device\n"))
            self.assertEqual(self.contents(os.path.join(directory, "out.svg")), OLD)
            self.assert_only(directory, ["filler", "out.svg"])

    def test_the_new_file_is_made_beside_the_file_not_where_the_program_runs(self):
        # From another file system a rename would fail, so a new file made
        # anywhere but beside the file shows.
        with self.small_file_system() as directory, tempfile.TemporaryDirectory() as elsewhere:
            path = os.path.join(directory, "out.svg")
            result = self.run_in(elsewhere, example("smiley.inc"), ["-f", "svg", "-o", path])
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertEqual(self.contents(path), db2bitmap(example("smiley.inc"), ["-f", "svg"]).stdout)
            self.assert_only(directory, ["out.svg"])
            self.assert_only(elsewhere, [])

    def test_a_read_only_folder_leaves_the_file_as_it_was(self):
        with self.read_only_folder() as (directory, reason):
            result = self.run_in(directory, example("smiley.inc"), ["-f", "svg", "-o", "out.svg"])
            self.assertEqual(result.returncode, 2)
            if ARGS.platform == "posix":
                self.assertEqual(result.stderr.decode(), f"db2bitmap: out.svg: {reason}\n")
            else:
                self.assertRegex(result.stderr.decode(), r"^db2bitmap: out.svg: \S.*\n$")
            self.assertEqual(self.contents(os.path.join(directory, "out.svg")), OLD)
            self.assert_only(directory, ["out.svg"])


class PosixOnly(unittest.TestCase):
    """What needs Linux devices and file semantics: skipped under wine."""

    def setUp(self):
        if ARGS.platform != "posix":
            self.skipTest("needs a POSIX system")

    def test_a_directory_is_a_failed_read(self):
        with tempfile.TemporaryDirectory() as directory:
            os.mkdir(os.path.join(directory, "logo.inc"))
            result = db2bitmap(arguments=["logo.inc"], cwd=directory)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", b"db2bitmap: logo.inc: Is a directory\n"))


def main():
    global ARGS

    def extra(parser):
        parser.add_argument("--bitmap2db", required=True)
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)
        parser.add_argument("--pictures", type=int, default=40, help="how many generated pictures go round")
        parser.add_argument("--checker", help="bitmap2db-check, whose listings are drawn back")

    ARGS, _ = arguments(__doc__, extra)
    # Some tests run it from a directory of their own.
    emulator = ARGS.command[:-1]
    ARGS.command = emulator + [os.path.abspath(ARGS.program)]
    ARGS.bitmap2db = emulator + [os.path.abspath(ARGS.bitmap2db)]
    if ARGS.checker is not None:
        ARGS.checker = emulator + [os.path.abspath(ARGS.checker)]
    return run_suite(Drawing, Formats, Sizes, Errors, Options, Sources, Output, PosixOnly)


if __name__ == "__main__":
    sys.exit(main())
