"""img2bitmap as a user meets it: images that netpbm's own tools make, of
every kind, each read back as the picture it was made from; the threshold,
alpha and inversion; the sizes it reads and those it refuses; damaged files;
and the round trip through db2bitmap's PNG."""

import base64
import math
import os
import random
import resource
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from program import CELLS, ROWS, arguments, example, traced
from suite import require, run_suite

ARGS = None
USAGE = b"Usage: img2bitmap "
# Lightness of red, green and blue, as Rec. 709 weighs them.
WEIGHTS = (0.2126, 0.7152, 0.0722)


def run(command, data=b"", arguments=(), cwd=None, preexec_fn=None):
    result = subprocess.run(command + list(arguments), input=data, capture_output=True, timeout=120, cwd=cwd,
                            preexec_fn=preexec_fn)
    # Messages for people end in CR LF on Windows.
    result.stderr = result.stderr.replace(b"\r\n", b"\n")
    return result


def img2bitmap(data=b"", arguments=(), **options):
    return run(ARGS.command, data, arguments, **options)


def db2bitmap(data, arguments=()):
    result = run(ARGS.db2bitmap, data, arguments)
    assert result.returncode == 0, result
    return result.stdout


def bitmap2db(data):
    result = run(ARGS.bitmap2db, data)
    assert result.returncode == 0, result
    return result.stdout


def tool(name, data, *options):
    """A netpbm tool's output for data."""
    return subprocess.run([name, *options], input=data, capture_output=True, check=True, timeout=60).stdout


# A picture is ROWS lists of CELLS bits, 1 for a set cell.

def text_of(bits):
    return b"".join(bytes(ord("o") if bit else ord(".") for bit in row) + b"\n" for row in bits)


def bits_of(text, rows=ROWS):
    return [[1 if cell == ord("o") else 0 for cell in line] for line in text.split(b"\n")[:rows]]


def random_bits(generator, width=CELLS, height=ROWS):
    density = generator.random()
    return [[1 if generator.random() < density else 0 for _ in range(width)] for _ in range(height)]


PICTURES = {name: bits_of(example(name + ".txt")) for name in ("smiley", "glyphs", "checkerboard")}


def luma(colour, maxval):
    return sum(weight * sample for weight, sample in zip(WEIGHTS, colour)) / maxval


def random_colours(generator, count, dark, maxval=255):
    """Colours clearly darker or lighter than half."""
    colours = set()
    while len(colours) < count:
        colour = tuple(generator.randrange(maxval + 1) for _ in range(3))
        if (luma(colour, maxval) < 0.4) == dark and abs(luma(colour, maxval) - 0.5) > 0.1:
            colours.add(colour)
    return sorted(colours)


def pnm(magic, width, height, maxval, samples):
    """A raw or plain netpbm image, written here: samples row after row."""
    header = b"%s\n%d %d\n" % (magic, width, height) + (b"" if magic in (b"P1", b"P4") else b"%d\n" % maxval)
    if magic in (b"P1", b"P2", b"P3"):
        return header + b"\n".join(b" ".join(b"%d" % s for s in samples[at:at + 12])
                                   for at in range(0, len(samples), 12)) + b"\n"
    if magic == b"P4":
        rows = [samples[at:at + width] for at in range(0, len(samples), width)]
        return header + b"".join(bytes(sum(bit << (7 - k) for k, bit in enumerate(row[at:at + 8]))
                                       for at in range(0, width, 8)) for row in rows)
    return header + b"".join(struct.pack(">H" if maxval > 255 else "B", s) for s in samples)


def pam(width, height, maxval, tuple_type, pixels):
    depth = len(pixels[0])
    header = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n" % (
        width, height, depth, maxval, tuple_type)
    return header + b"".join(struct.pack(">H" if maxval > 255 else "B", s) for pixel in pixels for s in pixel)


def flat(bits):
    return [bit for row in bits for bit in row]


def colour_pixels(bits, generator, dark, light):
    """Each set cell one of the dark colours, each clear one a light one."""
    return [generator.choice(dark if bit else light) for bit in flat(bits)]


def ppm(bits, generator, dark, light, maxval=255):
    return pnm(b"P6", len(bits[0]), len(bits), maxval,
               [s for pixel in colour_pixels(bits, generator, dark, light) for s in pixel])


def pgm(bits, generator, maxval, magic=b"P5"):
    dark = [v for v in range(maxval + 1) if v < 0.4 * maxval] or [0]
    light = [v for v in range(maxval + 1) if v > 0.6 * maxval] if maxval < 256 else [maxval - 1, maxval * 3 // 4]
    dark = dark[:300]
    return pnm(magic, len(bits[0]), len(bits), maxval, [generator.choice(dark if bit else light) for bit in flat(bits)])


def pbm(bits, magic=b"P4"):
    return pnm(magic, len(bits[0]), len(bits), 1, flat(bits))


def alpha_pam(bits, generator, maxval, colour):
    """Set cells dark and opaque enough; clear ones light, whatever their
    alpha, or dark and more than half transparent."""
    half = maxval / 2
    pixels = []
    for bit in flat(bits):
        dark = bit or generator.random() < 0.5
        value = generator.randrange(0, int(0.4 * maxval)) if dark else generator.randrange(int(0.6 * maxval), maxval + 1)
        alpha = generator.randrange(int(half) + 1, maxval + 1) if bit else (
            generator.randrange(0, int(half) + 1) if dark else generator.randrange(0, maxval + 1))
        grey = [value] * 3 if colour else [value]
        pixels.append(grey + [alpha])
    return pam(len(bits[0]), len(bits), maxval, b"RGB_ALPHA" if colour else b"GRAYSCALE_ALPHA", pixels)


def keyed(bits, generator, key, dark, light, maxval=255, magic=b"P6"):
    """Clear cells light, or the key colour, which is dark: only its
    transparency keeps it clear."""
    pixels = [generator.choice(dark) if bit else (key if generator.random() < 0.4 else generator.choice(light))
              for bit in flat(bits)]
    samples = [p[0] for p in pixels] if magic == b"P5" else [s for p in pixels for s in p]
    return pnm(magic, len(bits[0]), len(bits), maxval, samples)


def png_size(png):
    return struct.unpack(">II", png[16:24])


def png_facts(png):
    """(colour type, bit depth, interlaced, has a palette, has tRNS)."""
    at, facts, chunks = 8, None, set()
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        if kind == b"IHDR":
            _, _, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", png[at + 8:at + 21])
            facts = (colour, depth, interlace)
        chunks.add(kind)
        at += 12 + length
    return facts + (b"PLTE" in chunks, b"tRNS" in chunks)


def bmp_bits(bmp):
    return struct.unpack("<H", bmp[28:30])[0]


DARK = [(0, 0, 0), (120, 20, 20), (20, 90, 20), (30, 30, 200)]
LIGHT = [(255, 255, 255), (250, 200, 200), (180, 250, 180), (200, 200, 255)]


def png_variants():
    """Each: what it is, how to make it of a picture's bits, and the PNG's
    facts it must have, that the case is what it says."""
    g = random.Random(23)
    many_dark, many_light = random_colours(g, 100, True), random_colours(g, 100, False)
    wide_dark, wide_light = random_colours(g, 40, True, 65535), random_colours(g, 40, False, 65535)
    return [
        ("grey, 1 bit", lambda b: tool("pnmtopng", pbm(b)), (0, 1, 0, False, False)),
        ("grey, 1 bit, interlaced", lambda b: tool("pnmtopng", pbm(b), "-interlace"), (0, 1, 1, False, False)),
        ("grey, 2 bits", lambda b: tool("pnmtopng", pgm(b, g, 3)), (0, 2, 0, False, False)),
        ("grey, 4 bits", lambda b: tool("pnmtopng", pgm(b, g, 15)), (0, 4, 0, False, False)),
        ("grey, 8 bits", lambda b: tool("pamtopng", pgm(b, g, 255)), (0, 8, 0, False, False)),
        ("grey, 16 bits", lambda b: tool("pamtopng", pgm(b, g, 65535)), (0, 16, 0, False, False)),
        ("grey, 16 bits, interlaced", lambda b: tool("pnmtopng", pgm(b, g, 65535), "-interlace"),
         (0, 16, 1, False, False)),
        ("grey, 2 bits, tRNS", lambda b: tool("pnmtopng", keyed(b, g, (1,), [(0,)], [(2,), (3,)], 3, b"P5"),
                                              "-transparent=rgb:55/55/55"), (0, 2, 0, False, True)),
        ("grey, 8 bits, tRNS, interlaced",
         lambda b: tool("pnmtopng", keyed(b, g, (60,), [(0,), (30,)], [(200,), (255,)], 255, b"P5"),
                        "-transparent=rgb:3c/3c/3c", "-force", "-interlace"), (0, 8, 1, False, True)),
        ("RGB, 8 bits", lambda b: tool("pamtopng", ppm(b, g, many_dark, many_light)), (2, 8, 0, False, False)),
        ("RGB, 8 bits, interlaced", lambda b: tool("pnmtopng", ppm(b, g, many_dark, many_light), "-force", "-interlace"),
         (2, 8, 1, False, False)),
        ("RGB, 16 bits", lambda b: tool("pamtopng", ppm(b, g, wide_dark, wide_light, 65535)),
         (2, 16, 0, False, False)),
        ("RGB, 8 bits, tRNS", lambda b: tool("pamtopng", keyed(b, g, (20, 90, 20), many_dark, many_light),
                                             "-transparent=rgb:14/5a/14"), (2, 8, 0, False, True)),
        ("palette, 1 bit", lambda b: tool("pnmtopng", ppm(b, g, [(120, 20, 20)], [(180, 250, 180)])),
         (3, 1, 0, True, False)),
        ("palette, 2 bits", lambda b: tool("pnmtopng", ppm(b, g, DARK[1:3], LIGHT[1:3])), (3, 2, 0, True, False)),
        ("palette, 4 bits", lambda b: tool("pnmtopng", ppm(b, g, many_dark[:7], many_light[:7])),
         (3, 4, 0, True, False)),
        ("palette, 8 bits, interlaced", lambda b: tool("pnmtopng", ppm(b, g, many_dark[:60], many_light[:60]),
                                                       "-interlace"), (3, 8, 1, True, False)),
        ("palette, tRNS", lambda b: tool("pnmtopng", keyed(b, g, (20, 90, 20), DARK[:2], LIGHT[:1]),
                                         "-transparent=rgb:14/5a/14"), (3, 2, 0, True, True)),
        ("grey and alpha, 8 bits", lambda b: tool("pamtopng", alpha_pam(b, g, 255, False)), (4, 8, 0, False, False)),
        ("grey and alpha, 16 bits", lambda b: tool("pamtopng", alpha_pam(b, g, 65535, False)),
         (4, 16, 0, False, False)),
        ("RGB and alpha, 8 bits", lambda b: tool("pamtopng", alpha_pam(b, g, 255, True)), (6, 8, 0, False, False)),
        ("RGB and alpha, 16 bits, interlaced", lambda b: tool("pamtopng", alpha_pam(b, g, 65535, True), "-interlace"),
         (6, 16, 1, False, False)),
    ]


STANDARD_MASKS = (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)


def bmp_by_hand(bits, generator, depth, header_size=40, bit_fields=False, masks=STANDARD_MASKS, repeated=False,
                gap=0, alpha=False, top_down=False, colours=None, used=0, header_masks=None):
    """A BMP written here, and the alpha it was given, or None. Of 16 or 32
    bits each pixel's colour in the masks' fields (the last alpha's),
    of 24 blue, green and red, or an index into colours, a dark and a light
    list. With alpha, dark cells that are clear are more than half
    transparent. The masks follow a 40-byte header with bit fields, or a
    larger one if repeated (a larger one holds header_masks if given); gap
    bytes lie before the pixels."""
    width, height = len(bits[0]), len(bits)
    rows, alphas = [], []
    palette = colours[0] + colours[1] if colours else []
    for row in bits:
        line = b""
        for bit in row:
            dark = bit or (alpha and generator.random() < 0.5)
            a = (generator.randrange(128, 256) if bit else generator.randrange(0, 128)) if alpha else 0
            alphas.append(a)
            if colours:
                line += bytes([palette.index(generator.choice(colours[0] if dark else colours[1]))])
                continue
            colour = generator.choice(DARK if dark else LIGHT)
            if depth == 24:
                line += bytes(colour[::-1])
                continue
            value = 0
            for sample, mask in zip(colour + (a,), masks):
                shift = (mask & -mask).bit_length() - 1 if mask else 0
                value |= (sample * (mask >> shift) + 127) // 255 << shift
            line += value.to_bytes(depth // 8, "little")
        rows.append(line + bytes(-len(line) % 4))
    if not top_down:
        rows.reverse()
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1, depth,
                       3 if bit_fields else 0, len(pixels), 2835, 2835, used, 0)
    if header_size > 40:
        info += struct.pack("<IIII", *(header_masks or masks)) + b"BGRs"[:header_size - 56]
    info += bytes(header_size - len(info))
    after = struct.pack("<III", *masks[:3]) if bit_fields and (header_size == 40 or repeated) else b""
    table = b"".join(bytes((b, gr, r, 0)) for r, gr, b in palette)
    offset = 14 + header_size + len(after) + len(table) + gap
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + after + table + bytes(gap) + \
        pixels, alphas if alpha else None


def bmp_facts(bmp):
    """(header size, bits a pixel, compression, bytes between the headers,
    palette and masks, and the pixels)."""
    (offset, header_size), (depth, compression), (used,) = (struct.unpack_from("<II", bmp, 10),
                                                            struct.unpack_from("<HI", bmp, 28),
                                                            struct.unpack_from("<I", bmp, 46))
    before = 14 + header_size + (4 * (used or 1 << depth) if depth <= 8 else 0) + \
        (12 if compression == 3 and header_size == 40 else 0)
    return header_size, depth, compression, offset - before


def as_v4(bmp):
    """A 40-byte header with bit fields, and its masks, as a V4 header."""
    offset, = struct.unpack("<I", bmp[10:14])
    info = struct.pack("<I", 108) + bmp[18:54] + bmp[54:66] + bytes(4) + b"BGRs" + bytes(48)
    return b"BM" + struct.pack("<IHHI", 14 + 108 + len(bmp) - offset, 0, 0, 122) + info + bmp[offset:]


MAGICK = "convert-im6.q16"


def convert(data, *options):
    """ImageMagick's BMP of a netpbm image, by Debian's own name for its
    convert, that no other on the path stands in for."""
    return subprocess.run([MAGICK, "-", *options], input=data, capture_output=True, check=True,
                          timeout=60).stdout


def bmp_variants():
    """Each: what it is, how to make it of a picture's bits (the BMP and
    its alpha), and the facts of the BMP that show the case is what it
    says."""
    g = random.Random(32)
    many_dark, many_light = random_colours(g, 100, True), random_colours(g, 100, False)
    by_tool = lambda *command: lambda make: lambda b: (tool(command[0], make(b), *command[1:]), None)
    ppm_of = lambda dark, light: lambda b: ppm(b, g, dark, light)
    by_hand = lambda depth, **options: lambda b: bmp_by_hand(b, g, depth, **options)
    five_six_five = (0xF800, 0x07E0, 0x001F, 0)
    return [
        ("1 bit", by_tool("ppmtobmp", "-bpp=1")(ppm_of([(120, 20, 20)], [(180, 250, 180)])), (40, 1, 0, 0)),
        ("4 bits", by_tool("ppmtobmp", "-bpp=4")(ppm_of(many_dark[:7], many_light[:7])), (40, 4, 0, 0)),
        ("8 bits", by_tool("ppmtobmp", "-bpp=8")(ppm_of(many_dark, many_light)), (40, 8, 0, 0)),
        ("24 bits", by_tool("ppmtobmp", "-bpp=24")(ppm_of(many_dark, many_light)), (40, 24, 0, 0)),
        ("16 bits", by_hand(16, masks=(0x7C00, 0x03E0, 0x001F, 0)), (40, 16, 0, 0)),
        ("16 bits, 5-6-5 after the header", by_hand(16, bit_fields=True, masks=five_six_five), (40, 16, 3, 0)),
        ("16 bits, 5-6-5, V4", by_hand(16, header_size=108, bit_fields=True, masks=five_six_five), (108, 16, 3, 0)),
        ("16 bits, 1-5-5-5 with alpha, V5, top down",
         by_hand(16, header_size=124, bit_fields=True, masks=(0x7C00, 0x03E0, 0x001F, 0x8000), alpha=True,
                 top_down=True), (124, 16, 3, 0)),
        ("16 bits, V5 without bit fields, whose masks are not used",
         by_hand(16, header_size=124, masks=(0x7C00, 0x03E0, 0x001F, 0), header_masks=five_six_five), (124, 16, 0, 0)),
        ("24 bits, V4, a gap before the pixels", by_hand(24, header_size=108, gap=10), (108, 24, 0, 10)),
        ("32 bits", by_hand(32), (40, 32, 0, 0)),
        ("32 bits, bit fields, 56-byte header", by_hand(32, header_size=56, bit_fields=True), (56, 32, 3, 0)),
        ("32 bits, alpha, 56-byte header", by_hand(32, header_size=56, bit_fields=True, alpha=True), (56, 32, 3, 0)),
        ("32 bits, bit fields, V4", by_hand(32, header_size=108, bit_fields=True, masks=STANDARD_MASKS[:3] + (0,)),
         (108, 32, 3, 0)),
        ("32 bits, V5 without bit fields", by_hand(32, header_size=124), (124, 32, 0, 0)),
        ("32 bits, alpha, V5, top down", by_hand(32, header_size=124, bit_fields=True, alpha=True, top_down=True),
         (124, 32, 3, 0)),
        ("32 bits, alpha, V5, masks again after it",
         by_hand(32, header_size=124, bit_fields=True, alpha=True, repeated=True), (124, 32, 3, 12)),
        ("32 bits, alpha, V4, a gap before the pixels",
         by_hand(32, header_size=108, bit_fields=True, alpha=True, gap=16), (108, 32, 3, 16)),
        ("32 bits, alpha in the fourth byte", by_hand(32, alpha=True), (40, 32, 0, 0)),
        ("8 bits, 20 colours, V5, a gap before the pixels",
         by_hand(8, header_size=124, colours=(many_dark[:10], many_light[:10]), used=20, gap=4), (124, 8, 0, 4)),
        ("ImageMagick, 24 bits, V5", lambda b: (convert(ppm(b, g, many_dark, many_light), "bmp:-"), None),
         (124, 24, 0, 0)),
        ("ImageMagick, 4 bits, V5",
         lambda b: (convert(ppm(b, g, many_dark[:8], many_light[:8]), "-type", "Palette", "bmp:-"), None),
         (124, 4, 0, 0)),
        ("ImageMagick, 1 bit, V4", lambda b: (convert(pbm(b), "-type", "Bilevel", "bmp:-"), None), (108, 1, 0, 0)),
        ("ImageMagick, 8 bits, V5",
         lambda b: (convert(ppm(b, g, many_dark[:50], many_light[:50]), "-type", "Palette", "-compress",
                                    "none", "bmp:-"), None),
         (124, 8, 0, 0)),
        ("ImageMagick, 24 bits, BMP3", lambda b: (convert(ppm(b, g, many_dark, many_light), "bmp3:-"), None),
         (40, 24, 0, 0)),
        ("ImageMagick, 5-6-5, V5",
         lambda b: (convert(ppm(b, g, many_dark, many_light), "-define", "bmp:subtype=RGB565", "bmp:-"), None),
         (124, 16, 3, 0)),
    ] + [(f"ImageMagick, {what}", lambda b, o=options, l=levels: magick_with_alpha(b, g, l, *o), facts)
         for what, levels, options, facts in (
             ("32 bits, alpha, V5", 255, ["bmp:-"], (124, 32, 3, 0)),
             ("32 bits, alpha, BMP3", 255, ["-define", "bmp3:alpha=true", "bmp3:-"], (40, 32, 0, 0)),
             ("1-5-5-5, alpha, V5", 1, ["-define", "bmp:subtype=ARGB1555", "bmp:-"], (124, 16, 3, 0)),
             ("4-4-4-4, alpha, V5", 15, ["-define", "bmp:subtype=ARGB4444", "bmp:-"], (124, 16, 3, 0)))]


def magick_with_alpha(bits, generator, levels, *options):
    """ImageMagick's BMP of an image with alpha, each alpha one that the
    BMP's levels of it hold as it is."""
    image = alpha_pam(bits, generator, 255, True)
    start = image.index(b"ENDHDR\n") + 7
    pixels = bytearray(image[start:])
    pixels[3::4] = bytes(round(a * levels / 255) * 255 // levels for a in pixels[3::4])
    return convert(image[:start] + pixels, *options), list(pixels[3::4])


def with_comments(image):
    """A netpbm image with a comment after each header field."""
    fields = 2 if image[:2] in (b"P1", b"P4") else 3
    head, out = image[:2], image[2:]
    parts = [head + b" # made by hand\r\n"]
    for _ in range(fields):
        out = out.lstrip()
        end = next(i for i, c in enumerate(out) if c in b" \t\r\n")
        parts.append(out[:end] + b"#no space before\n")
        out = out[end:]
    # A raw image's one white space before its pixels stays.
    return b"".join(parts)[:-1] + out


def pnm_variants():
    g = random.Random(41)
    dark, light = random_colours(g, 50, True), random_colours(g, 50, False)
    wide_dark, wide_light = random_colours(g, 50, True, 65535), random_colours(g, 50, False, 65535)
    return [
        ("P4", pbm),
        ("P1 by pnmtoplainpnm", lambda b: tool("pnmtoplainpnm", pbm(b))),
        ("P1 without spaces", lambda b: b"P1\n40 32\n" + b"\n".join(bytes(48 + c for c in r) for r in b)),
        ("P5, maxval 255", lambda b: pgm(b, g, 255)),
        ("P5, maxval 1000 by pamdepth", lambda b: tool("pamdepth", pgm(b, g, 65535), "1000")),
        ("P5, maxval 65535", lambda b: pgm(b, g, 65535)),
        ("P2, maxval 7", lambda b: pgm(b, g, 7, b"P2")),
        ("P2, maxval 65535 by pnmtoplainpnm", lambda b: tool("pnmtoplainpnm", pgm(b, g, 65535))),
        ("P6, maxval 255", lambda b: ppm(b, g, dark, light)),
        ("P6, maxval 65535", lambda b: ppm(b, g, wide_dark, wide_light, 65535)),
        ("P3 by pnmtoplainpnm", lambda b: tool("pnmtoplainpnm", ppm(b, g, dark, light))),
        ("P4 with comments", lambda b: with_comments(pbm(b))),
        ("P1 with comments", lambda b: with_comments(tool("pnmtoplainpnm", pbm(b))).replace(b"\n", b" # in the pixels\n", 3)),
        ("P5 with comments", lambda b: with_comments(pgm(b, g, 255))),
        ("P3 with comments", lambda b: with_comments(tool("pnmtoplainpnm", ppm(b, g, dark, light)))),
        ("P6 with comments", lambda b: with_comments(ppm(b, g, wide_dark, wide_light, 65535))),
    ]


class Case(unittest.TestCase):
    def assert_reads(self, image, bits, arguments=()):
        result = img2bitmap(image, arguments)
        self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))
        self.assertEqual(result.stdout.decode(), text_of(bits).decode())

    def assert_refused(self, image, message, arguments=(), status=1, name="<stdin>"):
        result = img2bitmap(image, arguments)
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (status, b"", f"img2bitmap: {name}: {message}\n"))


