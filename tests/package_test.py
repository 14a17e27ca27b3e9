"""What an install and each package hold: exactly the files a user should
get, and a program among them that works; or what lintian finds in the
Debian package."""

import argparse
import io
import os
import subprocess
import sys
import tarfile
import tempfile
import zipfile

from suite import skip_whole_test


def installed_files(root):
    return {os.path.relpath(os.path.join(top, name), root).replace(os.sep, "/")
            for top, _, names in os.walk(root) for name in names}


def without_top(names):
    """Archive members below the top-level folder that every archive has."""
    return {name.split("/", 1)[1] for name in names if "/" in name and not name.endswith("/")}


def package_files(path):
    if path.endswith(".deb"):
        listing = subprocess.run(["dpkg-deb", "-c", path], capture_output=True, text=True, check=True).stdout
        names = [line.split()[5] for line in listing.splitlines() if not line.startswith("d")]
        return {name[len("./usr/"):] for name in names}
    if path.endswith(".tar.gz"):
        with tarfile.open(path) as archive:
            return without_top(member.name for member in archive.getmembers() if member.isfile())
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            return without_top(archive.namelist())
    raise ValueError(path)


def package_member(path, name):
    """The bytes of a file in a package, below /usr or an archive's
    top-level folder."""
    if path.endswith(".deb"):
        tree = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tree)) as archive:
            return archive.extractfile("./usr/" + name).read()
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            return next(archive.read(member) for member in archive.namelist() if member.split("/", 1)[-1] == name)
    with tarfile.open(path) as archive:
        member = next(member for member in archive.getmembers() if member.name.split("/", 1)[-1] == name)
        return archive.extractfile(member).read()


DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def deb822(text):
    """The paragraphs of a Debian control-style file, each a dict of fields;
    a continuation line loses its leading space, and " ." is an empty line."""
    paragraphs = []
    for block in text.strip("\n").split("\n\n"):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and name:
                fields[name] += "\n" + ("" if line.strip() == "." else line[1:])
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def copyright_problems(copyright, licence):
    """What keeps a machine-readable copyright file from stating the
    licence: its format, a Files paragraph with a copyright, and the
    licence's terms, word for word, under the name that paragraph gives."""
    header, *paragraphs = deb822(copyright)
    if header.get("Format") != DEP5_FORMAT:
        return [f"Format is {header.get('Format')!r}"]
    files = [p for p in paragraphs if "Files" in p]
    texts = {p["License"].split("\n", 1)[0]: p["License"] for p in paragraphs if "Files" not in p and "License" in p}
    terms = licence[licence.index("Permission"):].strip()
    problems = [] if files else ["no Files paragraph"]
    for paragraph in files:
        name = paragraph.get("License", "").split("\n", 1)[0]
        if not paragraph.get("Copyright") or paragraph["Copyright"] not in licence:
            problems.append(f"Files: {paragraph['Files']} has the copyright {paragraph.get('Copyright')!r}")
        text = paragraph["License"] if "\n" in paragraph.get("License", "") else texts.get(name, "")
        if text.split("\n", 1)[-1].strip() != terms:
            problems.append(f"the terms of licence {name!r} are not those of LICENSE")
    return problems


def lintian_findings(path):
    """Lintian's errors and warnings; the informational tags may stay."""
    result = subprocess.run(["lintian", "--fail-on", "none", path], capture_output=True, text=True)
    print(result.stdout + result.stderr, end="")
    if result.returncode != 0:
        return [f"lintian itself failed with status {result.returncode}"]
    return [line for line in result.stdout.splitlines() if line.startswith(("E: ", "W: "))]


IMPORTING_PROJECT = """cmake_minimum_required(VERSION 3.25)
project(importing LANGUAGES NONE)
find_package(bitmap2db REQUIRED)
file(GENERATE OUTPUT imported CONTENT "{contents}")
"""


def imported_files(prefix, targets, work):
    """Where find_package on the install says each imported target is."""
    source = os.path.join(work, "importing")
    os.mkdir(source)
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write(IMPORTING_PROJECT.format(contents="".join(f"{t}=$<TARGET_FILE:{t}>\\n" for t in targets)))
    build = os.path.join(source, "build")
    result = subprocess.run(["cmake", "-S", source, "-B", build, f"-DCMAKE_PREFIX_PATH={prefix}"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        print(result.stdout, end="")
        return {}
    with open(os.path.join(build, "imported")) as f:
        return dict(line.split("=", 1) for line in f.read().splitlines())


def build_package(build, generator, work):
    subprocess.run(["cpack", "-G", generator, "-B", work, "--config", os.path.join(build, "CPackConfig.cmake")],
                   check=True, stdout=subprocess.DEVNULL)
    packages = [os.path.join(work, name) for name in os.listdir(work) if name.endswith((".deb", ".tar.gz", ".zip"))]
    if len(packages) != 1:
        raise AssertionError(f"expected one package, found {packages}")
    return packages[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--generator", help="a CPack generator; without one, cmake --install is checked")
    parser.add_argument("--runs", help="a file of the install that must run and convert a picture")
    parser.add_argument("--crlf", action="append", default=[], help="a file of the package whose lines all end in CR LF")
    parser.add_argument("--copyright", nargs=2, metavar=("FILE", "LICENSE"),
                        help="a file of the package that must state the licence in Debian's machine-readable form")
    parser.add_argument("--lintian", action="store_true", help="check the package with lintian instead")
    parser.add_argument("--imports", action="append", default=[], metavar="TARGET=FILE",
                        help="an imported target that find_package on the install must give as its file")
    parser.add_argument("expected", nargs="*", help="every file that must be there, and nothing else")
    args = parser.parse_args()

    skipped = skip_whole_test("lintian", package="lintian") if args.lintian else None
    if skipped is not None:
        return skipped
    with tempfile.TemporaryDirectory() as work:
        if args.generator:
            package = build_package(args.build, args.generator, work)
            if args.lintian:
                findings = lintian_findings(package)
                print("\n".join(["lintian found:"] + findings) if findings else "lintian: no errors or warnings")
                return 1 if findings else 0
            found = package_files(package)
            if args.copyright:
                with open(args.copyright[1], encoding="utf-8") as f:
                    problems = copyright_problems(package_member(package, args.copyright[0]).decode(), f.read())
                if problems:
                    print(f"{args.copyright[0]}: " + "; ".join(problems))
                    return 1
            for name in args.crlf:
                text = package_member(package, name)
                if not text.endswith(b"\r\n") or text.count(b"\n") != text.count(b"\r\n"):
                    print(f"{name} has a line that does not end in CR LF")
                    return 1
        else:
            prefix = os.path.join(work, "prefix")
            subprocess.run(["cmake", "--install", args.build, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            found = installed_files(prefix)
            if args.imports:
                wanted = {target: os.path.join(prefix, file) for target, file in
                          (pair.split("=", 1) for pair in args.imports)}
                imported = imported_files(prefix, wanted, work)
                if imported != wanted:
                    print(f"find_package on the install gives {imported}, not {wanted}")
                    return 1
            if args.runs:
                result = subprocess.run([os.path.join(prefix, args.runs)], input=b"o" * 40 + b"\n",
                                        capture_output=True, check=True)
                if not result.stdout.startswith(b"\r\n.db $ff,$ff,$ff,$ff,$ff\r\n"):
                    print(f"the installed program wrote {result.stdout[:40]!r}")
                    return 1
    if found != set(args.expected):
        print(f"expected {sorted(args.expected)}\n   found {sorted(found)}")
        return 1
    print(f"holds {sorted(found)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
