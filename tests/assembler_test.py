"""bitmap2db's listing given to real assemblers: what they assemble must be
the picture's 160 packed bytes, worked out here from the picture itself.
Besides the listing on its own, every assembler source that the documents
show, as they stand, is assembled with the listing of each example."""

import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

from program import arguments, from_intel_hex, packed
from suite import run_suite, skip_whole_test

ARGS = None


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


def assemble(assembler, directory, source, included):
    """What the assembler makes of source, with the files it includes beside
    it: xa's binary, or what avra puts in EEPROM."""
    for name, data in included.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    main = "main.a65" if assembler == "xa" else "main.asm"
    with open(os.path.join(directory, main), "wb") as f:
        f.write(source)
    if assembler == "xa":
        result = subprocess.run(["xa", "-o", "main.bin", main], capture_output=True, text=True, cwd=directory)
        if result.returncode != 0:
            raise AssertionError(result.stdout + result.stderr)
        with open(os.path.join(directory, "main.bin"), "rb") as f:
            return f.read()
    result = subprocess.run(["avra", main], capture_output=True, text=True, cwd=directory)
    output = result.stdout + result.stderr
    # A warning is a fault too: avra pads a row in code memory, with one.
    if result.returncode != 0 or "no errors" not in result.stdout or "warning" in output.lower():
        raise AssertionError(output)
    eeprom = os.path.join(directory, "main.eep.hex")
    if not os.path.exists(eeprom):
        return b""
    with open(eeprom) as f:
        start, image = from_intel_hex(f.read())
    if start != 0:
        raise AssertionError(f"the EEPROM's bytes start at {start}, not 0")
    return image


INCLUDE = re.compile(r'^\s*[#.]include\s+"([^"]+)"', re.M)


def markdown_snippets(text):
    """Fenced blocks; the info string names the assembler."""
    return [(tag, body) for tag, body in re.findall(r"^```(\S*)\n(.*?)^```$", text, re.M | re.S)]


def named_assembler(paragraph):
    match = re.match(r"For (\w+)\b", paragraph)
    return match.group(1) if match else ""


def man_page_snippets(text):
    """.EX blocks; the paragraph before names the assembler when its first
    line starts "For xa" or "For avra"."""
    snippets, lead, after_paragraph, block = [], "", False, None
    for line in text.splitlines():
        if block is not None:
            if line == ".EE":
                snippets.append((lead, "".join(block)))
                block, lead = None, ""
            else:
                block.append(line.replace("\\&", "").replace("\\e", "\\") + "\n")
        elif line == ".EX":
            block, after_paragraph = [], False
        elif line == ".PP":
            after_paragraph = True
        elif line.startswith(".SH") or line.startswith(".SS"):
            lead = ""
        elif after_paragraph and not line.startswith("."):
            lead, after_paragraph = named_assembler(line), False
    return snippets


def text_snippets(text):
    """Blocks indented by four spaces; the paragraph before names the
    assembler when it starts "For xa" or "For avra"."""
    snippets, lead = [], ""
    for paragraph in re.split(r"\n\s*\n", text):
        lines = paragraph.strip("\n").splitlines()
        if lines and all(line.startswith("    ") for line in lines):
            snippets.append((lead, "".join(line[4:] + "\n" for line in lines)))
            lead = ""
        else:
            lead = named_assembler(paragraph.strip())
    return snippets


def documented_sources(path):
    """(assembler, source) of every assembler source in a document."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    finder = {".md": markdown_snippets, ".1": man_page_snippets}.get(os.path.splitext(path)[1], text_snippets)
    sources = []
    for assembler, body in finder(text):
        if INCLUDE.search(body):
            if assembler not in ASSEMBLERS:
                raise AssertionError(f"{path}: a source for no known assembler ({assembler!r}):\n{body}")
            sources.append((assembler, body))
    return sources


ASSEMBLERS = ("xa", "avra")
# The listing on its own: xa takes it as a whole source; avra has it in
# EEPROM, where no byte is added to round a line up to a whole word.
BARE_SOURCES = {"xa": (None, None), "avra": (b'.device ATmega328P\n.eseg\n.include "picture.inc"\n', "picture.inc")}


def listing_of(picture):
    return subprocess.run(ARGS.command, input=picture, capture_output=True, check=True).stdout


class Assembler(unittest.TestCase):
    def test_every_picture_assembles_to_its_packed_bytes(self):
        for name, picture in PICTURES.items():
            with self.subTest(picture=name), tempfile.TemporaryDirectory() as directory:
                listing = listing_of(picture)
                source, name = BARE_SOURCES[ARGS.assembler]
                included = {name: listing} if name else {}
                self.assertEqual(assemble(ARGS.assembler, directory, source or listing, included).hex(),
                                 packed(picture).hex())

    def test_the_reference_packing_agrees_with_the_examples_given(self):
        self.assertEqual(packed(b"o" + b"." * 38 + b"o\n")[:5], bytes([0x80, 0, 0, 0, 1]))
        self.assertEqual(packed(b"o.o.....")[:1], bytes([0xa0]))


class DocumentedSources(unittest.TestCase):
    def test_every_document_shows_a_source_for_this_assembler(self):
        for document in ARGS.documents:
            with self.subTest(document=document):
                self.assertIn(ARGS.assembler, [assembler for assembler, _ in documented_sources(document)])

    def test_each_source_shown_assembles_each_example_to_its_bytes(self):
        pictures = sorted(glob.glob(os.path.join(ARGS.examples, "*.txt")))
        self.assertTrue(pictures)
        for document in ARGS.documents:
            for source in [body for assembler, body in documented_sources(document) if assembler == ARGS.assembler]:
                for picture_path in pictures:
                    with self.subTest(document=document, source=source, picture=picture_path), \
                            tempfile.TemporaryDirectory() as directory:
                        with open(picture_path, "rb") as f:
                            picture = f.read()
                        included = {name: listing_of(picture) for name in INCLUDE.findall(source)}
                        made = assemble(ARGS.assembler, directory, source.encode(), included)
                        self.assertEqual(made.hex(), packed(picture).hex())
                        print(f"{os.path.basename(document)}: {ARGS.assembler} source, "
                              f"{os.path.basename(picture_path)}: {len(made)} bytes, equal")


def main():
    global ARGS
    def extra(parser):
        parser.add_argument("--assembler", choices=ASSEMBLERS, required=True)
        parser.add_argument("--examples", required=True, help="the directory of example pictures")
        parser.add_argument("--documents", nargs="+", required=True, help="documents whose sources are assembled")
    ARGS, _ = arguments(__doc__, extra)
    skipped = skip_whole_test(ARGS.assembler, package="xa65" if ARGS.assembler == "xa" else "avra")
    if skipped is not None:
        return skipped
    return run_suite(Assembler, DocumentedSources)


if __name__ == "__main__":
    sys.exit(main())