def test_pictures():
    generator = random.Random(2026)
    return list(PICTURES.items()) + [(f"random {n}", random_bits(generator)) for n in range(2)]


def bmptopnm_reading(bmp, alpha):
    """bmptopnm's image of a BMP; with alpha, a PNG of its colours and that
    alpha, which bmptopnm does not read. It takes the masks of bit fields
    from a larger header only."""
    _, _, compression, _ = bmp_facts(bmp)
    header_size, = struct.unpack("<I", bmp[14:18])
    image = tool("bmptopnm", as_v4(bmp) if compression == 3 and header_size == 40 else bmp)
    if alpha is None:
        return image
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "alpha.pgm")
        with open(path, "wb") as f:
            f.write(pnm(b"P5", CELLS, ROWS, 255, alpha))
        return tool("pamtopng", tool("pamstack", image, "-tupletype=RGB_ALPHA", "-", path))


# The images of many colours, made so that every sample and palette entry
# a format holds is read, are read by the threshold, as they were drawn.
BY_THRESHOLD = ["-t", "50"]


class Formats(Case):
    """Images of every kind, made of a picture, read back as that picture."""

    def test_png_of_every_colour_type_depth_palette_and_transparency(self):
        require(self, "pnmtopng", "pamtopng", package="netpbm")
        for what, make, facts in png_variants():
            for name, bits in test_pictures():
                with self.subTest(what, picture=name):
                    png = make(bits)
                    self.assertEqual(png_facts(png), facts)
                    self.assert_reads(png, bits, BY_THRESHOLD)

    def test_bmp_as_tools_write_them_read_as_bmptopnm_reads_them(self):
        require(self, "ppmtobmp", "bmptopnm", "pamstack", "pamtopng", MAGICK, package="netpbm imagemagick")
        for what, make, facts in bmp_variants():
            for name, bits in test_pictures():
                with self.subTest(what, picture=name):
                    bmp, alpha = make(bits)
                    self.assertEqual(bmp_facts(bmp), facts)
                    self.assert_reads(bmp, bits, BY_THRESHOLD)
                    self.assertEqual(img2bitmap(bmp, BY_THRESHOLD).stdout,
                                     img2bitmap(bmptopnm_reading(bmp, alpha), BY_THRESHOLD).stdout)

    def test_netpbm_plain_and_raw(self):
        require(self, "pnmtoplainpnm", "pamdepth", package="netpbm")
        for what, make in pnm_variants():
            for name, bits in test_pictures():
                with self.subTest(what, picture=name):
                    self.assert_reads(make(bits), bits, BY_THRESHOLD)

    def test_netpbm_headers_and_samples_read_as_netpbm_reads_them(self):
        """Each read when netpbm's pnmtopnm reads it, as the image it writes
        of it, and refused when pnmtopnm refuses it: white space before a
        number is a space, tab, LF or CR, and a number is ended by the one
        character after it, whatever that is, which a file may not end
        before."""
        require(self, "pnmtopnm", package="netpbm")
        for what, image, message in (
                ("a vertical tab after the magic number", b"P5\v1 1 255\n\x00",
                 "not an image that img2bitmap reads (PNG, BMP, PBM, PGM or PPM)"),
                ("a form feed after the magic number", b"P5\f1 1 255\n\x00",
                 "not an image that img2bitmap reads (PNG, BMP, PBM, PGM or PPM)"),
                ("a vertical tab after a space", b"P5 1 \v1 255\n\x00", "damaged: its header is malformed (PGM)"),
                ("a form feed after a space", b"P6 1 1 \f255\n\x00\x00\x00", "damaged: its header is malformed (PPM)"),
                ("a vertical tab ending the width", b"P5 1\v1 255\n\x00", None),
                ("a form feed ending the height", b"P4 8 1\f\x0f", None),
                ("a vertical tab after a sample's space", b"P2 2 1 255 0 \v255\n", "damaged: pixel 1,0 is no number (PGM)"),
                ("a form feed between a PBM's pixels", b"P1 2 1 0\f1", "damaged: pixel 1,0 is neither 0 nor 1 (PBM)"),
                ("a plain PGM's last sample ending the file", b"P2 2 1 255 0 255",
                 "cut short: its last sample ends the file, with nothing after its digits (PGM)"),
                ("a plain PPM's last sample ending the file", b"P3 1 1 255 0 0 0",
                 "cut short: its last sample ends the file, with nothing after its digits (PPM)"),
                ("a plain PGM's last sample, then a comment to the end", b"P2 1 1 255 0#c",
                 "cut short: its last sample ends the file, with nothing after its digits (PGM)"),
                ("a plain PGM's sample ending the file before the last", b"P2 2 1 255 0",
                 "cut short: its image data ends after 0 of its 2 x 1 pixels (PGM)"),
                ("a plain PBM's last pixel ending the file", b"P1 2 1 01", None),
                ("a plain PGM's last sample and a line feed", b"P2 2 1 255 0 255\n", None),
                ("255X", b"P5 1 1 255X\x00", None),
                ("255X in a plain PGM", b"P2 1 1 255X0\n", None),
                ("a letter ending a sample", b"P2 2 1 255 0X255\n", None),
                ("two letters ending a sample", b"P2 2 1 255 0XX255\n", "damaged: pixel 1,0 is no number (PGM)"),
                ("a raw PBM's height ended by a letter", b"P4 8 1X\x0f", None),
                ("a NUL ending the maxval", b"P5 1 1 255\x00\x00", None),
                ("a NUL ending the width", b"P6 1\x001 255\n\x00\x00\x00", None),
                ("a NUL ending a sample", b"P2 2 1 255 0\x00255\n", None),
                ("a NUL after the magic number", b"P5\x001 1 255\n\x00",
                 "not an image that img2bitmap reads (PNG, BMP, PBM, PGM or PPM)"),
                ("a CR ending the maxval", b"P5 1 1 255\r\x00", None),
                ("a comment ending the maxval", b"P5 1 1 255#c\r\x00", None),
                ("a comment after the maxval's space, in the pixels", b"P5 2 1 255 #\n", None),
                ("a comment ending the maxval, to the end", b"P5 1 1 255#c", "cut short: it ends in its header (PGM)"),
                ("the maxval ending the file", b"P5 1 1 255", "cut short: it ends in its header (PGM)"),
                ("CR and LF after the magic number", b"P2\r\n1 1 255 0\n", None),
                ("a comment right after the magic number", b"P2#c\n1 1 255 0\n", None)):
            with self.subTest(what):
                netpbm = subprocess.run(["pnmtopnm"], input=image, capture_output=True, timeout=60)
                result = img2bitmap(image, ["--pad"])
                if message is None:
                    self.assertEqual(netpbm.returncode, 0, netpbm.stderr)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(result.stdout, img2bitmap(netpbm.stdout, ["--pad"]).stdout)
                else:
                    self.assertNotEqual(netpbm.returncode, 0)
                    self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                     (1, b"", f"img2bitmap: <stdin>: {message}\n"))

    def test_a_file_by_its_name_whatever_its_extension(self):
        bits = PICTURES["glyphs"]
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "logo.bmp"), "wb") as f:
                f.write(db2bitmap(example("glyphs.inc"), ["-f", "png"]))
            for arguments in (["logo.bmp"], ["--", "logo.bmp"]):
                result = img2bitmap(arguments=arguments, cwd=directory)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, text_of(bits))


def one_pixel(magic, maxval, *samples):
    return pnm(magic, 1, 1, maxval, list(samples))


def one_pixel_png(tuple_type, maxval, *samples):
    return tool("pamtopng", pam(1, 1, maxval, tuple_type, [list(samples)]))


def keyed_pixel(colour, depth, samples, key):
    """A PNG of one pixel, grey or RGB, with a tRNS chunk of the key."""
    rows = b"\x00" + (b"".join(struct.pack(">H", v) for v in samples) if depth == 16 else
                       bytes([samples[0] << (8 - depth)]) if depth < 8 else bytes(samples))
    return png(1, 1, rows, depth, colour, [(b"tRNS", b"".join(struct.pack(">H", v) for v in key))])


