"""db2bitmap as a user meets it: listings drawn back as text that bitmap2db
turns into the same listing, as a PBM that netpbm reads and as an SVG that a
real renderer draws; its errors, exit statuses and options."""

import os
import random
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from program import CELLS, ROWS, arguments, packed, traced
from suite import require, run_suite

ARGS = None
BYTES = ROWS * CELLS // 8
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
SVG_NAMESPACE = "{http://www.w3.org/2000/svg}"
USAGE = b"Usage: db2bitmap [-f text|pbm|svg] [FILE]"


def run(command, data=b"", arguments=(), stdout=subprocess.PIPE, cwd=None):
    result = subprocess.run(command + list(arguments), input=data, stdout=stdout, stderr=subprocess.PIPE,
                            timeout=60, cwd=cwd)
    # Standard error is the C runtime's text stream: CR LF on Windows.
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


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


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
        for format in ("text", "pbm", "svg"):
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
]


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

    def test_a_file_that_cannot_be_opened(self):
        with tempfile.TemporaryDirectory() as directory:
            self.assert_error(db2bitmap(arguments=["-f", "svg", "missing.inc"], cwd=directory), 2,
                              "db2bitmap: missing.inc: No such file or directory\n")

    def test_a_pipe_with_no_reader(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = db2bitmap(example("smiley.inc"), ["-f", "svg"], stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual((result.returncode, result.stderr), (2, b"db2bitmap: standard output: Broken pipe\n"))


class Options(unittest.TestCase):
    def test_help_and_version(self):
        for option in ("-h", "--help"):
            with self.subTest(option):
                result = db2bitmap(arguments=[option])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(result.stdout.startswith(USAGE), result.stdout)
        result = db2bitmap(arguments=["--version"])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout.replace(b"\r\n", b"\n"), f"db2bitmap {ARGS.version}\n".encode())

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
        for arguments, message in ((["-x"], None), (["--frobnicate"], None), (["-f"], None),
                                   (["--format"], None), (["--help=yes"], None),
                                   (["-f", "png"], "db2bitmap: unknown format 'png'\n"),
                                   (["--format=SVG"], "db2bitmap: unknown format 'SVG'\n"),
                                   (["a.inc", "b.inc"], "db2bitmap: extra operand 'b.inc'\n")):
            with self.subTest(arguments=arguments):
                result = db2bitmap(example("smiley.inc"), arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertIn(USAGE, result.stderr)
                if message:
                    self.assertTrue(result.stderr.startswith(message.encode()), result.stderr)


class PosixOnly(unittest.TestCase):
    """What needs Linux devices and file semantics: skipped under wine."""

    def setUp(self):
        if ARGS.platform != "posix":
            self.skipTest("needs a POSIX system")

    def test_a_full_device(self):
        with open("/dev/full", "wb") as full:
            result = db2bitmap(example("smiley.inc"), stdout=full)
        self.assertEqual((result.returncode, result.stderr), (2, b"db2bitmap: standard output: No space left on device\n"))

    def test_a_directory_is_a_failed_read(self):
        with tempfile.TemporaryDirectory() as directory:
            os.mkdir(os.path.join(directory, "logo.inc"))
            result = db2bitmap(arguments=["logo.inc"], cwd=directory)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", b"db2bitmap: logo.inc: Is a directory\n"))

    def test_a_failed_close_of_standard_output_is_a_failed_write(self):
        for inject, status, stderr in (([], 0, b""),
                                       (["-e", "inject=close:error=EIO"], 2,
                                        b"db2bitmap: standard output: Input/output error\n")):
            with self.subTest(inject=inject), tempfile.TemporaryDirectory() as directory:
                path = os.path.join(directory, "logo.txt")
                with open(path, "wb") as output:
                    command = traced(self, ARGS.command, "-o", os.path.join(directory, "log"), "-P", path,
                                     "-e", "trace=close", *inject)
                    result = run(command, example("smiley.inc"), stdout=output)
                self.assertEqual((result.returncode, result.stderr), (status, stderr))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), example("smiley.txt"))


def main():
    global ARGS

    def extra(parser):
        parser.add_argument("--bitmap2db", required=True)
        parser.add_argument("--version", required=True, help="the version db2bitmap must report")
        parser.add_argument("--platform", choices=["posix", "windows"], required=True)
        parser.add_argument("--pictures", type=int, default=40, help="how many generated pictures go round")

    ARGS, _ = arguments(__doc__, extra)
    # Some tests run it from a directory of their own.
    emulator = ARGS.command[:-1]
    ARGS.command = emulator + [os.path.abspath(ARGS.program)]
    ARGS.bitmap2db = emulator + [os.path.abspath(ARGS.bitmap2db)]
    return run_suite(Drawing, Errors, Options, PosixOnly)


if __name__ == "__main__":
    sys.exit(main())
