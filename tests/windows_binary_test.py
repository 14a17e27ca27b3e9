"""The Windows program as shipped: a 32-bit console executable, small, that
needs no DLL beyond those every Windows has."""

import os
import re
import subprocess
import sys

ALLOWED_DLLS = {"kernel32.dll", "msvcrt.dll"}
# A companion is written as it reads best; this bound still catches a
# library linked by mistake, such as a C++ runtime's locales or streams.
MAX_SIZE = 256 * 1024
MAX_SIZES = {
    # bitmap2db carries only what it runs: no companion's command line or files.
    "bitmap2db.exe": 20 * 1024,
}
# The SVG writer's document and the PNG writer's chunks, in the order it
# writes them: db2bitmap, which draws every format, must carry them, so that
# they still tell the writers where they are absent.
WRITERS = [b"<svg ", b"IHDR\0IDAT\0IEND\0"]
# What a program must not carry: bitmap2db writes its listing alone, none of
# the checker's other formats, whose templates would show in it; img2bitmap
# draws its picture as text alone.
ABSENT = {"bitmap2db.exe": [b"!byte $%", b"const unsigned char @"], "img2bitmap.exe": WRITERS}
PRESENT = {"db2bitmap.exe": WRITERS}


def main():
    objdump, program = sys.argv[1:]
    headers = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
    failures = []
    if not re.search(r"file format pei-i386", headers):
        failures.append("not a PE32 executable for i386")
    if not re.search(r"^Subsystem\s+00000003\s+\(Windows CUI\)", headers, re.MULTILINE):
        failures.append("not a console program")
    dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
    if dlls - ALLOWED_DLLS:
        failures.append(f"needs {sorted(dlls - ALLOWED_DLLS)}")
    size = os.path.getsize(program)
    most = MAX_SIZES.get(os.path.basename(program), MAX_SIZE)
    if size > most:
        failures.append(f"{size} bytes, more than {most}")
    with open(program, "rb") as f:
        data = f.read()
    for text in ABSENT.get(os.path.basename(program), []):
        if text in data:
            failures.append(f"holds {text!r}")
    for text in PRESENT.get(os.path.basename(program), []):
        if text not in data:
            failures.append(f"does not hold {text!r}")
    for failure in failures:
        print(failure)
    print(f"{program}: {size} bytes, DLLs {sorted(dlls)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