class Pixels(Case):
    """Which pixels are set, one pixel drawn with --pad at the top-left
    cell."""

    def assert_first_cell(self, image, arguments, wanted):
        result = img2bitmap(image, ["--pad", *arguments])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout[:1], b"o" if wanted else b".")
        self.assertEqual(result.stdout[1:], text_of([[0] * CELLS for _ in range(ROWS)])[1:])

    def test_threshold_on_lightness(self):
        cases = [
            # (image, options, set)
            (one_pixel(b"P2", 255, 127), [], True),
            (one_pixel(b"P2", 255, 128), [], False),
            (one_pixel(b"P2", 100, 49), [], True),
            # Not below the threshold: clear.
            (one_pixel(b"P2", 100, 50), [], False),
            (one_pixel(b"P2", 100, 50), ["-t", "51"], True),
            (one_pixel(b"P2", 100, 80), ["--threshold=80"], False),
            (one_pixel(b"P2", 100, 80), ["--threshold", "81"], True),
            (one_pixel(b"P5", 65535, 65534), ["-t100"], True),
            (one_pixel(b"P5", 65535, 65535), ["-t", "100"], False),
            (one_pixel(b"P5", 65535, 0), ["-t", "0"], False),
            (one_pixel(b"P5", 65535, 32767), [], True),
            (one_pixel(b"P5", 65535, 32768), [], False),
            # Rec. 709, not Rec. 601: blue is 7 % light, not 11 %; green 72 %,
            # not 59 %.
            (one_pixel(b"P3", 255, 0, 0, 255), ["-t", "10"], True),
            (one_pixel(b"P3", 255, 0, 0, 255), ["-t", "7"], False),
            (one_pixel(b"P6", 255, 0, 255, 0), ["-t", "65"], False),
            (one_pixel(b"P6", 255, 0, 255, 0), ["-t", "72"], True),
            (one_pixel(b"P6", 255, 255, 0, 0), ["-t", "22"], True),
            (one_pixel(b"P6", 255, 255, 0, 0), ["-t", "21"], False),
            # A PBM's 1 is black.
            (one_pixel(b"P1", 1, 1), [], True),
            (one_pixel(b"P1", 1, 0), [], False),
            (one_pixel(b"P4", 1, 1), ["-i"], False),
            (one_pixel(b"P4", 1, 0), ["-i"], True),
            # Inverted: the light pixels, on the same threshold.
            (one_pixel(b"P2", 255, 127), ["--invert"], False),
            (one_pixel(b"P2", 255, 128), ["-i"], True),
            (one_pixel(b"P2", 100, 30), ["-i", "-t", "30"], True),
            (one_pixel(b"P2", 100, 29), ["-i", "-t", "30"], False),
        ]
        for number, (image, arguments, wanted) in enumerate(cases):
            with self.subTest(case=number, arguments=arguments):
                self.assert_first_cell(image, arguments, wanted)

    def test_a_pixel_less_than_half_opaque_is_clear(self):
        require(self, "pamtopng", package="netpbm")
        # A pixel partly transparent is read only by a threshold.
        t = ["-t", "50"]
        cases = [
            (one_pixel_png(b"GRAYSCALE_ALPHA", 255, 0, 127), t, False),
            (one_pixel_png(b"GRAYSCALE_ALPHA", 255, 0, 128), t, True),
            (one_pixel_png(b"RGB_ALPHA", 255, 0, 0, 0, 127), t, False),
            (one_pixel_png(b"RGB_ALPHA", 255, 0, 0, 0, 128), t, True),
            (one_pixel_png(b"RGB_ALPHA", 65535, 0, 0, 0, 32767), t, False),
            (one_pixel_png(b"RGB_ALPHA", 65535, 0, 0, 0, 32768), t, True),
            # Inverted, a transparent pixel stays clear.
            (one_pixel_png(b"RGB_ALPHA", 255, 255, 255, 255, 127), ["-i", *t], False),
            (one_pixel_png(b"RGB_ALPHA", 255, 255, 255, 255, 128), ["-i", *t], True),
            (one_pixel_png(b"GRAYSCALE_ALPHA", 255, 0, 0), ["-i"], False),
            # The colour a tRNS chunk names is transparent, and only it, by
            # all of its samples.
            (keyed_pixel(2, 8, (20, 90, 20), (20, 90, 20)), [], False),
            (keyed_pixel(2, 8, (20, 0, 20), (20, 90, 20)), [], True),
            (keyed_pixel(2, 8, (20, 90, 0), (20, 90, 20)), [], True),
            (keyed_pixel(2, 8, (0, 90, 20), (20, 90, 20)), [], True),
            (keyed_pixel(2, 16, (300, 300, 300), (300, 300, 300)), [], False),
            (keyed_pixel(2, 16, (300, 300, 44), (300, 300, 300)), [], True),
            (keyed_pixel(0, 16, (0x0101,), (0x0101,)), [], False),
            (keyed_pixel(0, 16, (0x0001,), (0x0101,)), [], True),
            (keyed_pixel(0, 4, (3,), (3,)), [], False),
            (keyed_pixel(0, 4, (2,), (3,)), [], True),
        ]
        for number, (image, arguments, wanted) in enumerate(cases):
            with self.subTest(case=number, arguments=arguments):
                self.assert_first_cell(image, arguments, wanted)

    def test_bit_fields_are_read_exactly_against_their_own_maximum(self):
        """A BMP's fields are samples at their own depth, as a PPM's of that
        maxval are: the same picture at every threshold. Fields of
        different widths are read against their least common maximum, as a
        PPM of that maxval holding each sample scaled to it."""
        five_six_five = (0xF800, 0x07E0, 0x001F)
        # 16/31, 32/63 and 16/31: 51.03 % of white, which fields rounded
        # down to 8 bits make 50.81 %.
        for threshold, wanted in ((51, False), (52, True)):
            with self.subTest("5-6-5, one pixel", threshold=threshold):
                self.assert_first_cell(bit_fields_bmp(16, five_six_five, [[(16, 32, 16)]]), ["-t", str(threshold)],
                                       wanted)
        g = random.Random(565)
        for what, depth, masks, compression, maxima in (
                ("5-5-5, without bit fields", 16, (0x7C00, 0x03E0, 0x001F), 0, (31, 31, 31)),
                ("5-6-5", 16, five_six_five, 3, (31, 63, 31)),
                ("10-10-10 of 32 bits", 32, (0x3FF00000, 0x000FFC00, 0x000003FF), 3, (1023, 1023, 1023)),
                ("8-8-8 of 24 bits", 24, (0xFF0000, 0x00FF00, 0x0000FF), 0, (255, 255, 255))):
            rows = [[tuple(g.randrange(most + 1) for most in maxima) for _ in range(CELLS)] for _ in range(ROWS)]
            maxval = math.lcm(*maxima)
            same = pnm(b"P6", CELLS, ROWS, maxval,
                       [sample * (maxval // most) for row in rows for pixel in row for sample, most in zip(pixel, maxima)])
            image = bit_fields_bmp(depth, masks, rows, compression)
            # Every fourth threshold, of 0 to 100: fields rounded down differ
            # at most of them.
            for threshold in range(0, 101, 4):
                with self.subTest(what, threshold=threshold):
                    arguments = ["-t", str(threshold)]
                    self.assertEqual(img2bitmap(image, arguments).stdout, img2bitmap(same, arguments).stdout)
            with self.subTest(what, scale=2):
                twice = bit_fields_bmp(depth, masks, enlarged(rows, 2), compression)
                self.assertEqual(img2bitmap(twice, BY_THRESHOLD).stdout, img2bitmap(same, BY_THRESHOLD).stdout)


def bit_fields_bmp(depth, masks, rows, compression=3):
    """A BMP of bit fields written here, its rows from the top: each pixel
    a sample for each mask, put in its bits; with bit fields, the masks
    after a header of 40 bytes."""
    def word(pixel):
        return sum(sample << (mask & -mask).bit_length() - 1 for sample, mask in zip(pixel, masks) if mask)
    lines = [b"".join(word(pixel).to_bytes(depth // 8, "little") for pixel in row) for row in rows]
    pixels = b"".join(line + bytes(-len(line) % 4) for line in reversed(lines))
    return bmp(len(rows[0]), len(rows), depth, pixels, struct.pack("<III", *masks[:3]) if compression == 3 else b"",
               compression=compression)


def sheet(bits, width, height, x, y):
    """A picture at x,y of a larger PBM, the pixels around it a pattern
    that no picture's edge continues."""
    pixels = [[(column * 7 + row * 3) % 5 < 2 for column in range(width)] for row in range(height)]
    for row in range(ROWS):
        pixels[y + row][x:x + CELLS] = bits[row]
    return pbm(pixels)


# What to do with an image larger than a picture, which may be a sheet.
PART_OR_FRAME = ("take 40 x 32 pixels of it with --at=X,Y or a frame of it with --frame=N, giving -s K where it is "
                 "drawn at Kx")


def mixed_at_a_scale_given(k, x, y):
    """The refusal of a k x k block of two colours at x,y, read at a scale
    given."""
    return (f"its {k} x {k} block at {x},{y}, read at {k}x as one pixel, is not of one colour: give -t PERCENT to "
            f"read each block by its mean against PERCENT of white, or export it at {k}x without smoothing")


def mixed_at_a_scale_told(width, height, k, x, y, size=(CELLS, ROWS)):
    """The same of an image whose size tells its scale."""
    picture = f"{size[0]} x {size[1]}"
    return (f"the image is {width} x {height} pixels, {k} times {picture}, but its {k} x {k} block at {x},{y} is not "
            f"of one colour: {k}x is the one scale its size fits, so give -t PERCENT to read each block by its mean "
            f"against PERCENT of white, or export it without smoothing, or take {picture} pixels of it with --at=X,Y "
            f"or a frame of it with --frame=N, giving -s K where it is drawn at Kx")


def enlarged(bits, k):
    return [[bit for bit in row for _ in range(k)] for row in bits for _ in range(k)]


class Sizes(Case):
    def test_a_whole_scale_is_read_at_one_pixel_a_block(self):
        require(self, "pamenlarge", "pnmtopng", package="netpbm")
        generator = random.Random(7)
        for k in (2, 3, 8):
            for name, bits in list(PICTURES.items())[:2]:
                with self.subTest(k=k, picture=name):
                    image = tool("pnmtopng", tool("pamenlarge", ppm(bits, generator, DARK, LIGHT), str(k)))
                    self.assert_reads(image, bits, BY_THRESHOLD)

    def test_a_block_of_two_colours_is_refused(self):
        bits = PICTURES["smiley"]
        # The pixels changed; a block's column of them, its every line alike.
        for changed, colour in (([(13, 7)], 1), ([(79, 63)], 1), ([(0, 0)], 0.5), ([(14, 6)], 1),
                                ([(35, 0), (35, 1)], 1), ([(79, 4), (79, 5)], 1)):
            x, y = changed[0]
            with self.subTest(pixels=changed):
                pixels = [[bit * 255 for bit in row] for row in enlarged(bits, 2)]
                for x, y in changed:
                    pixels[y][x] = int(255 * colour) if pixels[y][x] == 0 else 0
                    if colour == 0.5:
                        # Both read as dark, but a block of two colours is
                        # no pixel drawn at a scale.
                        pixels[y][x] = 60 if pixels[y][x] == 0 else 200
                image = pnm(b"P5", 80, 64, 255, [255 - v for row in pixels for v in row])
                self.assert_refused(image, mixed_at_a_scale_told(80, 64, 2, x // 2 * 2, y // 2 * 2))

    def test_at_takes_a_part_of_a_larger_image(self):
        bits = PICTURES["glyphs"]
        for width, height, x, y in ((64, 48, 0, 0), (64, 48, 24, 16), (64, 48, 11, 5), (40, 33, 0, 1),
                                    (41, 32, 1, 0), (40, 32, 0, 0), (80, 64, 40, 32)):
            for arguments in ([f"--at={x},{y}"], ["--at", f"{x},{y}"]):
                with self.subTest(size=(width, height), at=(x, y), arguments=arguments):
                    self.assert_reads(sheet(bits, width, height, x, y), bits, arguments)

    def test_at_outside_the_image(self):
        image = sheet(PICTURES["glyphs"], 64, 48, 0, 0)
        for x, y in ((25, 0), (0, 17), (25, 17), (1000, 1000)):
            with self.subTest(at=(x, y)):
                self.assert_refused(image, f"the 40 x 32 pixels at {x},{y} go past the edge of the 64 x 48 pixels: "
                                           f"X can be 0 to 24 and Y 0 to 16", [f"--at={x},{y}"])
        self.assert_refused(pbm([[1] * 39] * 32), "the image is 39 x 32 pixels, smaller than the 40 x 32 that --at "
                                                  "takes of it: give --pad to draw it at the top-left corner",
                            ["--at=0,0"])

    def test_pad_draws_a_smaller_image_at_the_top_left(self):
        generator = random.Random(8)
        for width, height in ((8, 8), (32, 32), (1, 32), (40, 1), (39, 31)):
            tile = random_bits(generator, width, height)
            for arguments in (["-p"], ["--pad"], ["--pad", "-i"]):
                with self.subTest(size=(width, height), arguments=arguments):
                    invert = "-i" in arguments
                    expected = [[tile[row][column] ^ invert if row < height and column < width else 0
                                 for column in range(CELLS)] for row in range(ROWS)]
                    self.assert_reads(pbm(tile), expected, arguments)
        # A picture of the full size is itself, padded or not.
        self.assert_reads(pbm(PICTURES["smiley"]), PICTURES["smiley"], ["--pad"])

    def test_every_other_size_is_refused_saying_what_to_do(self):
        other = "neither 40 x 32 nor a whole multiple of it: export it at 1x or at a whole scale, or "
        at = PART_OR_FRAME
        pad = "crop it to 40 x 32 at most and give --pad"
        for width, height, arguments, message in (
                (32, 32, [], "the image is 32 x 32 pixels, smaller than 40 x 32: give --pad to draw it at the "
                             "top-left corner"),
                (40, 31, [], "the image is 40 x 31 pixels, smaller than 40 x 32: give --pad to draw it at the "
                             "top-left corner"),
                (41, 32, [], f"the image is 41 x 32 pixels, {other}{at}"),
                (80, 32, [], f"the image is 80 x 32 pixels, {other}{at}"),
                (80, 96, [], f"the image is 80 x 96 pixels, {other}{at}"),
                (120, 64, ["--pad"], f"the image is 120 x 64 pixels, {other}{at}"),
                (50, 20, ["--pad"], f"the image is 50 x 20 pixels, {other}{pad}"),
                (1, 33, [], f"the image is 1 x 33 pixels, {other}{pad}")):
            with self.subTest(size=(width, height), arguments=arguments):
                self.assert_refused(pbm([[0] * width] * height), message, arguments)


# Pictures of other sizes than 40 x 32: (width, height, a scale).
OTHER_SIZES = [(1, 1, 5), (7, 9, 2), (8, 8, 3), (84, 48, 2), (128, 64, 2), (4096, 8, 4), (8, 4096, 2)]


def size_option(width, height):
    return f"--size={width}x{height}"


class PictureSizes(Case):
    """Pictures of any size: the image is that size, or a whole multiple,
    or a sheet of frames of it, and its picture is the text of that size."""

    def assert_reads(self, image, bits, arguments=()):
        # As bytes: a diff of thousands of lines would take minutes.
        result = img2bitmap(image, arguments)
        self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))
        self.assertEqual(result.stdout, text_of(bits))

    def test_each_size_at_1x_and_at_a_scale(self):
        require(self, "pamenlarge", "pnmtopng", package="netpbm")
        generator = random.Random(34)
        for width, height, k in OTHER_SIZES:
            bits = random_bits(generator, width, height)
            size = size_option(width, height)
            for what, image, arguments in (("1x", pbm(bits), [size]),
                                           (f"{k}x, told by its size", tool("pnmtopng", tool("pamenlarge", pbm(bits),
                                                                                                 str(k))), [size]),
                                           (f"{k}x, given", tool("pamenlarge", ppm(bits, generator, DARK[:1], LIGHT[:1]),
                                                                 str(k)), [size, "-s", str(k)])):
                with self.subTest(size=(width, height), what=what):
                    self.assert_reads(image, bits, arguments)
        # The size given is the size read: the same picture at another is
        # refused.
        self.assert_refused(pbm(random_bits(generator, 7, 9)), "the image is 7 x 9 pixels, smaller than 8 x 9: give "
                                                               "--pad to draw it at the top-left corner",
                            ["--size=8x9"])

    def test_frames_and_parts_of_a_sheet_at_a_size(self):
        require(self, "pamcat", "pamenlarge", "pnmpad", package="netpbm")
        generator = random.Random(35)
        width, height = 7, 9
        frames = [random_bits(generator, width, height) for _ in range(6)]
        size = size_option(width, height)
        for k in (1, 2, 3):
            # Three a row, and cut-off cells at the right and the bottom.
            image = netpbm_sheet(frames, 3, k, (20, 90, 20), (250, 200, 200), width * k - 1, height * k - 1)
            for number, bits in enumerate(frames):
                x, y = number % 3 * width * k, number // 3 * height * k
                for arguments in ([f"--frame={number}"], [f"--at={x},{y}"]):
                    with self.subTest(k=k, frame=number, arguments=arguments):
                        self.assert_reads(image, bits, [size, *arguments, *scale_options(k)])
            with self.subTest(k=k, frame="past the last"):
                self.assert_refused(image, f"the image is {4 * width * k - 1} x {3 * height * k - 1} pixels: 6 "
                                           f"frames of "
                                           f"{width * k} x {height * k}{f' at {k}x' if k > 1 else ''}, 3 a row, "
                                           f"numbered 0 to 5; there is no frame 6",
                                    [size, "--frame=6", *scale_options(k)])

    def test_a_smaller_image_padded_to_the_size(self):
        require(self, "pamenlarge", package="netpbm")
        tile = random_bits(random.Random(36), 5, 3)
        expected = [[tile[row][column] if row < 3 and column < 5 else 0 for column in range(8)] for row in range(8)]
        for k in (1, 3):
            with self.subTest(k=k):
                self.assert_reads(tool("pamenlarge", pbm(tile), str(k)), expected, ["--size=8x8", "--pad",
                                                                                   *scale_options(k)])

    def test_every_size_rule_at_the_size(self):
        enlarged_blocks = enlarged(random_bits(random.Random(37), 7, 9), 2)
        # A sheet at 1x drawn in 2 x 2 blocks, two frames of 14 x 18 a row.
        drawn_in_blocks = pbm([row * 2 for row in enlarged_blocks])
        mixed = [row[:] for row in enlarged_blocks]
        mixed[5][3] ^= 1
        other = "neither 8 x 8 nor a whole multiple of it: export it at 1x or at a whole scale, or "
        for size, image, arguments, message in (
                ("8x8", pbm([[0] * 5] * 8), [], "the image is 5 x 8 pixels, smaller than 8 x 8: give --pad to draw it "
                                                "at the top-left corner"),
                ("8x8", pbm([[0] * 24] * 16), [], f"the image is 24 x 16 pixels, {other}take 8 x 8 pixels of it "
                                                  f"with --at=X,Y or a frame of it with --frame=N, giving -s K where "
                                                  f"it is drawn at Kx"),
                ("8x8", pbm([[0] * 9] * 7), ["--pad"], f"the image is 9 x 7 pixels, {other}crop it to 8 x 8 at most "
                                                       f"and give --pad"),
                ("7x9", pbm(mixed), [], mixed_at_a_scale_told(14, 18, 2, 2, 4, (7, 9))),
                ("7x9", pbm(mixed), ["-s", "2"], mixed_at_a_scale_given(2, 2, 4)),
                ("7x9", pbm(mixed), ["-s", "3"], "the image is 14 x 18 pixels, smaller than the 21 x 27 at 3x of a "
                                                 "picture: give --pad to draw it at the top-left corner"),
                ("7x9", pbm(mixed), ["-s", "1"], "the image is 14 x 18 pixels, not the 7 x 9 of a picture: give -s "
                                                 "the scale it was exported at, or take 7 x 9 pixels of it with "
                                                 "--at=X,Y or a frame of it with --frame=N"),
                ("7x9", drawn_in_blocks, ["--frame=1"], "the image is 28 x 18 pixels, made of 2 x 2 blocks each of "
                                                        "one colour: it looks drawn at 2x; give -s 2 to read it at "
                                                        "2x, or -s 1 to read each pixel"),
                ("7x9", drawn_in_blocks, ["--at=8,9", "-s", "2"], "the 14 x 18 pixels at 8,9 go past the edge of "
                                                                  "the 28 x 18 pixels: X can be 0 to 14 and Y 0 to 0"),
                ("7x9", drawn_in_blocks, ["--at=0,0", "-s", "3"], "the image is 28 x 18 pixels, smaller than the 21 "
                                                                  "x 27 at 3x that --at takes of it: give --pad to "
                                                                  "draw it at the top-left corner"),
                ("7x9", drawn_in_blocks, ["--frame=8"], "the image is 28 x 18 pixels: 8 frames of 7 x 9, 4 a row, "
                                                        "numbered 0 to 7; there is no frame 8")):
            with self.subTest(size=size, arguments=arguments):
                self.assert_refused(image, message, [f"--size={size}", *arguments])

    def test_the_largest_picture_is_written_as_it_is_made(self):
        require(self, "/usr/bin/time", package="time")
        bits = random_bits(random.Random(38), 4096, 4096)
        # A sanitized build keeps what is freed, unless told not to.
        environment = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0")
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "large.pbm"), "wb") as f:
                f.write(pbm(bits))
            peaks = []
            for arguments in (["large.pbm", "--size=4096x4096", "-o", "large.txt"], ["large.pbm", "--at=0,0"]):
                result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "peak", *ARGS.command, *arguments],
                                        capture_output=True, cwd=directory, env=environment, timeout=120)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(os.path.join(directory, "peak")) as f:
                    peaks.append(int(f.read().split()[-1]))
            with open(os.path.join(directory, "large.txt"), "rb") as f:
                self.assertEqual(f.read(), text_of(bits))
        # Beside a picture of 40 x 32 of the same image: the 2 MiB of its
        # cells and a few pages, not the 16 MiB of its text.
        self.assertLess(peaks[0] - peaks[1], 4 << 10)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, raw, depth=8, colour=0, chunks=(), interlace=0, compressed=None):
    """A PNG put together here, to damage it in one place."""
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + b"".join(chunk(k, d) for k, d in chunks) +
            chunk(b"IDAT", zlib.compress(raw) if compressed is None else compressed) + chunk(b"IEND", b""))


def after_image_data(image, kind, data):
    """A PNG with a chunk put after its image data, before its IEND."""
    iend = image.index(b"IEND") - 4
    return image[:iend] + chunk(kind, data) + image[iend:]


def grey_rows(width, height, value=0):
    return b"".join(b"\x00" + bytes([value]) * width for _ in range(height))


def bad_pngs():
    good = png(40, 32, grey_rows(40, 32))
    idat = good.index(b"IDAT") - 4
    iend = good.index(b"IEND") - 4
    stream = zlib.compress(grey_rows(40, 32))

    def flipped(data, at):
        return data[:at] + bytes([data[at] ^ 1]) + data[at + 1:]

    wrong_adler = stream[:-1] + bytes([stream[-1] ^ 1])
    return [
        ("cut in its signature", good[:5], "cut short: it ends in its PNG signature"),
        ("its signature alone", good[:8], "cut short: it ends before its header"),
        ("cut in its header", good[:20], "cut short: its IHDR chunk ends early"),
        ("cut in its image data", good[:idat + 20], "cut short: its IDAT chunk ends early"),
        ("without its IEND", good[:iend], "cut short: it ends before its IEND chunk"),
        ("a damaged header", flipped(good, 17), "damaged: the checksum of its IHDR chunk is wrong"),
        ("damaged image data", flipped(good, idat + 12), "damaged: the checksum of its IDAT chunk is wrong"),
        ("a damaged checksum", flipped(good, iend - 1), "damaged: the checksum of its IDAT chunk is wrong"),
        ("a damaged IEND", flipped(good, len(good) - 1), "damaged: the checksum of its IEND chunk is wrong"),
        ("a damaged chunk length", good[:idat] + b"\xff" + good[idat + 1:], f"damaged: byte {idat} starts no chunk"),
        ("image data that does not inflate", png(40, 32, b"", compressed=b"\x78\x9c\xff\xff\xff\xff\xff\xff\xff"),
         "damaged: its image data does not inflate"),
        ("image data whose checksum is wrong", png(40, 32, b"", compressed=wrong_adler),
         "damaged: the checksum of its image data is wrong"),
        ("image data with a row missing", png(40, 32, grey_rows(40, 31)),
         "cut short: its image data ends before its last pixel"),
        ("image data with a row too many", png(40, 32, grey_rows(40, 33)),
         "damaged: its image data holds more than its 40 x 32 pixels"),
        ("more pixels than its data can hold", png(16384, 16384, grey_rows(40, 32)),
         f"its header claims 16384 x 16384 pixels, more than its {len(stream)} bytes of image data hold"),
        ("wider than the cap", png(16385, 1, grey_rows(16385, 1)),
         "its header claims 16385 x 1 pixels, more than the 16384 x 16384 img2bitmap reads"),
        ("no pixels", png(0, 32, b""), "its header claims 0 x 32 pixels"),
        ("a depth PNG has not", png(40, 32, grey_rows(40, 32), depth=3),
         "its header claims colour type 0 at 3 bits, which PNG has not"),
        ("a palette image without its palette", png(40, 32, grey_rows(40, 32), colour=3),
         "damaged: its palette is missing"),
        ("a colour past the palette",
         png(40, 32, grey_rows(40, 31) + b"\x00" + bytes(39) + b"\x02", colour=3, chunks=[(b"PLTE", bytes(6))]),
         "pixel 39,31 has colour 2 of a palette of 2"),
        ("a colour past the palette, interlaced",
         png(2, 1, b"\x00\x00" + b"\x00\x05", colour=3, interlace=1, chunks=[(b"PLTE", bytes(12))]),
         "pixel 1,0 has colour 5 of a palette of 4"),
        ("image data without its checksum", png(40, 32, b"", compressed=stream[:-4]),
         "cut short: its image data ends before its checksum"),
        ("two palettes", png(2, 1, b"\x00\x00", colour=3, chunks=[(b"PLTE", bytes(6)), (b"PLTE", bytes(6))]),
         "damaged: it has two PLTE chunks"),
        ("a palette in a grey image", png(40, 32, grey_rows(40, 32), chunks=[(b"PLTE", bytes(6))]),
         "damaged: it has a palette (PLTE chunk), which a grey image has not"),
        ("a palette in a grey image with alpha", png(1, 1, b"\x00\x00\xff", colour=4, chunks=[(b"PLTE", bytes(6))]),
         "damaged: it has a palette (PLTE chunk), which a grey image has not"),
        ("a palette after the image data", after_image_data(png(2, 1, b"\x00\x00", colour=3), b"PLTE", bytes(6)),
         "damaged: its PLTE chunk comes after its image data"),
        ("a suggested palette after the image data", after_image_data(png(1, 1, b"\x00" + bytes(3), colour=2),
                                                                      b"PLTE", bytes(6)),
         "damaged: its PLTE chunk comes after its image data"),
        ("a palette of no whole colours", png(2, 1, b"\x00\x00", colour=3, chunks=[(b"PLTE", bytes(7))]),
         "damaged: its PLTE chunk is 7 bytes, not 3 for each of 1 to 256 colours"),
        ("a palette of 257 colours", png(2, 1, b"\x00\x00", colour=3, chunks=[(b"PLTE", bytes(771))]),
         "damaged: its PLTE chunk is 771 bytes, not 3 for each of 1 to 256 colours"),
        ("transparency before the palette",
         png(2, 1, b"\x00\x00", colour=3, chunks=[(b"tRNS", b"\x00"), (b"PLTE", bytes(6))]),
         "damaged: its tRNS chunk comes before its palette"),
        ("transparency for more colours than the palette has",
         png(2, 1, b"\x00\x00", colour=3, chunks=[(b"PLTE", bytes(6)), (b"tRNS", bytes(3))]),
         "damaged: its tRNS chunk has 3 entries, more than the 2 colours of its palette"),
        ("transparency after the image data", after_image_data(png(40, 32, grey_rows(40, 32)), b"tRNS", bytes(2)),
         "damaged: its tRNS chunk comes after its image data"),
        ("two transparencies", png(40, 32, grey_rows(40, 32), chunks=[(b"tRNS", bytes(2)), (b"tRNS", bytes(2))]),
         "damaged: it has two tRNS chunks"),
        ("transparency of an RGB colour in a grey image", png(40, 32, grey_rows(40, 32), chunks=[(b"tRNS", bytes(6))]),
         "damaged: its tRNS chunk is 6 bytes, not 2"),
        ("transparency in an image with alpha", png(1, 1, b"\x00" + bytes(4), colour=6, chunks=[(b"tRNS", bytes(6))]),
         "damaged: it has a tRNS chunk, which an image with an alpha channel has not"),
        ("a critical chunk of a kind not known", png(40, 32, grey_rows(40, 32), chunks=[(b"XYZW", b"")]),
         "a XYZW chunk, which img2bitmap does not know, and without which the image cannot be read"),
        ("a filter type past 4", png(40, 32, b"\x05" + bytes(40) + grey_rows(40, 31)),
         "row 0 of its image data has an unknown filter type 5"),
        ("two headers", good[:33] + good[8:33] + good[33:], "damaged: it has two IHDR chunks"),
        ("a chunk before its header", good[:8] + chunk(b"tEXt", b"a\x00b") + good[8:],
         "damaged: its first chunk is not IHDR"),
    ]


ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def packed(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in samples)
    if depth == 8:
        return bytes(samples)
    per_byte = 8 // depth
    samples = samples + [0] * (-len(samples) % per_byte)
    return bytes(sum(v << (8 - depth * (k + 1)) for k, v in enumerate(samples[at:at + per_byte]))
                 for at in range(0, len(samples), per_byte))


