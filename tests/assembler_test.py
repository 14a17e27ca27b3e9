"""bitmap2db's listing given to real assemblers: what they assemble must be
the picture's 160 packed bytes, worked out here from the picture itself."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from program import arguments

ARGS = None
SKIPPED = 77
ROWS, CELLS, TERMINATED = 32, 40, 41


def packed(picture):
    """The bytes a picture stands for: CR is no character, SUB ends the
    text, and each row is 40 cells and one terminator, taken by count."""
    text = picture.split(b"\x1a")[0].replace(b"\r", b"")
    text = text[:ROWS * TERMINATED].ljust(ROWS * TERMINATED, b".")
    result = bytearray()
    for row in range(ROWS):
        cells = text[row * TERMINATED:row * TERMINATED + CELLS]
        for start in range(0, CELLS, 8):
            result.append(sum(128 >> k for k in range(8) if cells[start + k] == ord("o")))
    return bytes(result)


def lines(rows, ending=b"\n"):
    return b"".join(row + ending for row in rows)


PICTURES = {
    "all_clear": lines([b"." * 40] * 32),
    "all_set": lines([b"o" * 40] * 32),
    "pattern": lines([(b"o.o..oo." * 5)[r % 8:] + (b"o.o..oo." * 5)[:r % 8] for r in range(32)]),
    "ragged_lines": lines([b"o" * (40 + (r % 5) - 2) for r in range(34)]),
    "crlf_lines": lines([b"oooo....", b"o" * 40, b"..oo" * 10] * 11, b"\r\n"),
    "high_bit_set_everywhere": lines([bytes(range(0x80, 0xa8))] * 32),
}


def from_intel_hex(text):
    memory = {}
    for line in text.splitlines():
        record = bytes.fromhex(line[1:])
        count, address, kind = record[0], int.from_bytes(record[1:3], "big"), record[3]
        if kind == 0:
            for i, byte in enumerate(record[4:4 + count]):
                memory[address + i] = byte
    return bytes(memory[a] for a in range(len(memory)))


def assemble_with_xa(directory, listing):
    source, binary = os.path.join(directory, "picture.a65"), os.path.join(directory, "picture.bin")
    with open(source, "wb") as f:
        f.write(listing)
    subprocess.run(["xa", "-o", binary, source], check=True, capture_output=True, cwd=directory)
    with open(binary, "rb") as f:
        return f.read()


def assemble_with_avra(directory, listing):
    with open(os.path.join(directory, "picture.inc"), "wb") as f:
        f.write(listing)
    with open(os.path.join(directory, "main.asm"), "w") as f:
        # In EEPROM no byte is added to round a line up to a whole word.
        f.write('.device ATmega328P\n.eseg\n.include "picture.inc"\n')
    result = subprocess.run(["avra", "main.asm"], capture_output=True, text=True, cwd=directory)
    if result.returncode != 0 or "no errors" not in result.stdout:
        raise AssertionError(result.stdout + result.stderr)
    with open(os.path.join(directory, "main.eep.hex")) as f:
        return from_intel_hex(f.read())


ASSEMBLERS = {"xa": assemble_with_xa, "avra": assemble_with_avra}


class Assembler(unittest.TestCase):
    def test_every_picture_assembles_to_its_packed_bytes(self):
        for name, picture in PICTURES.items():
            with self.subTest(picture=name), tempfile.TemporaryDirectory() as directory:
                listing = subprocess.run(ARGS.command, input=picture, capture_output=True, check=True).stdout
                self.assertEqual(ASSEMBLERS[ARGS.assembler](directory, listing).hex(), packed(picture).hex())

    def test_the_reference_packing_agrees_with_the_examples_given(self):
        self.assertEqual(packed(b"o" + b"." * 38 + b"o\n")[:5], bytes([0x80, 0, 0, 0, 1]))
        self.assertEqual(packed(b"o.o.....")[:1], bytes([0xa0]))


def main():
    global ARGS
    ARGS, _ = arguments(__doc__, lambda p: p.add_argument("--assembler", choices=ASSEMBLERS, required=True))
    if not shutil.which(ARGS.assembler):
        print(f"skipped: {ARGS.assembler} is not installed (Debian: {'xa65' if ARGS.assembler == 'xa' else 'avra'})")
        # In CI every tool must be there: a missing one fails the run.
        return 1 if os.environ.get("CI") == "true" else SKIPPED
    suite = unittest.TestLoader().loadTestsFromTestCase(Assembler)
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