def filtered_rows(pixels, depth, interlace, filters):
    """Raw PNG image data of rows of pixels (each a list of samples): each
    pass's rows filtered with the next of filters in turn."""
    height, width, channels = len(pixels), len(pixels[0]), len(pixels[0][0])
    step = max(1, depth * channels // 8)
    out, count = bytearray(), 0
    for x0, y0, dx, dy in ADAM7 if interlace else ((0, 0, 1, 1),):
        previous = None
        for y in range(y0, height, dy):
            row = packed([s for x in range(x0, width, dx) for s in pixels[y][x]], depth)
            if not row:
                continue
            kind = filters[count % len(filters)]
            count += 1
            line = bytearray([kind])
            for at, value in enumerate(row):
                a = row[at - step] if at >= step else 0
                b = previous[at] if previous else 0
                c = previous[at - step] if previous and at >= step else 0
                line.append((value - (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 255)
            out += line
            previous = row
    return bytes(out)


def png_of_bits(bits, generator, colour, depth, interlace=0, filters=(0, 1, 2, 3, 4)):
    """A PNG of a picture's bits put together here: each set cell a dark
    sample or palette entry, each clear one a light one, all different,
    that every filter has something to predict."""
    top = (1 << depth) - 1
    palette = b""
    if colour == 3:
        entries = 1 << depth
        palette = b"".join(bytes([k * 100 // entries] * 3) if k < entries // 2 else bytes([155 + k * 100 // entries] * 3)
                           for k in range(entries))

        def sample(bit):
            half = (1 << depth) // 2
            return [generator.randrange(0, half) if bit else generator.randrange(half, 1 << depth)]
    else:
        channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]

        def sample(bit):
            value = generator.randrange(0, top * 3 // 10 + 1) if bit else generator.randrange(-(-top * 7 // 10), top + 1)
            grey = [value] * (3 if channels >= 3 else 1)
            return grey + ([generator.randrange(top // 2 + 1, top + 1)] if channels in (2, 4) else [])
    pixels = [[sample(bit) for bit in row] for row in bits]
    return png(len(bits[0]), len(bits), filtered_rows(pixels, depth, interlace, filters), depth, colour,
               [(b"PLTE", palette)] if palette else (), interlace)


def split_image_data(image, sizes, trailing=b""):
    """The PNG with its one IDAT chunk's data split in pieces of the given
    sizes (0 for an empty chunk), the rest in a last one, bytes after the
    zlib stream in that last one."""
    idat = image.index(b"IDAT") - 4
    length = struct.unpack(">I", image[idat:idat + 4])[0]
    data = image[idat + 8:idat + 8 + length] + trailing
    pieces = []
    for size in sizes:
        pieces.append(data[:size])
        data = data[size:]
    pieces.append(data)
    return image[:idat] + b"".join(chunk(b"IDAT", piece) for piece in pieces) + image[idat + 12 + length:]


class DeflateBits:
    """A deflate stream's bits: fields from their lowest bit, codes from
    their highest."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, count):
        value = 0
        for bit in range(count):
            value |= (self.data[self.at >> 3] >> (self.at & 7) & 1) << bit
            self.at += 1
        return value

    def symbol(self, code):
        value = length = 0
        while (length, value) not in code:
            value, length = value << 1 | self.take(1), length + 1
        return code[length, value]


def canonical_code(lengths):
    """(length, code) to symbol, for each symbol's code length."""
    code, value = {}, 0
    for length in range(1, 16):
        for symbol, its_length in enumerate(lengths):
            if its_length == length:
                code[length, value] = symbol
                value += 1
        value <<= 1
    return code


CODE_LENGTH_ORDER = (16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15)


def dynamic_codes(bits):
    literal_count, distance_count, length_count = bits.take(5) + 257, bits.take(5) + 1, bits.take(4) + 4
    code_lengths = [0] * 19
    for symbol in CODE_LENGTH_ORDER[:length_count]:
        code_lengths[symbol] = bits.take(3)
    code_lengths = canonical_code(code_lengths)
    lengths = []
    while len(lengths) < literal_count + distance_count:
        symbol = bits.symbol(code_lengths)
        if symbol < 16:
            lengths.append(symbol)
        elif symbol == 16:
            lengths += lengths[-1:] * (3 + bits.take(2))
        else:
            lengths += [0] * (3 + bits.take(3) if symbol == 17 else 11 + bits.take(7))
    return canonical_code(lengths[:literal_count]), canonical_code(lengths[literal_count:])


def block_types(stream):
    """The types of a zlib stream's blocks, in order: 0 stored, 1 fixed
    codes, 2 dynamic; each block walked to its end, its symbols skipped."""
    bits, types, last = DeflateBits(stream[2:]), [], 0
    while not last:
        last, kind = bits.take(1), bits.take(2)
        types.append(kind)
        if kind == 0:
            bits.at = (bits.at + 7) & ~7
            length = bits.take(16)
            bits.at += 16 + 8 * length
            continue
        literals, distances = (dynamic_codes(bits) if kind == 2 else
                               (canonical_code([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8), canonical_code([5] * 30)))
        while (symbol := bits.symbol(literals)) != 256:
            if symbol > 256:
                length_code = symbol - 257
                bits.take(0 if length_code < 8 or length_code == 28 else (length_code - 4) // 4)
                bits.take(max(0, bits.symbol(distances) // 2 - 1))
    return types


# How zlib writes a block of each type, 0 stored, 1 fixed codes, 2 dynamic
# (for rows of few byte values, whose codes are short): level, strategy.
ZLIB_BLOCKS = {0: (0, zlib.Z_DEFAULT_STRATEGY), 1: (6, zlib.Z_FIXED), 2: (6, zlib.Z_HUFFMAN_ONLY)}


def flushed_image_data(rows, types):
    """A zlib stream of the rows, each deflated by zlib into a block of the
    next of types in turn and flushed whole (zlib's full flush, which adds
    an empty stored block and keeps nothing of the rows before): the same
    stream as zlib's own, its strategy changed between the rows."""
    stream = b"\x78\x01"
    for number, row in enumerate(rows):
        level, strategy = ZLIB_BLOCKS[types[number % len(types)]]
        deflater = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
        last = number == len(rows) - 1
        stream += deflater.compress(row) + deflater.flush(zlib.Z_FINISH if last else zlib.Z_FULL_FLUSH)
    return stream + struct.pack(">I", zlib.adler32(b"".join(rows)))


class PngStructure(Case):
    """PNGs put together here, as encoders make them, each read as the
    picture it holds."""

    def test_every_filter_at_every_depth(self):
        generator = random.Random(5)
        bits = PICTURES["glyphs"]
        for colour, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
            for depth in depths:
                for interlace in (0, 1):
                    for filters in ((0, 1, 2, 3, 4), (4, 3, 2, 1)):
                        with self.subTest(colour=colour, depth=depth, interlace=interlace, filters=filters):
                            self.assert_reads(png_of_bits(bits, generator, colour, depth, interlace, filters), bits,
                                              BY_THRESHOLD)

    def test_interlaced_images_whose_passes_are_empty(self):
        generator = random.Random(6)
        for width, height in ((1, 1), (2, 1), (5, 3), (3, 7), (9, 9)):
            tile = random_bits(generator, width, height)
            expected = [[tile[row][column] if row < height and column < width else 0 for column in range(CELLS)]
                        for row in range(ROWS)]
            for colour, depth in ((0, 1), (3, 2), (6, 16)):
                with self.subTest(size=(width, height), colour=colour, depth=depth):
                    self.assert_reads(png_of_bits(tile, generator, colour, depth, 1), expected,
                                      ["--pad", *BY_THRESHOLD])

    def test_image_data_split_among_chunks_and_followed_by_other_bytes(self):
        generator = random.Random(9)
        bits = PICTURES["smiley"]
        image = png_of_bits(bits, generator, 2, 8)
        for what, data in (
                ("an empty first IDAT", split_image_data(image, [0])),
                ("empty IDATs among them", split_image_data(image, [5, 0, 0, 7, 0])),
                ("one byte an IDAT", split_image_data(image, [1] * 200)),
                ("bytes after the zlib stream", split_image_data(image, [], b"after the stream")),
                ("bytes after the zlib stream, in IDATs of their own", split_image_data(image, [30], bytes(40))),
                ("a byte after the zlib stream, split from it", split_image_data(image, [len(image)], b"\x01")),
                ("a suggested palette in an RGB image", png_of_bits(bits, generator, 2, 8)[:33] +
                 chunk(b"PLTE", bytes(range(48))) + png_of_bits(bits, random.Random(9), 2, 8)[33:]),
                ("chunks of kinds not known that may be skipped",
                 after_image_data(image[:33] + chunk(b"exIf", b"MM") + image[33:], b"zzZz", bytes(3)))):
            with self.subTest(what):
                self.assert_reads(data, bits, BY_THRESHOLD)

    def test_image_data_split_by_another_chunk_is_refused(self):
        bits = PICTURES["smiley"]
        image = png_of_bits(bits, random.Random(9), 2, 8)
        stream_size = struct.unpack(">I", image[33:37])[0]
        # libpng refuses the first two, and warns of the last.
        for what, sizes, kind, libpng_refuses in (
                ("text in the middle of the stream", [30], b"tEXt", True),
                ("a chunk of a kind not known", [1], b"zzZz", True),
                ("an empty IDAT after the stream's end", [stream_size], b"tEXt", False)):
            split = split_image_data(image, sizes)
            second = split.index(b"IDAT", 37 + sizes[0]) - 4
            data = split[:second] + chunk(kind, b"a\x00b") + split[second:]
            with self.subTest(what):
                self.assert_refused(data, f"damaged: a {kind.decode()} chunk comes between its IDAT chunks")
                if libpng_refuses:
                    self.assertEqual(subprocess.run(["pngtopnm"], input=data, capture_output=True).returncode, 1)

    def test_blocks_of_each_type_in_turn_each_of_its_own_codes(self):
        # A block of fixed codes after one of dynamic codes, which must not
        # be read with the codes of the one before.
        bits = PICTURES["glyphs"]
        rows = [b"\x00" + bytes(0 if bit else 255 for bit in row) for row in bits]
        for types in ((1, 2), (1, 0, 2)):
            with self.subTest(types=types):
                stream = flushed_image_data(rows, types)
                written = [types[number % len(types)] for number in range(len(rows))]
                # Each row's block, then the full flush's empty stored one.
                self.assertEqual(block_types(stream), [t for kind in written[:-1] for t in (kind, 0)] + written[-1:])
                self.assert_reads(png(40, 32, b"", compressed=stream), bits)


    def test_each_pixel_of_a_block_in_each_pass_is_read(self):
        generator = random.Random(15)
        glyphs = PICTURES["glyphs"]
        palette = [(b"PLTE", bytes(WHITE + BLACK + BLACK + (200, 0, 0)))]

        def png_of(colour, depth, chunks=()):
            return lambda pixels, interlace: png(len(pixels[0]), len(pixels), unfiltered_rows(pixels, depth, interlace),
                                                 depth, colour, chunks, interlace)

        def bmp_of(depth, masks, compression):
            return lambda pixels, interlace: bit_fields_bmp(depth, masks, pixels, compression)

        # (what, how an image is written of rows of pixels, interlaced or
        # not, a set pixel's samples, a clear one's, whether it may be
        # interlaced): each set pixel of a palette's any of its entries of
        # black, which a block may mix; the colours of more than a byte
        # alike in their first.
        for what, write, dark, light, interlaces in (
                ("grey, 1 bit", png_of(0, 1), [[0]], [[1]], (0, 1)),
                ("palette, 2 bits, black twice", png_of(3, 2, palette), [[1], [2]], [[0]], (0, 1)),
                ("palette, 8 bits, black twice", png_of(3, 8, palette), [[1], [2]], [[0]], (0, 1)),
                ("grey, 16 bits", png_of(0, 16), [[0x0101]], [[0xFEFF]], (0, 1)),
                ("RGB, 8 bits", png_of(2, 8), [[20, 90, 20]], [[20, 250, 200]], (0, 1)),
                ("RGBA, 16 bits", png_of(6, 16), [[0x1234, 0x0101, 0x00FF, 65535]], [[0x1200, 65535, 65535, 0]], (0, 1)),
                ("BMP, 5-6-5", bmp_of(16, (0xF800, 0x07E0, 0x001F), 3), [(2, 6, 3)], [(30, 60, 29)], (0,)),
                ("BMP, 24 bits", bmp_of(24, (0xFF0000, 0x00FF00, 0x0000FF), 0), [(20, 90, 20)], [(250, 90, 200)],
                 (0,))):
            for interlace in interlaces:
                def image(bits, k, changed=None):
                    """The bits at k times, the pixel changed, if any, of the
                    other colour."""
                    pixels = [[generator.choice(dark if bit else light) for bit in row] for row in enlarged(bits, k)]
                    if changed:
                        x, y = changed
                        pixels[y][x] = light[0] if pixels[y][x] in dark else dark[0]
                    return write(pixels, interlace)

                with self.subTest(what, interlace=interlace):
                    self.assert_reads(image(glyphs, 3), glyphs)
                # At 9x a block holds pixels of every pass: in each, the last
                # of them, in the last block of a row, whose bytes the row's
                # comparison must reach, and in one between others. Each
                # block is clear, every other set: a pixel set in it is of
                # the colour of any pixel outside it.
                for left, top in ((36, 18), (18, 9)):
                    tile = [[int((column, row) != (left // 9, top // 9)) for column in range(5)] for row in range(3)]
                    padded = [[tile[row][column] if row < 3 and column < 5 else 0 for column in range(CELLS)]
                              for row in range(ROWS)]
                    with self.subTest(what, interlace=interlace, block=(left, top)):
                        self.assert_reads(image(tile, 9), padded, ["--pad", "-s", "9"])
                    for number, (x0, y0, dx, dy) in enumerate(ADAM7):
                        x, y = [(x, y) for y in range(top, top + 9) for x in range(left, left + 9)
                                if x % dx == x0 and y % dy == y0][-1]
                        with self.subTest(what, interlace=interlace, block=(left, top), adam7_pass=number):
                            self.assert_refused(image(tile, 9, (x, y)), mixed_at_a_scale_given(9, left, top),
                                                ["--pad", "-s", "9"])


def pictures_for_sheets(count=6):
    """Pictures of a sheet, each unlike the others."""
    generator = random.Random(66)
    return list(PICTURES.values()) + [random_bits(generator) for _ in range(count - len(PICTURES))]


def netpbm_sheet(frames, across, k, dark, light, right=0, bottom=0):
    """A PPM of two colours: the frames' pictures side by side, across a row,
    by pamcat, enlarged k times by pamenlarge, and right and bottom pixels
    more, white, a third colour, by pnmpad: cells cut off at the edges."""
    generator = random.Random(0)
    with tempfile.TemporaryDirectory() as directory:
        rows = []
        for start in range(0, len(frames), across):
            names = []
            for number, bits in enumerate(frames[start:start + across]):
                names.append(os.path.join(directory, f"{start + number}.ppm"))
                with open(names[-1], "wb") as f:
                    f.write(ppm(bits, generator, [dark], [light]))
            rows.append(os.path.join(directory, f"row{start}.ppm"))
            with open(rows[-1], "wb") as f:
                f.write(subprocess.run(["pamcat", "-leftright", *names], capture_output=True, check=True).stdout)
        whole = subprocess.run(["pamcat", "-topbottom", *rows], capture_output=True, check=True).stdout
    enlarged_sheet = tool("pamenlarge", whole, str(k)) if k > 1 else whole
    return tool("pnmpad", enlarged_sheet, f"-right={right}", f"-bottom={bottom}", "-white")


def unfiltered_rows(pixels, depth, interlace):
    """Raw PNG image data of rows of pixels, each row of each pass filtered
    by nothing."""
    height, width = len(pixels), len(pixels[0])
    out = []
    for x0, y0, dx, dy in ADAM7 if interlace else ((0, 0, 1, 1),):
        for y in range(y0, height, dy):
            row = packed([s for x in range(x0, width, dx) for s in pixels[y][x]], depth)
            if row:
                out.append(b"\x00" + row)
    return b"".join(out)


# Hand-written PNG sheets: (what, colour type, depth, interlaced, the samples
# of a set pixel, of a clear one and of the cut-off cells, and chunks before
# the image data). A clear pixel may be dark but wholly transparent, and the
# cut-off cells are of a third colour or partly transparent: no pixel of
# them is read.
PNG_SHEETS = [
    ("palette, 2 bits", 3, 2, 0, [1], [0], [3],
     [(b"PLTE", bytes((255, 255, 255, 20, 90, 20, 0, 0, 0, 200, 0, 0)))]),
    ("palette, 8 bits, tRNS, interlaced", 3, 8, 1, [7], [2], [9],
     [(b"PLTE", bytes(range(30))), (b"tRNS", bytes((255, 255, 0, 255, 255, 255, 255, 255, 255, 128)))]),
    ("RGBA, 8 bits", 6, 8, 0, [30, 30, 200, 255], [0, 0, 0, 0], [255, 0, 0, 128], []),
    ("RGBA, 16 bits, interlaced", 6, 16, 1, [0x1234, 0x0101, 0x00FF, 65535], [0xFFFF, 0xFFFF, 0xFFFF, 0],
     [0, 0, 0, 32768], []),
    ("grey, 16 bits", 0, 16, 0, [0x0101], [0xFEFF], [0x8000], []),
    ("grey and alpha, 8 bits, interlaced", 4, 8, 1, [0, 255], [255, 255], [0, 100], []),
    ("RGB, 16 bits", 2, 16, 0, [0x7F00, 0, 0x00FF], [0xFF00, 0xFFFF, 0x80FF], [0x7F00, 0, 0x0100], []),
]


def png_sheet(frames, across, k, case, right=0, bottom=0):
    _, colour, depth, interlace, dark, light, cut_off, chunks = case
    down = -(-len(frames) // across)
    blank = [[0] * CELLS for _ in range(ROWS)]
    frames = frames + [blank] * (across * down - len(frames))
    pixels = []
    for row in range(down * ROWS * k + bottom):
        line = []
        for x in range(across * CELLS * k + right):
            frame, y = divmod(row // k, ROWS)
            column, cell = divmod(x // k, CELLS)
            if frame >= down or column >= across:
                line.append(cut_off)
            else:
                line.append(dark if frames[frame * across + column][y][cell] else light)
        pixels.append(line)
    return png(len(pixels[0]), len(pixels), unfiltered_rows(pixels, depth, interlace), depth, colour, chunks,
               interlace)


def frame_corner(number, across, k):
    return number % across * CELLS * k, number // across * ROWS * k


def scale_options(k):
    return ["-s", str(k)] if k > 1 else []


class Sheets(Case):
    """Frames of sheets, at a scale: each read back as the picture it was
    made from, and nothing of the cells cut off at the edges."""

    def assert_frames(self, image, frames, across, k, scale=None):
        scale = scale_options(k) if scale is None else scale
        for number, bits in enumerate(frames):
            with self.subTest(frame=number):
                self.assert_reads(image, bits, [f"--frame={number}", *scale])
                x, y = frame_corner(number, across, k)
                self.assert_reads(image, bits, [f"--at={x},{y}", *scale])

    def test_sheets_made_by_netpbm(self):
        require(self, "pamcat", "pamenlarge", "pnmpad", "pnmtopng", "pamtopng", "ppmtobmp", package="netpbm")
        frames = pictures_for_sheets()
        # A PNG's colour type and whether it is interlaced.
        for what, convert, facts in (("PPM", lambda image: image, None),
                                     ("palette PNG by pnmtopng", lambda image: tool("pnmtopng", image), (3, 0)),
                                     ("RGB PNG by pamtopng", lambda image: tool("pamtopng", image), (2, 0)),
                                     ("interlaced PNG by pnmtopng",
                                      lambda image: tool("pnmtopng", image, "-interlace"), (3, 1)),
                                     ("24-bit BMP by ppmtobmp", lambda image: tool("ppmtobmp", image, "-bpp=24"),
                                      None)):
            for k in (1, 2, 3):
                for across, right, bottom in ((3, 0, 0), (2, 39 * k, 31 * k)):
                    with self.subTest(what, k=k, across=across):
                        image = convert(netpbm_sheet(frames, across, k, (20, 90, 20), (250, 200, 200), right,
                                                     bottom))
                        if facts:
                            self.assertEqual(png_facts(image)[::2][:2], facts)
                        self.assert_frames(image, frames, across, k)

    def test_sheets_written_here(self):
        frames = pictures_for_sheets(5)
        for case in PNG_SHEETS:
            for k in (1, 2, 3):
                with self.subTest(case[0], k=k):
                    image = png_sheet(frames, 2, k, case, right=40 * k - 1, bottom=7)
                    self.assertEqual(png_facts(image)[:3], case[1:4])
                    self.assert_frames(image, frames, 2, k)

    def test_a_sheet_of_one_frame_is_the_picture(self):
        bits = PICTURES["glyphs"]
        for k in (1, 3):
            with self.subTest(k=k):
                image = png_sheet([bits], 1, k, PNG_SHEETS[2])
                self.assert_reads(image, bits, ["--frame=0", *scale_options(k)])
                self.assert_reads(image, bits, scale_options(k))
                self.assert_reads(image, bits)

    def test_frames_are_at_1x_or_at_the_scale_given(self):
        frames = pictures_for_sheets(4)
        image = png_sheet(frames, 2, 2, PNG_SHEETS[0])
        # At 1x, frame 1 is the right half of the first picture at 2x.
        right_half = [row[CELLS:] for row in enlarged(frames[0], 2)[:ROWS]]
        self.assert_reads(image, right_half, ["--frame=1", "-s", "1"])
        self.assert_frames(image, frames, 2, 2, ["--scale=2"])

    def test_a_sheet_drawn_at_a_scale_is_refused_without_one(self):
        frames = pictures_for_sheets(4)
        # A 1x sheet whose pictures are drawn in 2 x 2 blocks, but for one
        # pixel of its last frame.
        blocky = enlarged(random_bits(random.Random(4), 40, 32), 2)
        one_pixel = [row[:] for row in blocky]
        one_pixel[63][79] ^= 1
        quarter = lambda bits, x, y: [row[x:x + CELLS] for row in bits[y:y + ROWS]]
        blank = [[0] * CELLS for _ in range(ROWS)]
        sheet_2x = png_sheet(frames, 2, 2, PNG_SHEETS[0])
        right_half = enlarged(frames[1], 2)
        # (what, the image and its size, the options, the scale it looks
        # drawn at, or else the picture it reads)
        for what, image, size, arguments, drawn in (
                ("2x", sheet_2x, (160, 128), ["--frame=1"], 2),
                ("2x, a part", sheet_2x, (160, 128), ["--at=40,0"], 2),
                ("2x, its first frame", sheet_2x, (160, 128), ["--frame=0"], 2),
                ("3x, interlaced", png_sheet(frames[:2], 2, 3, PNG_SHEETS[3]), (240, 96), ["--frame=1"], 3),
                # Of 2 x 2 blocks too, the largest told.
                ("4x", png_sheet(frames[:2], 2, 4, PNG_SHEETS[2]), (320, 128), ["--at=0,0"], 4),
                ("2x, a border of whole blocks", netpbm_sheet(frames, 2, 2, BLACK, WHITE, 2, 4), (162, 132),
                 ["--frame=3"], 2),
                ("2x, a border of a pixel", netpbm_sheet(frames, 2, 2, BLACK, WHITE, 1, 0), (161, 128), ["--frame=3"],
                 quarter(right_half, CELLS, 0)),
                ("1x, drawn in blocks", pbm(blocky), (80, 64), ["--frame=1"], 2),
                ("1x, drawn in blocks but for a pixel", pbm(one_pixel), (80, 64), ["--frame=1"],
                 quarter(blocky, CELLS, 0)),
                ("1x, drawn in blocks but for a pixel, a part", pbm(one_pixel), (80, 64), ["--at=40,32"],
                 quarter(one_pixel, CELLS, ROWS)),
                ("of one colour", pbm([[0] * 80] * 64), (80, 64), ["--frame=3"], blank),
                ("given -s 1", sheet_2x, (160, 128), ["--frame=2", "-s", "1"], quarter(right_half, 0, 0))):
            with self.subTest(what, arguments=arguments):
                if isinstance(drawn, int):
                    self.assert_refused(image, f"the image is {size[0]} x {size[1]} pixels, made of {drawn} x "
                                               f"{drawn} blocks each of one colour: it looks drawn at {drawn}x; give "
                                               f"-s {drawn} to read it at {drawn}x, or -s 1 to read each pixel",
                                        arguments)
                else:
                    self.assert_reads(image, drawn, arguments)

    def test_how_many_frames_a_sheet_holds(self):
        pbm_of = lambda width, height: pbm([[0] * width for _ in range(height)])
        for (width, height), arguments, message in (
                ((160, 128), ["--frame=16"], "the image is 160 x 128 pixels: 16 frames of 40 x 32, 4 a row, numbered "
                                             "0 to 15; there is no frame 16"),
                ((199, 63), ["--frame=4"], "the image is 199 x 63 pixels: 4 frames of 40 x 32, 4 a row, numbered "
                                           "0 to 3; there is no frame 4"),
                ((40, 32), ["--frame=1"], "the image is 40 x 32 pixels: 1 frame of 40 x 32, 1 a row, numbered 0 to "
                                          "0; there is no frame 1"),
                ((80, 64), ["--frame=1", "-s", "2"], "the image is 80 x 64 pixels: 1 frame of 80 x 64 at 2x, 1 a row, "
                                                     "numbered 0 to 0; there is no frame 1"),
                ((480, 95), ["--frame=2", "--scale=3"], "the image is 480 x 95 pixels: no frame of 120 x 96 at 3x; "
                                                        "there is no frame 2"),
                ((39, 320), ["--frame=0"], "the image is 39 x 320 pixels: no frame of 40 x 32; there is no frame 0"),
                ((40, 32), ["--frame=4294967295"],
                 "the image is 40 x 32 pixels: 1 frame of 40 x 32, 1 a row, numbered 0 to 0; there is no frame "
                 "4294967295")):
            with self.subTest(size=(width, height), arguments=arguments):
                self.assert_refused(pbm_of(width, height), message, arguments)

    def test_the_frame_is_refused_by_the_header_before_any_pixel_is_decoded(self):
        # Its data are no zlib stream, and are never inflated.
        claiming = png(16384, 16384, b"", 8, 6, compressed=bytes(1 << 20))
        self.assert_refused(claiming, "the image is 16384 x 16384 pixels: 209408 frames of 40 x 32, 409 a row, "
                                      "numbered 0 to 209407; there is no frame 209408", ["--frame=209408"])
        self.assert_refused(claiming, "the image is 16384 x 16384 pixels: 8262 frames of 200 x 160 at 5x, 81 a "
                                      "row, numbered 0 to 8261; there is no frame 9000", ["--frame=9000", "-s5"])
        # A frame it holds, but its pixels are more than are decoded.
        self.assert_refused(claiming, "its 16384 x 16384 pixels take 1025 MiB decoded, more than the 60 MiB that "
                                      "img2bitmap decodes: crop it, or save it with fewer bits a pixel",
                            ["--frame=209407"])
        self.assert_refused(claiming, "the 800 x 640 pixels at 15585,0 go past the edge of the 16384 x 16384 "
                                      "pixels: X can be 0 to 15584 and Y 0 to 15744", ["--at=15585,0", "-s", "20"])

    def test_a_block_of_two_colours_at_the_right_of_a_part_is_named(self):
        require(self, "pnmtopng", package="netpbm")
        bits = PICTURES["glyphs"]
        # At 2x, at 3,1 of a PBM, whose bytes do not start where the part
        # does: the right-hand block of the first row differs in the last
        # pixel of its second line.
        pixels = [[0] * 90 for _ in range(70)]
        for y, row in enumerate(enlarged(bits, 2)):
            pixels[1 + y][3:83] = row
        pixels[2][82] ^= 1
        self.assert_refused(tool("pnmtopng", pbm(pixels)), mixed_at_a_scale_given(2, 81, 1), ["--at=3,1", "-s", "2"])

    def test_a_scale_given(self):
        bits = PICTURES["smiley"]
        for k in (1, 2, 5):
            with self.subTest(k=k):
                image = png_sheet([bits], 1, k, PNG_SHEETS[4])
                self.assert_reads(image, bits, ["-s", str(k)])
                self.assert_reads(image, bits, [f"--scale={k}"])
        image = png_sheet([bits], 1, 2, PNG_SHEETS[4])
        for arguments, message in (
                (["-s", "1"], "the image is 80 x 64 pixels, not the 40 x 32 of a picture: give -s the scale it was "
                              "exported at, or take 40 x 32 pixels of it with --at=X,Y or a frame of it with "
                              "--frame=N"),
                (["-s", "3"], "the image is 80 x 64 pixels, smaller than the 120 x 96 at 3x of a picture: give --pad "
                              "to draw it at the top-left corner"),
                (["-s", "3", "--pad"], "the image is 80 x 64 pixels, not of whole 3 x 3 blocks: export it at 3x, or "
                                       "give -s the scale it was exported at")):
            with self.subTest(arguments=arguments):
                self.assert_refused(image, message, arguments)

    def test_a_smaller_image_at_a_scale_is_padded(self):
        generator = random.Random(12)
        tile = random_bits(generator, 16, 8)
        expected = [[tile[row][column] if row < 8 and column < 16 else 0 for column in range(CELLS)]
                    for row in range(ROWS)]
        for k in (1, 2, 3):
            with self.subTest(k=k):
                image = tool("pnmtopng", tool("pamenlarge", pbm(tile), str(k)))
                self.assert_reads(image, expected, ["--pad", "-s", str(k)])

    def test_a_block_of_two_colours_in_a_frame_is_named(self):
        frames = pictures_for_sheets(4)
        image = bytearray(netpbm_sheet(frames, 2, 2, (0, 0, 0), (255, 255, 255)))
        header = len(image) - 160 * 128 * 3
        # Pixel 83,70 of frame 3, whose block starts at 82,70, made another
        # colour; frame 2 beside it is whole.
        image[header + (70 * 160 + 83) * 3:header + (70 * 160 + 83) * 3 + 3] = b"\x10\x10\x10"
        image = bytes(image)
        self.assert_refused(image, mixed_at_a_scale_given(2, 82, 70), ["--frame=3", "-s", "2"])
        # With a threshold, the block is read by its mean: a dark pixel
        # among three of one colour leaves the cell as it was.
        self.assert_reads(image, frames[3], ["--frame=3", "-s", "2", "-t", "50"])
        self.assert_reads(image, frames[2], ["--frame=2", "-s", "2"])


def guessed_summary(count, what="pixel", here=""):
    noun = what if count == 1 else what + "s"
    if what != "pixel":
        noun += " (each by its top-left pixel)"
    return (f"{count} {noun} would be guessed: a picture's pixels are each wholly opaque or wholly transparent, and "
            f"of two opaque colours at most{here}; mend them, or give -t PERCENT to read every pixel by its "
            f"lightness against PERCENT of white")


def ppm_of_colours(colours):
    """A P6 of rows of (red, green, blue)."""
    return pnm(b"P6", len(colours[0]), len(colours), 255, [s for row in colours for pixel in row for s in pixel])


def painted(bits, set_colour, clear_colour, changed=()):
    """A picture's pixels in two colours, each (x, y, colour) of changed
    then given its own."""
    pixels = [[set_colour if bit else clear_colour for bit in row] for row in bits]
    for x, y, colour in changed:
        pixels[y][x] = colour
    return pixels


def rgba_png(pixels, maxval=255):
    return tool("pamtopng", pam(len(pixels[0]), len(pixels), maxval, b"RGB_ALPHA",
                                [pixel for row in pixels for pixel in row]))


def guessed_image():
    """A picture of two colours but for a grey pixel at 7,3."""
    return ppm_of_colours(painted(PICTURES["smiley"], (0, 0, 0), (255, 255, 255), [(7, 3, (128, 128, 128))]))


BLACK, WHITE, GREY = (0, 0, 0), (255, 255, 255), (128, 128, 128)


class Guesses(Case):
    """Without -t, the pixels read must be exact, or they are named, each
    by its place in the image, and no picture is written."""

    def assert_guessed(self, image, summary, lines, arguments=(), more=0):
        result = img2bitmap(image, arguments)
        expected = [summary] + lines + ([f"and {more} more"] if more else [])
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (1, b"", "".join(f"img2bitmap: <stdin>: {line}\n" for line in expected)))

    def test_each_kind_of_pixel_that_would_be_guessed(self):
        require(self, "pamtopng", package="netpbm")
        smiley = PICTURES["smiley"]
        # Most of its pixels are clear.
        self.assertGreater(sum(row.count(0) for row in smiley), sum(row.count(1) for row in smiley))
        clear_first = ", here 255,255,255 and 0,0,0"
        transparent = (255, 255, 255, 0)
        grey = pnm(b"P5", CELLS, ROWS, 255, [0 if bit else 255 for bit in flat(smiley)])
        grey = grey[:-CELLS * ROWS] + bytes(128 if (x, y) == (5, 6) else 0 if bit else 255
                                            for y, row in enumerate(smiley) for x, bit in enumerate(row))
        palette = png(CELLS, ROWS, b"".join(b"\x00" + bytes(2 if (x, y) == (0, 0) else bit for x, bit in enumerate(row))
                                            for y, row in enumerate(smiley)), 8, 3,
                      [(b"PLTE", bytes(WHITE + BLACK + BLACK)), (b"tRNS", b"\xff\xff\x80")])
        for what, image, lines, here in (
                ("a third colour", guessed_image(), ["7,3: a third colour, 128,128,128"], clear_first),
                ("a third and a fourth colour, in the order they are read",
                 ppm_of_colours(painted(smiley, BLACK, WHITE, [(30, 20, (200, 0, 0)), (39, 3, GREY), (0, 31, GREY)])),
                 ["39,3: a third colour, 128,128,128", "30,20: a third colour, 200,0,0",
                  "0,31: a third colour, 128,128,128"], clear_first),
                ("a third grey", grey, ["5,6: a third colour, grey 128"], ", here grey 255 and grey 0"),
                ("half transparent", rgba_png(painted(smiley, BLACK + (255,), transparent, [(12, 9, BLACK + (128,))])),
                 ["12,9: partly transparent, alpha 128 of 255"], ""),
                ("nearly opaque, at 16 bits",
                 rgba_png(painted(smiley, (0, 0, 0, 65535), (0, 0, 0, 0), [(39, 31, (0, 0, 0, 65534))]), 65535),
                 ["39,31: partly transparent, alpha 65534 of 65535"], ""),
                ("nearly transparent, beside a third colour",
                 rgba_png(painted(smiley, BLACK + (255,), WHITE + (255,), [(1, 0, (9, 9, 9, 1)), (2, 0, GREY + (255,))])),
                 ["1,0: partly transparent, alpha 1 of 255", "2,0: a third colour, 128,128,128"], clear_first),
                ("a palette's colour half transparent", palette, ["0,0: partly transparent, alpha 128 of 255"], "")):
            with self.subTest(what):
                self.assert_guessed(image, guessed_summary(len(lines), here=here), lines)
                result = img2bitmap(image, ["-t", "50"])
                self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_an_anti_aliased_edge_is_named_where_it_is(self):
        require(self, "rsvg-convert", "pngtopam", package="librsvg2-bin netpbm")
        circle = '<circle cx="20" cy="16" r="10.3" fill="black"/>'
        for what, background in (("on white", '<rect width="40" height="32" fill="white"/>'),
                                 ("on nothing", "")):
            with self.subTest(what), tempfile.TemporaryDirectory() as directory:
                source = os.path.join(directory, "circle.svg")
                with open(source, "w") as f:
                    f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="40" height="32">{background}{circle}</svg>')
                image = subprocess.run(["rsvg-convert", source], capture_output=True, check=True, timeout=60).stdout
                # The pixels of the edge, as netpbm reads them: neither black
                # nor the background.
                pam_image = tool("pngtopam", image, "-alphapam")
                samples = pam_image[pam_image.index(b"ENDHDR\n") + 7:]
                edge = [(at % CELLS, at // CELLS) for at in range(CELLS * ROWS)
                        if samples[at * 4:at * 4 + 4] not in (b"\0\0\0\xff", b"\xff\xff\xff\xff" if background else b"")
                        and (background or samples[at * 4 + 3] != 0)]
                self.assertGreater(len(edge), 30)
                for x, y in edge:
                    self.assertLess(abs(((x + 0.5 - 20) ** 2 + (y + 0.5 - 16) ** 2) ** 0.5 - 10.3), 1.5, (x, y))
                result = img2bitmap(image)
                lines = result.stderr.decode().splitlines()
                self.assertEqual(result.returncode, 1)
                self.assertEqual(lines[0], "img2bitmap: <stdin>: " + guessed_summary(
                    len(edge), here=", here 255,255,255 and 0,0,0" if background else ""))
                self.assertEqual([tuple(int(v) for v in line.split(": ")[2].split(",")) for line in lines[1:21]],
                                 edge[:20])
                self.assertEqual(lines[21:], [f"img2bitmap: <stdin>: and {len(edge) - 20} more"])

    def test_a_few_tens_are_named_then_how_many_more(self):
        for count, more in ((19, 0), (20, 0), (21, 1), (1280 - 2, 1258)):
            with self.subTest(count=count):
                # Black and white at the first two pixels, then greys of
                # their own.
                colours = [BLACK, WHITE] + [(at % 250 + 1, at // 250 + 1, 3) for at in range(count)]
                colours += [WHITE] * (CELLS * ROWS - len(colours))
                image = ppm_of_colours([colours[y * CELLS:(y + 1) * CELLS] for y in range(ROWS)])
                lines = [f"{(at + 2) % CELLS},{(at + 2) // CELLS}: a third colour, {at % 250 + 1},{at // 250 + 1},3"
                         for at in range(min(count, 20))]
                here = ", here 255,255,255 and 0,0,0" if CELLS * ROWS - count - 1 > 1 else ", here 0,0,0 and 255,255,255"
                self.assert_guessed(image, guessed_summary(count, here=here), lines, more=more)

    def test_a_clean_frame_beside_one_that_is_not(self):
        frames = pictures_for_sheets(3)
        # Three frames at 2x, in a palette of white, black and grey; frame 1's
        # cell 3,2, the block at 86,4, grey.
        pixels = [[[1] if frames[x // 80][y // 2][x % 80 // 2] else [0] for x in range(240)] for y in range(64)]
        for x, y in ((86, 4), (87, 4), (86, 5), (87, 5)):
            pixels[y][x] = [2]
        image = png(240, 64, unfiltered_rows(pixels, 2, 0), 2, 3, [(b"PLTE", bytes(WHITE + BLACK + GREY))])
        for arguments, expected in ((["--frame=0", "-s", "2"], frames[0]), (["--frame=2", "-s", "2"], frames[2]),
                                    (["--at=0,0", "-s", "2"], frames[0])):
            with self.subTest(arguments=arguments):
                self.assert_reads(image, expected, arguments)
        here = ", here 255,255,255 and 0,0,0"
        grey = "a third colour, 128,128,128"
        for arguments, summary, lines in (
                (["--frame=1", "-s", "2"], guessed_summary(1, "2 x 2 block", here), [f"86,4: {grey}"]),
                (["--at=80,0", "--scale=2"], guessed_summary(1, "2 x 2 block", here), [f"86,4: {grey}"]),
                # At 1x, the block is 4 pixels of their own.
                (["--frame=2", "-s", "1"], guessed_summary(4, here=here),
                 [f"86,4: {grey}", f"87,4: {grey}", f"86,5: {grey}", f"87,5: {grey}"])):
            with self.subTest(arguments=arguments):
                self.assert_guessed(image, summary, lines, arguments)

    def test_clean_images_are_read_by_the_threshold(self):
        require(self, "pamtopng", package="netpbm")
        bits = PICTURES["glyphs"]
        generator = random.Random(3)
        empty = [[0] * CELLS for _ in range(ROWS)]
        full = [[1] * CELLS for _ in range(ROWS)]
        inverse = [[1 - bit for bit in row] for row in bits]
        for what, image, arguments, expected in (
                ("one colour, light", ppm_of_colours(painted(bits, WHITE, WHITE)), [], empty),
                ("one colour, dark", ppm_of_colours(painted(bits, BLACK, BLACK)), [], full),
                ("one colour, dark, inverted", ppm_of_colours(painted(bits, BLACK, BLACK)), ["-i"], empty),
                ("two colours", ppm_of_colours(painted(bits, (120, 20, 20), (180, 250, 180))), [], bits),
                ("two colours, inverted", ppm_of_colours(painted(bits, (120, 20, 20), (180, 250, 180))), ["-i"],
                 inverse),
                ("one colour on transparent pixels of any colour",
                 rgba_png([[(20, 90, 20, 255) if bit else tuple(generator.randrange(256) for _ in range(3)) + (0,)
                            for bit in row] for row in bits]), [], bits),
                ("two colours and transparent pixels",
                 rgba_png([[(0, 0, 0, 255) if bit else (255, 255, 255, 255) if x < 20 else (0, 0, 0, 0)
                            for x, bit in enumerate(row)] for row in bits]), [], bits),
                # Both dark: the threshold sets both, as ever.
                ("two dark colours", ppm_of_colours(painted(bits, BLACK, (60, 60, 60))), [], full),
                ("two dark colours, by a threshold of 20", ppm_of_colours(painted(bits, BLACK, (60, 60, 60))),
                 ["-t", "20"], bits)):
            with self.subTest(what):
                self.assert_reads(image, expected, arguments)

    def test_only_the_pixels_read_must_be_exact(self):
        bits = PICTURES["smiley"]
        # A grey pixel beside the 40 x 32 read, and one in the cells of a
        # sheet that are cut off.
        pixels = painted([row + [0] for row in bits] + [[0] * 41], BLACK, WHITE, [(40, 3, GREY), (5, 32, GREY)])
        image = ppm_of_colours(pixels)
        self.assert_reads(image, bits, ["--at=0,0"])
        self.assert_reads(image, bits, ["--frame=0"])
        self.assert_guessed(image, guessed_summary(2, here=", here 255,255,255 and 0,0,0"),
                            ["40,3: a third colour, 128,128,128", "5,32: a third colour, 128,128,128"], ["--at=1,1"])


# Blocks of 3 x 3 pixels read by their mean: (what, the nine pixels as
# (grey, alpha) row after row, the threshold, inverted, set). A black pixel
# is 0 of lightness and a white one 1; one less than half opaque counts as
# white, or inverted as black. Each is on the threshold's edge, so that a
# pixel more or less in the mean, or the mean over one more or fewer,
# changes it.
B, W, CLEAR, FAINT = (0, 255), (255, 255), (0, 0), (0, 127)
MEAN_BLOCKS = [
    ("four black of nine, 5/9 white below 56 %", [B] * 4 + [W] * 5, 56, False, 1),
    ("four black of nine, 5/9 white not below 55 %", [B] * 4 + [W] * 5, 55, False, 0),
    ("five black of nine, 4/9 white below 45 %", [W] * 4 + [B] * 5, 45, False, 1),
    ("five black of nine, 4/9 white not below 44 %", [W] * 4 + [B] * 5, 44, False, 0),
    ("the last pixel black, 8/9 white below 89 %", [W] * 8 + [B], 89, False, 1),
    ("the last pixel black, 8/9 white not below 88 %", [W] * 8 + [B], 88, False, 0),
    ("the first pixel white, 1/9 white below 12 %", [W] + [B] * 8, 12, False, 1),
    ("the first pixel white, 1/9 white not below 11 %", [W] + [B] * 8, 11, False, 0),
    ("grey 128 in each, 128/255 below 51 %", [(128, 255)] * 9, 51, False, 1),
    ("grey 128 in each, 128/255 not below 50 %", [(128, 255)] * 9, 50, False, 0),
    ("five clear of nine count as white", [B] * 4 + [CLEAR] * 5, 56, False, 1),
    ("five faint of nine count as white", [B] * 4 + [FAINT] * 5, 55, False, 0),
    ("inverted, four white of nine, 4/9 not below 44 %", [W] * 4 + [B] * 5, 44, True, 1),
    ("inverted, four white of nine, 4/9 below 45 %", [W] * 4 + [B] * 5, 45, True, 0),
    ("inverted, five clear of nine count as black", [W] * 4 + [CLEAR] * 5, 45, True, 0),
    ("inverted, at 0 % a block of one black pixel is set", [B] + [CLEAR] * 8, 0, True, 1),
    ("inverted, at 0 % a wholly clear block is not", [CLEAR] * 9, 0, True, 0),
    ("at 100 % a white block is not", [W] * 9, 100, False, 0),
]


def block_row(blocks, k):
    """RGBA pixels of k rows: blocks of k x k side by side, each given as
    its k * k (grey, alpha) row after row."""
    return [[(*[block[y * k + x][0]] * 3, block[y * k + x][1]) for block in blocks for x in range(k)]
            for y in range(k)]


def art_frames():
    """Eight frames of pixel art as ImageMagick draws shapes: (kind, the
    numbers of their points and sizes at 1x) each."""
    return [
        [("circle", 20, 16, 12)],
        [("ellipse", 19, 15, 15, 9)],
        [("rectangle", 4, 4, 35, 27)],
        [("rectangle", 2, 3, 37, 28), ("circle", 20, 16, 9)],
        [("circle", 9, 9, 6), ("circle", 30, 22, 8), ("ellipse", 30, 6, 8, 3)],
        [("ellipse", 20, 16, 18, 2), ("ellipse", 20, 16, 2, 14)],
        [("circle", 11, 11, 10), ("rectangle", 30, 0, 39, 31)],
        [],
    ]


def draw_arguments(shapes, k, offset):
    """ImageMagick's -draw arguments for the shapes at k times, the frame's
    top-left pixel at offset. ImageMagick takes a point for a pixel's
    centre and fills half a pixel past a shape's edge: at k times, a point
    at 1x is the centre of its block, and a shape reaches half a block past
    its edge, as at 1x it reaches half a pixel."""
    arguments = []
    grown = (k - 1) / 2
    for kind, *numbers in shapes:
        if kind == "rectangle":
            left, top, right, bottom = numbers
            corners = (k * left + offset[0], k * top + offset[1], k * right + k - 1 + offset[0],
                       k * bottom + k - 1 + offset[1])
            arguments += ["-draw", "rectangle {:g},{:g} {:g},{:g}".format(*corners)]
        else:
            x, y, *radii = numbers
            centre = (k * x + grown + offset[0], k * y + grown + offset[1])
            radii = [k * radius + grown for radius in radii] * (2 if kind == "circle" else 1)
            arguments += ["-draw", "ellipse {:g},{:g} {:g},{:g} 0,360".format(*centre, *radii)]
    return arguments


def drawn_sheet(frames, across, k, antialias, width=CELLS, height=ROWS):
    """A PNG of RGBA of the frames, black on clear, across a row, drawn by
    ImageMagick at k times, antialiased or not."""
    down = -(-len(frames) // across)
    arguments = ["-size", f"{across * width * k}x{down * height * k}", "xc:none",
                 "-antialias" if antialias else "+antialias", "-fill", "black", "-stroke", "none"]
    for number, shapes in enumerate(frames):
        arguments += draw_arguments(shapes, k, (number % across * width * k, number // across * height * k))
    return tool("convert-im6.q16", b"", *arguments, "PNG32:-")


def coverage(image, width, height, k):
    """How much of each cell's k x k block of an image of black on clear
    is drawn: the share of its pixels at least half opaque."""
    pixels = bits_of(img2bitmap(image, [f"--size={width}x{height}", "-t", "50"]).stdout, height)
    return [[sum(pixels[y * k + dy][x * k + dx] for dy in range(k) for dx in range(k)) / k ** 2
             for x in range(width // k)] for y in range(height // k)]


class Means(Case):
    """A threshold at a scale: each block read as one pixel of its mean."""

    def test_a_block_by_the_mean_of_its_pixels(self):
        # Beside each block, one of the other colour, which a mean that took
        # a pixel of its neighbour would show.
        for what, block, threshold, invert, expected in MEAN_BLOCKS:
            with self.subTest(what):
                other = [W if pixel == B else B for pixel in block]
                image = rgba_png(block_row([block, other], 3))
                arguments = ["--size=2x1", "-s", "3", "-t", str(threshold), *(["-i"] if invert else [])]
                result = img2bitmap(image, arguments)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout[:1], b"o" if expected else b".")
        # Told by the image's size too, and at 1x a pixel is a block of one.
        self.assert_reads(rgba_png(block_row([[B] * 4 + [W] * 5], 3)), [[1]], ["--size=1x1", "-t", "56"])
        self.assert_reads(rgba_png([[(128, 128, 128, 255)]]), [[0]], ["--size=1x1", "-t", "50"])

    def test_antialiased_drawings_at_2x_and_3x_read_as_the_art_at_1x(self):
        require(self, "convert-im6.q16", package="imagemagick")
        frames = art_frames()
        art = [bits_of(img2bitmap(drawn_sheet([shapes], 1, 1, False)).stdout) for shapes in frames]
        self.assertTrue(all(any(map(any, bits)) for bits in art[:-1]), "every frame but the last draws something")
        for k in (2, 3):
            sheet_png = drawn_sheet(frames, 4, k, True)
            self.assertEqual(png_size(sheet_png), (k * 160, k * 64))
            # Without -t, the smoothed edges are refused, saying what reads
            # them.
            result = img2bitmap(sheet_png, ["-s", str(k), "--frame=0"])
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"give -t PERCENT to read each block by its mean", result.stderr)
            covered = coverage(sheet_png, k * 160, k * 64, k)
            for number in range(len(frames)):
                with self.subTest(k=k, frame=number):
                    result = img2bitmap(sheet_png, ["-s", str(k), "-t", "50", f"--frame={number}"])
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    read = bits_of(result.stdout)
                    left, top = number % 4 * CELLS, number // 4 * ROWS
                    # At 1x a pixel is set when the shape holds its centre;
                    # at a scale a cell is set when more than half of its
                    # block is drawn (its pixels at least half opaque, the
                    # rest clear). The two differ only where the shape's
                    # edge crosses a block near its middle, so that about
                    # half of it is drawn: at 3x four or five pixels of
                    # nine; at 2x two of four, always read clear, as their
                    # mean is 50 % of white, not below it.
                    differing = [(x, y, covered[top + y][left + x], read[y][x]) for y in range(ROWS)
                                 for x in range(CELLS) if read[y][x] != art[number][y][x]]
                    half = (lambda cell: cell[2:] == (0.5, 0)) if k == 2 else (lambda cell: 0.25 < cell[2] < 0.75)
                    self.assertEqual([cell for cell in differing if not half(cell)], [])

    def test_a_frame_enlarged_with_smoothing_reads_as_it_was(self):
        require(self, "convert-im6.q16", package="imagemagick")
        frames = art_frames()
        art_png = drawn_sheet(frames[:4], 2, 1, False)
        for k, smoothing in ((2, "Triangle"), (3, "Triangle"), (3, "Catrom")):
            with self.subTest(k=k, filter=smoothing):
                enlarged_png = tool("convert-im6.q16", art_png, "-", "-filter", smoothing, "-resize", f"{k * 100}%",
                                    "PNG32:-")
                self.assertEqual(png_size(enlarged_png), (k * 80, k * 64))
                for number in range(4):
                    original = img2bitmap(art_png, [f"--frame={number}"]).stdout
                    result = img2bitmap(enlarged_png, ["-s", str(k), "-t", "50", f"--frame={number}"])
                    self.assertEqual((result.returncode, result.stderr, result.stdout), (0, b"", original))


def frame_files(directory):
    return {name: open(os.path.join(directory, name), "rb").read() for name in sorted(os.listdir(directory))
            if name != "sheet.png"}


class AllFrames(Case):
    """--frames: each frame of a sheet to a file of its own, all or none."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.directory = folder.name
        self.frames = pictures_for_sheets(6)
        self.frames[5] = [[0] * CELLS for _ in range(ROWS)]
        self.write("sheet.png", png_sheet(self.frames, 3, 2, PNG_SHEETS[2]))

    def write(self, name, data):
        with open(os.path.join(self.directory, name), "wb") as f:
            f.write(data)

    def run_here(self, *arguments):
        return img2bitmap(b"", list(arguments), cwd=self.directory)

    def test_every_frame_or_the_first_n_each_by_its_name(self):
        for arguments, names in (
                (["--frames"], [f"walk{n}.txt" for n in range(6)]),
                (["--frames=4"], [f"walk{n}.txt" for n in range(4)]),
                (["--frames=1"], ["walk0.txt"])):
            with self.subTest(arguments=arguments):
                for name in os.listdir(self.directory):
                    if name != "sheet.png":
                        os.remove(os.path.join(self.directory, name))
                result = self.run_here(*arguments, "-s", "2", "-o", "walk%d.txt", "sheet.png")
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertEqual(frame_files(self.directory),
                                 {name: text_of(self.frames[n]) for n, name in enumerate(names)})
        # A wholly clear frame is a frame; a count leaves it out.
        self.assertEqual(frame_files(self.directory)["walk0.txt"], text_of(self.frames[0]))

    def test_a_pattern_as_printf_writes_the_number(self):
        for pattern, names in (("f%02d.txt", ["f00.txt", "f01.txt", "f02.txt"]),
                               ("f%3d", ["f  0", "f  1", "f  2"]),
                               ("f%0d-%%.txt", ["f0-%.txt", "f1-%.txt", "f2-%.txt"]),
                               ("%%%03d%%", ["%000%", "%001%", "%002%"]),
                               ("%d", ["0", "1", "2"])):
            with self.subTest(pattern=pattern), tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "sheet.png"), "wb") as f:
                    f.write(png_sheet(self.frames, 3, 2, PNG_SHEETS[2]))
                result = img2bitmap(b"", ["--frames=3", "-s", "2", "-o", pattern, "sheet.png"], cwd=directory)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(frame_files(directory), {name: text_of(self.frames[n]) for n, name in enumerate(names)})
        # Past ten frames, the width keeps the names in order.
        sheet_of_twelve = pbm([[(x // CELLS + y // ROWS) % 2 for x in range(6 * CELLS)] for y in range(2 * ROWS)])
        self.write("twelve.pbm", sheet_of_twelve)
        self.assertEqual(self.run_here("--frames", "-s", "1", "-o", "t%02d.txt", "twelve.pbm").returncode, 0)
        names = [name for name in os.listdir(self.directory) if name.endswith(".txt")]
        self.assertEqual(sorted(names), [f"t{n:02d}.txt" for n in range(12)])

    def test_none_written_when_a_frame_is_refused_each_refusal_named(self):
        image = bytearray(netpbm_sheet(self.frames[:4], 2, 2, (0, 0, 0), (255, 255, 255)))
        header = len(image) - 160 * 128 * 3
        # A pixel of frame 1 and one of frame 3 another colour.
        for x, y in ((81, 1), (83, 70)):
            image[header + (y * 160 + x) * 3:header + (y * 160 + x) * 3 + 3] = b"\x10\x10\x10"
        self.write("mixed.ppm", bytes(image))
        self.write("walk0.txt", OLD)
        result = self.run_here("--frames", "-s", "2", "-o", "walk%d.txt", "mixed.ppm")
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr.decode(), f"img2bitmap: mixed.ppm: frame 1: {mixed_at_a_scale_given(2, 80, 0)}\n"
                                                 f"img2bitmap: mixed.ppm: frame 3: {mixed_at_a_scale_given(2, 82, 70)}\n")
        self.assertEqual(frame_files(self.directory), {"mixed.ppm": bytes(image), "walk0.txt": OLD})

    def test_a_fifo_among_the_names_gets_nothing_when_a_frame_is_refused(self):
        if ARGS.command[:-1]:
            self.skipTest("a FIFO is the host's")
        image = bytearray(netpbm_sheet(self.frames[:4], 2, 2, (0, 0, 0), (255, 255, 255)))
        header = len(image) - 160 * 128 * 3
        image[header + (70 * 160 + 83) * 3:header + (70 * 160 + 83) * 3 + 3] = b"\x10\x10\x10"
        self.write("mixed.ppm", bytes(image))
        fifo = os.path.join(self.directory, "walk0.txt")
        os.mkfifo(fifo)
        # Opened to be read first, so that a writer would not wait; what a
        # frame wrote would be there to read once the run ends.
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        result = self.run_here("--frames", "-s", "2", "-o", "walk%d.txt", "mixed.ppm")
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, f"img2bitmap: mixed.ppm: frame 3: {mixed_at_a_scale_given(2, 82, 70)}\n"))
        self.assertEqual(os.read(reader, 1 << 16), b"")
        self.assertEqual(sorted(os.listdir(self.directory)), ["mixed.ppm", "sheet.png", "walk0.txt"])

    def test_more_frames_than_the_sheet_holds(self):
        result = self.run_here("--frames=7", "-s", "2", "-o", "walk%d.txt", "sheet.png")
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, "img2bitmap: sheet.png: the image is 240 x 128 pixels: 6 frames of 80 x 64 at 2x, 3 a "
                             "row, numbered 0 to 5; --frames=7 asks for 7\n"))
        self.assertEqual(list(frame_files(self.directory)), [])
        # A sheet drawn at a scale is told so once, not once a frame.
        result = self.run_here("--frames", "-o", "walk%d.txt", "sheet.png")
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, "img2bitmap: sheet.png: the image is 240 x 128 pixels, made of 2 x 2 blocks each of one "
                             "colour: it looks drawn at 2x; give -s 2 to read it at 2x, or -s 1 to read each pixel\n"))

    def test_each_name_through_the_output_rules(self):
        self.write("walk1.txt", OLD)
        os.chmod(os.path.join(self.directory, "walk1.txt"), 0o640)
        self.write("walk2.txt", OLD)
        os.chmod(os.path.join(self.directory, "walk2.txt"), 0o444)
        result = self.run_here("--frames=3", "-s", "2", "-o", "walk%d.txt", "sheet.png")
        # A write-protected file: the run stops, and no frame is written.
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (2, "img2bitmap: walk2.txt: is write-protected, and so neither replaced nor removed\n"))
        self.assertEqual(frame_files(self.directory), {"walk1.txt": OLD, "walk2.txt": OLD})
        os.chmod(os.path.join(self.directory, "walk2.txt"), 0o644)
        self.assertEqual(self.run_here("--frames=3", "-s", "2", "-o", "walk%d.txt", "sheet.png").returncode, 0)
        self.assertEqual(frame_files(self.directory), {f"walk{n}.txt": text_of(self.frames[n]) for n in range(3)})
        # A replaced file keeps its permissions, which under wine are its
        # attributes alone.
        if not ARGS.command[:-1]:
            self.assertEqual(os.stat(os.path.join(self.directory, "walk1.txt")).st_mode & 0o777, 0o640)
        # A name of the input is refused before anything is written, and
        # what --remove names stays.
        self.write("frame1.png", png_sheet(self.frames, 3, 2, PNG_SHEETS[2]))
        self.write("made.inc", OLD)
        result = self.run_here("--frames", "-s", "2", "-o", "frame%d.png", "--remove=made.inc", "frame1.png")
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (2, "img2bitmap: frame1.png: is the input itself, which is neither replaced nor removed\n"))
        self.assertFalse(os.path.exists(os.path.join(self.directory, "frame0.png")))
        self.assertTrue(os.path.exists(os.path.join(self.directory, "made.inc")))
        # A frame refused: what --remove names goes, as with -o.
        result = self.run_here("--frames=7", "-s", "2", "-o", "walk%d.txt", "--remove=made.inc", "sheet.png")
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(os.path.join(self.directory, "made.inc")))

    def test_a_rename_that_fails_among_the_commits(self):
        if ARGS.command[:-1]:
            self.skipTest("strace runs native programs")
        for n in range(6):
            self.write(f"walk{n}.txt", OLD)
        renames = "rename,renameat,renameat2"
        result = subprocess.run(traced(self, ARGS.command, "-o", os.path.join(self.directory, "log"),
                                       "-e", f"trace={renames}", "-e", f"inject={renames}:error=EIO:when=4")
                                + ["--frames", "-s", "2", "-o", "walk%d.txt", "sheet.png"],
                                capture_output=True, cwd=self.directory, timeout=60)
        os.remove(os.path.join(self.directory, "log"))
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (2, "img2bitmap: walk3.txt: Input/output error\n"
                             "img2bitmap: frames 3 to 5 not written, frames 0 to 2 written\n"))
        # Each file is whole: the sheet's frame, or as it was; no new file
        # is left beside them.
        self.assertEqual(frame_files(self.directory),
                         {f"walk{n}.txt": text_of(self.frames[n]) if n < 3 else OLD for n in range(6)})

    def test_a_rename_that_fails_at_the_first_frames_says_which_were_written(self):
        if ARGS.command[:-1]:
            self.skipTest("strace runs native programs")
        renames = "rename,renameat,renameat2"
        for failed, said in ((0, "frames 0 to 5 not written"), (1, "frames 1 to 5 not written, frames 0 to 0 written")):
            with self.subTest(failed=failed):
                for n in range(6):
                    self.write(f"walk{n}.txt", OLD)
                result = subprocess.run(traced(self, ARGS.command, "-o", os.path.join(self.directory, "log"),
                                               "-e", f"trace={renames}",
                                               "-e", f"inject={renames}:error=EIO:when={failed + 1}")
                                        + ["--frames", "-s", "2", "-o", "walk%d.txt", "sheet.png"],
                                        capture_output=True, cwd=self.directory, timeout=60)
                os.remove(os.path.join(self.directory, "log"))
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (2, f"img2bitmap: walk{failed}.txt: Input/output error\nimg2bitmap: {said}\n"))
                self.assertEqual(frame_files(self.directory),
                                 {f"walk{n}.txt": text_of(self.frames[n]) if n < failed else OLD for n in range(6)})

    def test_at_most_1024_frames_in_one_run(self):
        # Frames of one cell, a pixel each, a row of them; all, or the
        # first N of a sheet of more.
        for count, asked, status, said, written in (
                (1024, "", 0, "", 1024),
                (1025, "", 1, "img2bitmap: sheet.pbm: the sheet holds 1025 frames, more than the 1024 that --frames "
                              "writes in one run: give --frames=N for the first N, or --frame=N for each\n", 0),
                (1100, "=1025", 1, "img2bitmap: sheet.pbm: --frames=1025 asks for 1025 frames, more than the 1024 "
                                   "that --frames writes in one run: give --frames=N for N up to 1024, or --frame=N "
                                   "for each\n", 0)):
            with self.subTest(count=count, asked=asked), tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "sheet.pbm"), "wb") as f:
                    f.write(pbm([[n % 2 for n in range(count)]]))
                result = img2bitmap(b"", ["--size=1x1", "--frames" + asked, "-o", "f%d.txt", "sheet.pbm"],
                                    cwd=directory)
                self.assertEqual((result.returncode, result.stderr.decode()), (status, said))
                self.assertEqual(len(os.listdir(directory)) - 1, written)
                if written:
                    with open(os.path.join(directory, "f1023.txt"), "rb") as f:
                        self.assertEqual(f.read(), b"o\n")


def montage(frames, k, geometry, across, background="red"):
    """A sheet by ImageMagick's montage: the frames, each a PNG at k times,
    across a row, with its -geometry."""
    with tempfile.TemporaryDirectory() as directory:
        names = []
        for number, bits in enumerate(frames):
            names.append(os.path.join(directory, f"{number}.png"))
            with open(names[-1], "wb") as f:
                f.write(tool("pnmtopng", tool("pamenlarge", pbm(bits), str(k))))
        return subprocess.run(["montage-im6.q16", *names, "-tile", f"{across}x", "-geometry", geometry,
                               "-background", background, "PNG:-"], capture_output=True, check=True,
                              timeout=60).stdout


class Spacing(Case):
    """Sheets whose frames lie apart and within a margin, as exporters
    write them."""

    def test_sheets_that_montage_writes(self):
        require(self, "montage-im6.q16", package="imagemagick")
        require(self, "pamenlarge", "pnmtopng", package="netpbm")
        frames = pictures_for_sheets(5)
        # montage's +X+X puts X pixels on every side of each tile: a margin
        # of X around the sheet and 2X between two tiles. Its background,
        # red here, a third colour, is never read.
        for k, x in ((1, 1), (1, 3), (2, 2), (3, 1)):
            image = montage(frames, k, f"+{x}+{x}", 3)
            self.assertEqual(png_size(image), (3 * (CELLS * k + 2 * x), 2 * (ROWS * k + 2 * x)))
            options = [f"--margin={x}", f"--spacing={2 * x}", *scale_options(k)]
            for number, bits in enumerate(frames):
                with self.subTest(k=k, geometry=x, frame=number):
                    self.assert_reads(image, bits, [f"--frame={number}", *options])
            with self.subTest(k=k, geometry=x, frame="past the last"):
                # The slot montage leaves empty is a frame, wholly red.
                self.assert_refused(image, f"the image is {3 * (CELLS * k + 2 * x)} x {2 * (ROWS * k + 2 * x)} "
                                           f"pixels: 6 frames of {CELLS * k} x {ROWS * k}"
                                           f"{f' at {k}x' if k > 1 else ''}, 3 a row, {2 * x} pixels apart within a "
                                           f"margin of {x}, numbered 0 to 5; there is no frame 6",
                                    [f"--frame=6", *options])
            with self.subTest(k=k, geometry=x, what="--frames"), tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "sheet.png"), "wb") as f:
                    f.write(image)
                result = img2bitmap(b"", ["--frames=5", *options, "-o", "f%d.txt", "sheet.png"], cwd=directory)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(frame_files(directory), {f"f{n}.txt": text_of(bits) for n, bits in enumerate(frames)})

    def test_without_a_scale_a_spaced_sheet_drawn_at_one_is_told(self):
        require(self, "montage-im6.q16", package="imagemagick")
        frames = pictures_for_sheets(4)
        image = montage(frames, 2, "+1+1", 2, background="white")
        self.assert_refused(image, f"the image is 164 x 132 pixels, made of 2 x 2 blocks each of one colour: it looks "
                                   f"drawn at 2x; give -s 2 to read it at 2x, or -s 1 to read each pixel",
                            ["--frame=0", "--margin=1", "--spacing=2"])

    def test_uneven_spacing_is_refused_saying_why(self):
        frames = pictures_for_sheets(4)
        # Two frames a row, 2 pixels apart in the first row but 3 in the
        # second, within a margin of 1: the rows are not as wide.
        sheet_pixels = [[0] * 86 for _ in range(1 + ROWS + 2 + ROWS + 1)]
        for number, bits in enumerate(frames):
            left = 1 + number % 2 * (CELLS + 2 + number // 2)
            top = 1 + number // 2 * (ROWS + 2)
            for y, row in enumerate(bits):
                sheet_pixels[top + y][left:left + CELLS] = row
        image = pbm(sheet_pixels)
        for options, message in (
                (["--margin=1", "--spacing=2"], "the image is 86 x 68 pixels, but 2 frames of 40 x 32 a row and 2 a "
                                                "column, 2 pixels apart within a margin of 1, take 84 x 68 pixels: "
                                                "its frames are not evenly spaced, or not by the --margin and "
                                                "--spacing given"),
                (["--margin=1", "--spacing=3"], "the image is 86 x 68 pixels, but 2 frames of 40 x 32 a row and 1 a "
                                                "column, 3 pixels apart within a margin of 1, take 85 x 34 pixels: "
                                                "its frames are not evenly spaced, or not by the --margin and "
                                                "--spacing given")):
            with self.subTest(options=options):
                self.assert_refused(image, message, ["--frame=0", *options])
        # The frames it holds where it is even are still read with --at.
        self.assert_reads(image, frames[3], ["--at=44,35"])

    def test_how_far_apart_the_frames_lie_is_said(self):
        # Two frames of 2 x 2 a row, of a sheet of a checkerboard.
        for width, height, options, spaced in (
                (5, 2, ["--spacing=1"], "1 pixel apart"),
                (6, 2, ["--spacing=2"], "2 pixels apart"),
                (6, 4, ["--margin=1"], "within a margin of 1"),
                (7, 4, ["--margin=1", "--spacing=1"], "1 pixel apart within a margin of 1")):
            with self.subTest(options=options):
                image = pbm([[(x + y) % 2 for x in range(width)] for y in range(height)])
                self.assert_refused(image, f"the image is {width} x {height} pixels: 2 frames of 2 x 2, 2 a row, "
                                           f"{spaced}, numbered 0 to 1; there is no frame 2",
                                    ["--size=2x2", "--frame=2", *options])

    def test_a_sheet_whose_frames_fit_only_at_a_scale_it_is_not_drawn_at(self):
        # 164 x 132 holds 2 x 2 frames at 2x, 2 pixels apart within a margin
        # of 1, and none at 1x; read at 1x, as it is not drawn at 2x.
        refusal = ("the image is 164 x 132 pixels, but 3 frames of 40 x 32 a row and 3 a column, 2 pixels apart "
                   "within a margin of 1, take 126 x 102 pixels: its frames are not evenly spaced, or not by the "
                   "--margin and --spacing given")
        generator = random.Random(5)
        for what, sheet_pixels in (("of one colour", [[0] * 164 for _ in range(132)]),
                                   ("of pixels", [[generator.randint(0, 1) for _ in range(164)] for _ in range(132)])):
            with self.subTest(sheet=what):
                self.assert_refused(pbm(sheet_pixels), refusal, ["--frame=0", "--margin=1", "--spacing=2"])
            for count in ("", "=1"):
                with self.subTest(sheet=what, frames=count), tempfile.TemporaryDirectory() as directory:
                    with open(os.path.join(directory, "sheet.pbm"), "wb") as f:
                        f.write(pbm(sheet_pixels))
                    result = img2bitmap(b"", [f"--frames{count}", "--margin=1", "--spacing=2", "-o", "f%d.txt",
                                              "sheet.pbm"], cwd=directory)
                    self.assertEqual((result.returncode, result.stderr.decode()),
                                     (1, f"img2bitmap: sheet.pbm: frame 0: {refusal}\n"))
                    self.assertEqual(os.listdir(directory), ["sheet.pbm"])


def bmp(width, height, bits, pixels, palette=b"", compression=0, header_size=40, used=0, offset=None):
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, len(pixels), 0, 0, used, 0)
    info += bytes(header_size - len(info))
    offset = 14 + len(info) + len(palette) if offset is None else offset
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def bad_bmps():
    rows = bytes(8) * 32
    two = bytes(8)
    return [
        ("cut in its header", bmp(40, 32, 1, rows, two)[:30], "cut short: it ends in its header"),
        ("cut in its pixels", bmp(40, 32, 1, rows, two)[:-1],
         "cut short: it holds 255 of the 256 bytes of its 40 x 32 pixels"),
        ("more pixels than it holds", bmp(16384, 16384, 24, rows),
         "cut short: it holds 256 of the 805306368 bytes of its 16384 x 16384 pixels"),
        ("higher than the cap", bmp(40, -16385, 24, rows),
         "its header claims 40 x 16385 pixels, more than the 16384 x 16384 img2bitmap reads"),
        ("compressed", bmp(40, 32, 8, rows, two, compression=1),
         "compressed (RLE), which img2bitmap does not read: save it uncompressed"),
        ("no palette", bmp(40, 32, 8, bytes(40 * 32)),
         "damaged: its pixels start at byte 54, inside its palette of 256 colours, which ends at byte 1078"),
        ("a palette shorter than the header says", bmp(40, 32, 8, bytes(40 * 32), two, used=3),
         "damaged: its pixels start at byte 62, inside its palette of 3 colours, which ends at byte 66"),
        ("more colours than its bits name", bmp(40, 32, 1, rows, two * 2, used=3),
         "damaged: its header claims 3 colours, more than the 2 of 1 bit a pixel"),
        ("a colour past the palette", bmp(40, 32, 4, bytes(20) * 31 + b"\x00" * 19 + b"\x02", two, used=2),
         "pixel 39,0 has colour 2 of a palette of 2"),
        ("pixels inside its header", bmp(40, 32, 32, bytes(40 * 32 * 4), compression=3, header_size=124, offset=100),
         "damaged: its pixels start at byte 100, inside its header, which ends at byte 138"),
        ("pixels where its masks are", bmp(40, 32, 16, bytes(40 * 32 * 2), compression=3),
         "damaged: its pixels start at byte 54, inside its header, which ends at byte 66"),
        ("cut in its masks", bmp(40, 32, 16, b"", compression=3)[:60], "cut short: it ends in its header"),
        ("OS/2", b"BM" + struct.pack("<IHHIIHHHH", 26 + 3840, 0, 0, 26, 12, 40, 32, 1, 24) + bytes(3840),
         "an OS/2 bitmap, which img2bitmap does not read: save it as a Windows BMP"),
        ("no pixels", bmp(0, 32, 24, b""), "its header claims 0 x 32 pixels"),
        # 65535 and 131071, whose least common multiple is past 32 bits.
        ("bit fields that overlap", bmp(40, 32, 32, bytes(40 * 32 * 4), struct.pack("<III", 0xFFFF0000, 0x1FFFF, 0xFF),
                                        compression=3),
         "damaged: its masks of bit fields 0xFFFF0000, 0x0001FFFF, 0x000000FF and 0x00000000 overlap or are broken up"),
    ]


# An address space that the largest images read fit in, with room to
# spare, and a 32-bit system's 2 GiB would not much change.
ADDRESS_SPACE = 256 << 20


def address_space_limit():
    """What limits a run's address space to ADDRESS_SPACE, or None where it
    cannot be: under an emulator, and in a sanitized build, which reserves
    far more than it uses and does not start under the limit."""
    if ARGS.command[:-1]:
        return None

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))

    started = subprocess.run(ARGS.command + ["--version"], capture_output=True, preexec_fn=limit)
    return limit if started.returncode == 0 else None


def deflated_rows(rows):
    """The zlib stream of rows given one at a time, none of them kept."""
    deflater = zlib.compressobj(1)
    return b"".join(deflater.compress(row) for row in rows) + deflater.flush()


def large_png(width, height, depth, colour, row=None):
    """A PNG of width x height pixels, each row the one given, or zeros."""
    size = 1 + (width * depth * {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour] + 7) // 8
    row = row or bytes(size)
    assert len(row) == size
    return png(width, height, b"", depth, colour, compressed=deflated_rows(row for _ in range(height)))


def white_rows(bits, width, height, x, y):
    """The rows of an image of width x height pixels of 1 bit, white (1)
    but for the picture at x,y, eight pixels a byte."""
    row = b"\xff" * ((width + 7) // 8)
    lines = []
    for line in bits:
        pixels = bytearray(row)
        for column, bit in enumerate(line):
            if bit:
                pixels[(x + column) // 8] &= ~(0x80 >> (x + column) % 8) & 0xFF
        lines.append(bytes(pixels))
    return [lines[at - y] if y <= at < y + ROWS else row for at in range(height)]


def big_picture_png(bits, x, y):
    """A 16384 x 16384 PNG of 1 bit a pixel, white but for the picture at
    x,y."""
    rows = white_rows(bits, 16384, 16384, x, y)
    return png(16384, 16384, b"", 1, 0, compressed=deflated_rows(b"\x00" + row for row in rows))


def picture_bmp(bits, width, height, x, y):
    """A BMP of 1 bit a pixel, its palette black and white, white but for
    the picture at x,y."""
    rows = white_rows(bits, width, height, x, y)
    return bmp(width, height, 1, b"".join(row + bytes(-len(row) % 4) for row in reversed(rows)),
               b"\x00\x00\x00\x00\xff\xff\xff\x00")


# A PBM's 1 is black.
INVERTED = bytes(255 - byte for byte in range(256))


def picture_pbm(bits, width, height, x, y, plain=False):
    """A PBM, white but for the picture at x,y: raw, or plain without
    spaces."""
    rows = white_rows(bits, width, height, x, y)
    if plain:
        text = {row: b"".join(b"%d" % (1 - (byte >> k & 1)) for byte in row for k in range(7, -1, -1))[:width]
                for row in set(rows)}
        return b"P1\n%d %d\n" % (width, height) + b"".join(text[row] for row in rows)
    return b"P4\n%d %d\n" % (width, height) + b"".join(row.translate(INVERTED) for row in rows)


class Memory(Case):
    """What an image's header claims decides, before a pixel is decoded,
    whether it is read: an image too large to decode is refused for it, the
    same on every system, and every image that is read fits in a small
    address space."""

    def setUp(self):
        self.limit = address_space_limit()

    def assert_limited_run(self, image, arguments, status, stdout, message):
        result = run(ARGS.command, image, arguments, preexec_fn=self.limit)
        self.assertEqual((result.returncode, result.stderr.decode(), result.stdout),
                         (status, f"img2bitmap: <stdin>: {message}\n" if message else "", stdout))

    def test_images_too_large_to_decode_are_refused_by_their_headers(self):
        decodes = "more than the 60 MiB that img2bitmap decodes: crop it, or save it with fewer bits a pixel"
        # Its data are no zlib stream, but are enough for the pixels it
        # claims, and are never inflated.
        claiming = png(16384, 16384, b"", 8, 6, compressed=bytes(1 << 20))
        for what, image, arguments, message in (
                ("RGBA claimed in 1 MiB", claiming, [],
                 "the image is 16384 x 16384 pixels, neither 40 x 32 nor a whole multiple of it: export it at 1x or "
                 f"at a whole scale, or {PART_OR_FRAME}"),
                ("RGBA claimed in 1 MiB, a part", claiming, ["--at=0,0"],
                 f"its 16384 x 16384 pixels take 1025 MiB decoded, {decodes}"),
                ("16-bit RGBA", large_png(4096, 4096, 16, 6), ["--at=4000,0"],
                 f"its 4096 x 4096 pixels take 129 MiB decoded, {decodes}"),
                ("grey, 4096 bytes past the cap", large_png(15360, 4096, 8, 0), ["--at=0,0"],
                 f"its 15360 x 4096 pixels take 61 MiB decoded, {decodes}")):
            with self.subTest(what):
                self.assert_limited_run(image, arguments, 1, b"", message)

    def test_the_size_rules_come_before_the_pixels(self):
        self.assert_refused(png(41, 32, grey_rows(41, 32, 7), colour=3, chunks=[(b"PLTE", bytes(6))]),
                            "the image is 41 x 32 pixels, neither 40 x 32 nor a whole multiple of it: export it at "
                            f"1x or at a whole scale, or {PART_OR_FRAME}")
        self.assert_refused(b"P2 2 1 100 100 101", "the image is 2 x 1 pixels, smaller than 40 x 32: give --pad to "
                                                   "draw it at the top-left corner")

    def test_a_bmp_and_a_pbm_are_decoded_at_their_own_depth(self):
        """A palette's indices and a PBM's pixels are kept as the file packs
        them, a 16-bit BMP's pixels at 2 bytes: what is read of a format
        takes what it takes of any other, and fewer bits a pixel take less
        memory."""
        bits = PICTURES["glyphs"]
        decodes = "more than the 60 MiB that img2bitmap decodes: crop it, or save it with fewer bits a pixel"
        for what, image, arguments, status, expected in (
                ("a 1-bit BMP of 5160 x 4096", picture_bmp(bits, 5160, 4096, 5001, 4030), ["--at=5001,4030"], 0,
                 bits),
                ("a 1-bit BMP of 16384 x 16384, its last frame", picture_bmp(bits, 16384, 16384, 16320, 16352),
                 ["--frame=209407"], 0, bits),
                ("a P4 of 8200 x 8000", picture_pbm(bits, 8200, 8000, 8157, 7968), ["--at=8157,7968"], 0, bits),
                ("a P1 of 8000 x 8000 digits", picture_pbm(bits, 8000, 8000, 7000, 11, plain=True),
                 ["--at=7000,11"], 0, bits),
                ("a 16-bit BMP of 4096 x 7000", bmp(4096, 7000, 16, bytes(4096 * 7000 * 2)), ["--at=4056,6968"], 0,
                 [[1] * CELLS] * ROWS),
                ("a 4-bit BMP of 61 MiB", bmp(16384, 7800, 4, bytes(8192 * 7800), bytes(64)), ["--at=0,0"], 1,
                 f"its 16384 x 7800 pixels take 61 MiB decoded, {decodes}")):
            with self.subTest(what):
                if status == 0:
                    self.assert_limited_run(image, arguments, 0, text_of(expected), None)
                else:
                    self.assert_limited_run(image, arguments, 1, b"", expected)

    def test_the_largest_images_read(self):
        bits = PICTURES["glyphs"]
        at_the_cap = large_png(15359, 4096, 8, 0, b"\x00" + b"\xff" * 15359)
        for what, image, arguments, expected in (
                ("16384 x 16384 pixels of 1 bit", big_picture_png(bits, 16001, 9000), ["--at=16001,9000"], bits),
                ("16384 x 16384 pixels of 1 bit, at its corner", big_picture_png(bits, 16344, 16352),
                 ["--at=16344,16352"], bits),
                ("16384 x 16384 pixels of 1 bit, its last frame", big_picture_png(bits, 16320, 16352),
                 ["--frame=209407"], bits),
                ("grey, as much as is decoded", at_the_cap, ["--at=15319,4064"], [[0] * CELLS] * ROWS),
                ("grey, as much as is decoded, its last frame", at_the_cap, ["--frame=49023"], [[0] * CELLS] * ROWS)):
            with self.subTest(what):
                self.assert_limited_run(image, arguments, 0, text_of(expected), None)

    def test_an_input_of_the_cap_takes_the_memory_of_its_bytes_alone(self):
        require(self, "/usr/bin/time", package="time")
        image = pbm(PICTURES["smiley"])
        # A sanitized build keeps what is freed, unless told not to.
        environment = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0")

        def peak_kib(size):
            """The run's peak resident memory, as GNU time's wait for it sees
            it, on the picture followed by zeros up to size bytes."""
            with tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "image.pbm"), "wb") as f:
                    f.write(image)
                    f.truncate(size)
                result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "peak", *ARGS.command, "image.pbm"],
                                        capture_output=True, cwd=directory, env=environment, timeout=120)
                with open(os.path.join(directory, "peak")) as f:
                    return result.returncode, int(f.read().split()[-1])

        status, small = peak_kib(len(image))
        self.assertEqual(status, 0)
        # The cap's bytes and a few pages, not twice them, which reading a
        # byte past the cap into the buffer took where memory is copied to
        # grow.
        for size, wanted in ((64 << 20, 0), ((64 << 20) + 1, 1)):
            with self.subTest(size=size):
                status, peak = peak_kib(size)
                self.assertEqual(status, wanted)
                self.assertLess(peak - small, (64 << 10) + (16 << 10))


def bad_netpbm():
    return [
        ("P1, pixels missing", b"P1\n40 32\n" + b"0" * 1279, "cut short: its image data ends after 1279 of its "
                                                              "40 x 32 pixels (PBM)"),
        ("P4, pixels missing", b"P4\n40 32\n" + bytes(159), "cut short: its image data ends after 1272 of its "
                                                             "40 x 32 pixels (PBM)"),
        ("P4, claiming more pixels than it holds", b"P4\n16384 16384\n" + bytes(159),
         "cut short: its image data ends after 1272 of its 16384 x 16384 pixels (PBM)"),
        ("P5, pixels missing", b"P5\n40 32\n255\n" + bytes(1279), "cut short: its image data ends after 1279 of "
                                                                   "its 40 x 32 pixels (PGM)"),
        ("P6, 16 bits, pixels missing", b"P6\n40 32\n65535\n" + bytes(6 * 1280 - 1),
         "cut short: its image data ends after 1279 of its 40 x 32 pixels (PPM)"),
        ("P2, pixels missing", b"P2 40 32 255 " + b"0 " * 1279, "cut short: its image data ends after 1279 of its "
                                                                 "40 x 32 pixels (PGM)"),
        ("P3, a sample missing", b"P3 1 1 255 0 0", "cut short: its image data ends after 0 of its 1 x 1 pixels (PPM)"),
        ("P1, not a pixel", b"P1\n2 1\n0 2", "damaged: pixel 1,0 is neither 0 nor 1 (PBM)"),
        ("P2, above the maxval", b"P2\n2 1\n100\n100 101\n", "damaged: a sample of pixel 1,0 is above its maxval "
                                                             "100 (PGM)"),
        ("P5, above the maxval", b"P5\n2 1\n1000\n\x03\xe8\x03\xe9", "damaged: a sample of pixel 1,0 is above its "
                                                                      "maxval 1000 (PGM)"),
        ("P2, not a number", b"P2\n2 1\n100\n1 x\n", "damaged: pixel 1,0 is no number (PGM)"),
        ("maxval 0", b"P5 1 1 0\n\x00", "damaged: its maxval is 0 (PGM)"),
        ("maxval above 65535", b"P5 1 1 65536\n\x00\x00", "damaged: its maxval is above 65535 (PGM)"),
        ("cut in its header", b"P6 40 32", "cut short: it ends in its header (PPM)"),
        ("a raw header without its white space", b"P5 1 1 255", "cut short: it ends in its header (PGM)"),
        ("a malformed header", b"P3 40 x", "damaged: its header is malformed (PPM)"),
        ("no pixels", b"P4 0 32\n", "its header claims 0 x 32 pixels (PBM)"),
        ("wider than the cap", b"P4 16385 1\n" + bytes(2049),
         "its header claims 16385 x 1 pixels, more than the 16384 x 16384 img2bitmap reads (PBM)"),
        ("far higher than the cap", b"P5 1 99999999999999999999 255\n",
         "its header claims 1 x 99999999999999999999 pixels, more than the 16384 x 16384 img2bitmap reads (PGM)"),
        # Ten digits that a 32-bit number wraps to 40, before pixels for 40 x 32.
        ("a width of ten digits", b"P2 4294967336 32 255\n" + b"0 " * 1280,
         "its header claims 4294967336 x 32 pixels, more than the 16384 x 16384 img2bitmap reads (PGM)"),
        ("a height of ten digits", b"P4 40 0004294967328\n" + bytes(160),
         "its header claims 40 x 0004294967328 pixels, more than the 16384 x 16384 img2bitmap reads (PBM)"),
        # Numbers longer than any side's are cut to their first digits, which
        # leaves the message its reason.
        ("a height of 400 digits", b"P5 1 " + b"9" * 400 + b" 255\n",
         "its header claims 1 x 99999999999999999999... (400 digits) pixels, more than the 16384 x 16384 "
         "img2bitmap reads (PGM)"),
        ("both sides of 300 digits", b"P6 " + b"7" * 300 + b" " + b"8" * 300 + b" 255\n",
         "its header claims 77777777777777777777... (300 digits) x 88888888888888888888... (300 digits) pixels, "
         "more than the 16384 x 16384 img2bitmap reads (PPM)"),
        ("a width of 400 zeros", b"P4 " + b"0" * 400 + b" 32\n",
         "its header claims 00000000000000000000... (400 digits) x 32 pixels (PBM)"),
    ]


class BadInput(Case):
    """Every fault is status 1, one line, and nothing on standard output."""

    def test_no_image(self):
        for what, data, message in (
                ("empty", b"", "empty, not an image"),
                ("a picture as text", example("smiley.txt"),
                 "not an image that img2bitmap reads (PNG, BMP, PBM, PGM or PPM)"),
                ("a GIF", b"GIF89a\x28\x00\x20\x00", "not an image that img2bitmap reads (PNG, BMP, PBM, PGM or PPM)")):
            with self.subTest(what):
                self.assert_refused(data, message)

    def test_an_image_is_told_by_the_rule_the_companions_tell_it_by(self):
        """What img2bitmap reads as an image, by its first bytes, db2bitmap
        says is one, given it for a listing, and what img2bitmap says is no
        image db2bitmap reads as text."""
        not_one = "not an image that img2bitmap reads (PNG, BMP, PBM, PGM or PPM)"
        for what, data, kind, message in (
                ("a PNG", png(1, 1, b"\x00\x00"), "a PNG image", None),
                ("a PNG's first bytes, then no signature", b"\x89PNG\n\x1a\n" + png(1, 1, b"\x00\x00")[8:],
                 "a PNG image", "damaged: its PNG signature is wrong"),
                ("a BMP", bmp(1, 1, 1, bytes(4), bytes(8)), "a BMP image", None),
                ("BM and no NUL", b"BM .db 0,0,0,0\n", None, not_one),
                ("a netpbm magic number and a directive", b"P1 .db 1,2\n", None, not_one),
                ("a tab and a space after the magic number", b"P2\t 1 1 255 0\n", "a PGM image", None),
                ("a comment right after the magic number", b"P3#c\n1 1 255 0 0 0\n", "a PPM image", None),
                ("a vertical tab after the magic number", b"P4\v8 1\n\x00", None, not_one),
                ("a label of a magic number and a digit", b"P10 .db 1,2\n", None, not_one)):
            with self.subTest(what):
                told = run(ARGS.db2bitmap, data).stderr.decode()
                if kind:
                    self.assertEqual(told, f"db2bitmap: <stdin>:1: {kind}, not a listing: img2bitmap turns an image "
                                           "into a picture\n")
                else:
                    self.assertNotIn("image", told)
                if message is None:
                    self.assertEqual(img2bitmap(data, ["--pad"]).returncode, 0)
                else:
                    self.assert_refused(data, message, ["--pad"])

    def test_damaged_pngs(self):
        for what, data, message in bad_pngs():
            with self.subTest(what):
                # Small ones padded, that the size rules let them be decoded.
                self.assert_refused(data, message, ["--pad"])

    def test_damaged_bmps(self):
        for what, data, message in bad_bmps():
            with self.subTest(what):
                self.assert_refused(data, message, ["--pad"])

    def test_damaged_netpbm_images(self):
        for what, data, message in bad_netpbm():
            with self.subTest(what):
                self.assert_refused(data, message, ["--pad"])

    def test_a_damaged_file_by_its_name(self):
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "logo.png"), "wb") as f:
                f.write(bad_pngs()[6][1])
            result = img2bitmap(arguments=["logo.png"], cwd=directory)
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (1, b"", b"img2bitmap: logo.png: damaged: the checksum of its IDAT chunk is wrong\n"))

    def test_more_than_the_input_cap(self):
        image = pbm(PICTURES["smiley"])
        self.assert_reads(image + bytes((64 << 20) - len(image)), PICTURES["smiley"])
        self.assert_refused(image + bytes((64 << 20) - len(image) + 1),
                            "larger than the 64 MiB that img2bitmap reads")

    def test_a_file_that_cannot_be_opened(self):
        with tempfile.TemporaryDirectory() as directory:
            result = img2bitmap(arguments=["missing.png"], cwd=directory)
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (2, b"", b"img2bitmap: missing.png: No such file or directory\n"))


class RoundTrip(Case):
    def pictures(self):
        generator = random.Random(1222)
        return [example(name + ".txt") for name in PICTURES] + [text_of(random_bits(generator))
                                                                for _ in range(ARGS.pictures)]

    def test_listing_to_png_and_back(self):
        for number, picture in enumerate(self.pictures()):
            with self.subTest(picture=number):
                listing = bitmap2db(picture)
                image = db2bitmap(listing, ["-f", "png"])
                result = img2bitmap(image)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, picture)
                self.assertEqual(bitmap2db(result.stdout), listing)

    def test_the_png_is_one_that_netpbm_reads(self):
        require(self, "pngtopam", package="netpbm")
        for number, picture in enumerate(self.pictures()[:6]):
            with self.subTest(picture=number):
                image = db2bitmap(bitmap2db(picture), ["-f", "png"])
                self.assertEqual(png_facts(image), (0, 1, 0, False, False))
                plain = tool("pnmtoplainpnm", tool("pngtopam", image))
                self.assertEqual(plain.split(b"\n")[:2], [b"P1", b"40 32"])
                self.assertEqual(b"".join(plain.split(b"\n")[2:]).replace(b" ", b""),
                                 b"".join(bytes(48 + bit for bit in row) for row in bits_of(picture)))

    def test_the_png_is_one_that_a_renderer_draws(self):
        require(self, "rsvg-convert", "pngtopam", package="librsvg2-bin netpbm")
        picture = example("glyphs.txt")
        image = db2bitmap(bitmap2db(picture), ["-f", "png"])
        svg = (b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" '
               b'height="32"><image width="40" height="32" xlink:href="data:image/png;base64,' +
               base64.b64encode(image) + b'"/></svg>')
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "preview.svg")
            with open(source, "wb") as f:
                f.write(svg)
            rendered = subprocess.run(["rsvg-convert", source], capture_output=True, check=True, timeout=60).stdout
        self.assert_reads(rendered, bits_of(picture))


class Options(Case):
    def test_help_and_version(self):
        for option in ("-h", "--help"):
            with self.subTest(option):
                result = img2bitmap(arguments=[option])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(result.stdout.startswith(USAGE), result.stdout)
        help_text = img2bitmap(arguments=["--help"]).stdout.decode()
        self.assertEqual([line for line in help_text.splitlines() if len(line) > 80], [])
        for option in ("-s, --scale=K", "--frame=N", "--at=X,Y", "--size=WxH", "--frames[=N]", "--margin=PX",
                       "--spacing=PX"):
            self.assertIn(f" {option}  ", help_text)
        result = img2bitmap(arguments=["--version"])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout.replace(b"\r\n", b"\n"), f"img2bitmap {ARGS.version}\n".encode())

    def test_usage_errors(self):
        for arguments, message in (
                (["-x"], None), (["--frobnicate"], None), (["-t"], None), (["--at"], None), (["-o"], None),
                (["-t", "101"], "the threshold '101' is no whole percentage, 0 to 100"),
                (["--threshold=-1"], "the threshold '-1' is no whole percentage, 0 to 100"),
                (["-t", "50%"], "the threshold '50%' is no whole percentage, 0 to 100"),
                (["-t", ""], "the threshold '' is no whole percentage, 0 to 100"),
                (["--at=1"], "'1' is no corner X,Y, in whole pixels"),
                (["--at=1,2,3"], "'1,2,3' is no corner X,Y, in whole pixels"),
                (["--at=-1,2"], "'-1,2' is no corner X,Y, in whole pixels"),
                (["--at=1,"], "'1,' is no corner X,Y, in whole pixels"),
                (["--at=0,0", "-p"], "--at takes a part of a larger image, --pad draws a smaller one: give one of them"),
                (["-s"], None), (["--frame"], None),
                (["-s", "0"], "the scale '0' is no whole number from 1 to 409"),
                (["--scale=410"], "the scale '410' is no whole number from 1 to 409"),
                (["-s", "2x"], "the scale '2x' is no whole number from 1 to 409"),
                (["--scale="], "the scale '' is no whole number from 1 to 409"),
                (["--frame=-1"], "the frame '-1' is no whole number from 0"),
                (["--frame=one"], "the frame 'one' is no whole number from 0"),
                (["--frame=1,0"], "the frame '1,0' is no whole number from 0"),
                (["--size"], None), (["--margin"], None), (["--spacing"], None),
                (["--frames", "a.png"], "--frames writes each frame to a file of its own: give -o PATTERN, such as "
                                        "-o walk%d.txt"),
                (["--frames=2", "-o", "-"], "--frames writes each frame to a file of its own: give -o PATTERN, such "
                                            "as -o walk%d.txt"),
                (["--frames=0", "-o", "f%d"], "the count of frames '0' is no whole number from 1"),
                (["--frames=", "-o", "f%d"], "the count of frames '' is no whole number from 1"),
                *[(["--frames", "-o", pattern], f"the pattern '{pattern}' holds {holds} %d: each frame's number goes in "
                                                f"its one %d, as in walk%d.txt or walk%02d.txt")
                  for pattern, holds in (("walk.txt", "no"), ("walk%%d.txt", "no"), ("w%d-%d.txt", "more than one"))],
                *[(["--frames", "-o", pattern], f"the pattern '{pattern}' holds '{conversion}': a frame's number is "
                                                f"written by %d, %Nd or %0Nd, N at most 64, and a '%' by %%")
                  for pattern, conversion in (("w%s.txt", "%s"), ("w%x.txt", "%x"), ("w%-3d", "%-3d"),
                                              ("w%5.2d", "%5.2d"), ("w%ld", "%ld"), ("w%d%", "%"),
                                              ("w%65d", "%65d"), ("w%d %i", "%i"))],
                (["--frames", "--frame=1", "-o", "f%d"], FRAME_ALONE), (["--frames", "--at=0,0", "-o", "f%d"],
                                                                         FRAME_ALONE),
                (["--frames", "-p", "-o", "f%d"], FRAME_ALONE),
                (["--margin=2"], "--margin and --spacing lay out a sheet's frames: give them with --frame or --frames"),
                (["--spacing=1", "--at=0,0"], "--margin and --spacing lay out a sheet's frames: give them with --frame "
                                              "or --frames"),
                (["--margin=-1", "--frame=0"], "the margin '-1' is no whole number of pixels from 0 to 16384"),
                (["--spacing=16385", "--frame=0"], "the spacing '16385' is no whole number of pixels from 0 to 16384"),
                *[([f"--size={size}"], f"--size takes WxH, each side a number of cells from 1 to 4096, not '{size}'")
                  for size in ("0x8", "8x4097", "8", "8x", "x8", "8X8", "8x8x8", " 8x8", "-8x8", "")],
                # The scale's bound follows the size, given before it or after.
                (["--size=4096x8", "-s", "5"], "the scale '5' is no whole number from 1 to 4, at which a picture of "
                                              "4096 x 8 fits in the 16384 pixels a side that img2bitmap reads"),
                (["--size=8x4096", "-s", "5"], "the scale '5' is no whole number from 1 to 4, at which a picture of "
                                              "8 x 4096 fits in the 16384 pixels a side that img2bitmap reads"),
                (["-s", "2049", "--size=8x8"], "the scale '2049' is no whole number from 1 to 2048, at which a "
                                               "picture of 8 x 8 fits in the 16384 pixels a side that img2bitmap "
                                               "reads"),
                (["--frame=0", "--at=0,0"], FRAME_ALONE), (["--at=0,0", "--frame=0", "-s", "2"], FRAME_ALONE),
                (["--frame=3", "-p"], FRAME_ALONE), (["--pad", "--frame=3"], FRAME_ALONE),
                (["a.png", "b.png"], "extra operand 'b.png'"),
                (["--remove"], None),
                (["--remove=a", "--remove=b", "--remove=c", "--remove=d", "--remove=e"],
                 "--remove given more than 4 times")):
            with self.subTest(arguments=arguments):
                result = img2bitmap(pbm(PICTURES["smiley"]), arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                said = result.stderr.replace(b"\r\n", b"\n")
                self.assertTrue(said.endswith(b"\nTry 'img2bitmap --help' for more information.\n"), said)
                self.assertEqual(said.count(b"\n"), 2, said)
                if message:
                    self.assertTrue(said.startswith(f"img2bitmap: {message}\n".encode()), said)


    def test_numbers_past_32_bits_are_read_alike_on_every_system(self):
        # Each wraps to a number that reads the picture where it is cut to
        # 32 bits; up to 2^64 - 1 a frame or a corner is one the image has
        # not, 2^64 no number at all.
        image = pbm(PICTURES["smiley"])
        frames = "the image is 40 x 32 pixels: 1 frame of 40 x 32, 1 a row, numbered 0 to 0; there is no frame "
        edge = "go past the edge of the 40 x 32 pixels: X can be 0 to 0 and Y 0 to 0"
        for arguments, status, message in (
                (["--frame=4294967296"], 1, frames + "4294967296"),
                (["--frame=18446744073709551615"], 1, frames + "18446744073709551615"),
                (["--at=4294967296,0"], 1, f"the 40 x 32 pixels at 4294967296,0 {edge}"),
                (["--at=0,18446744073709551615"], 1, f"the 40 x 32 pixels at 0,18446744073709551615 {edge}"),
                (["--frame=18446744073709551616"], 2, "the frame '18446744073709551616' is no whole number from 0"),
                (["--at=18446744073709551616,0"], 2, "'18446744073709551616,0' is no corner X,Y, in whole pixels"),
                (["-s", "4294967297"], 2, "the scale '4294967297' is no whole number from 1 to 409"),
                (["-t", "4294967346"], 2, "the threshold '4294967346' is no whole percentage, 0 to 100")):
            with self.subTest(arguments=arguments):
                result = img2bitmap(image, arguments)
                self.assertEqual((result.returncode, result.stdout), (status, b""))
                # A usage error names no file, and tells where the usage is.
                said = f"img2bitmap: <stdin>: {message}\n" if status == 1 else f"img2bitmap: {message}\n"
                self.assertTrue(result.stderr.startswith(said.encode()), result.stderr)

FRAME_ALONE = ("--frame and --frames take frames of a sheet, as --at takes a part of an image and --pad draws a "
               "smaller one: give one of them")
OLD = b"the picture of last time\n"


class Output(Case):
    def test_o_writes_the_picture_whole_or_leaves_the_file(self):
        image = db2bitmap(example("smiley.inc"), ["-f", "png"])
        for what, data, arguments, status in (("a picture", image, [], 0),
                                              ("a damaged image", image[:-1], [], 1),
                                              ("pixels that would be guessed", guessed_image(), [], 1),
                                              ("a size that is not read", pbm([[1] * 8] * 8), [], 1)):
            for option in (["-o", "out.txt"], ["--output=out.txt"]):
                with self.subTest(what, option=option), tempfile.TemporaryDirectory() as directory:
                    path = os.path.join(directory, "out.txt")
                    with open(path, "wb") as f:
                        f.write(OLD)
                    result = img2bitmap(data, arguments + option, cwd=directory)
                    self.assertEqual((result.returncode, result.stdout), (status, b""))
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), example("smiley.txt") if status == 0 else OLD)
                    self.assertEqual(os.listdir(directory), ["out.txt"])

    def test_remove_takes_away_what_was_made_of_an_older_picture_when_none_is_written(self):
        image = db2bitmap(example("smiley.inc"), ["-f", "png"])
        made = ["out.txt", "out.inc", "out.svg"]
        for what, data, status in (("a picture", image, 0), ("a damaged image", image[:-1], 1),
                                   ("pixels that would be guessed", guessed_image(), 1),
                                   ("a size that is not read", pbm([[1] * 8] * 8), 1)):
            with self.subTest(what), tempfile.TemporaryDirectory() as directory:
                for name in made + ["other.inc"]:
                    with open(os.path.join(directory, name), "wb") as f:
                        f.write(OLD)
                result = img2bitmap(data, ["-o", "out.txt"] + [f"--remove={name}" for name in made], cwd=directory)
                self.assertEqual((result.returncode, result.stdout), (status, b""))
                # Only the picture's own output is written; what was made of
                # it stays beside the new one, to be made again from it.
                expected = {"out.txt", "out.inc", "out.svg", "other.inc"} if status == 0 else {"other.inc"}
                self.assertEqual(set(os.listdir(directory)), expected)
                if status == 0:
                    with open(os.path.join(directory, "out.txt"), "rb") as f:
                        self.assertEqual(f.read(), example("smiley.txt"))


def main():
    global ARGS

    def extra(parser):
        parser.add_argument("--db2bitmap", required=True)
        parser.add_argument("--bitmap2db", required=True)
        parser.add_argument("--version", required=True)
        parser.add_argument("--pictures", type=int, default=30)

    ARGS, _ = arguments(__doc__, extra)
    emulator = ARGS.command[:-1]
    ARGS.db2bitmap = emulator + [ARGS.db2bitmap]
    ARGS.bitmap2db = emulator + [ARGS.bitmap2db]
    return run_suite(Formats, Pixels, Sizes, PictureSizes, PngStructure, Sheets, Guesses, Means, AllFrames, Spacing,
                     BadInput, Memory, RoundTrip, Options, Output)


if __name__ == "__main__":
    sys.exit(main())
