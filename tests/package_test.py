"""What an install and each package hold: exactly the files a user should
get, and a program among them that works."""

import argparse
import os
import subprocess
import sys
import tarfile
import tempfile
import zipfile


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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--generator", help="a CPack generator; without one, cmake --install is checked")
    parser.add_argument("--runs", help="a file of the install that must run and convert a picture")
    parser.add_argument("expected", nargs="+", help="every file that must be there, and nothing else")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        if args.generator:
            subprocess.run(["cpack", "-G", args.generator, "-B", work, "--config",
                            os.path.join(args.build, "CPackConfig.cmake")], check=True, stdout=subprocess.DEVNULL)
            packages = [os.path.join(work, name) for name in os.listdir(work)
                        if name.endswith((".deb", ".tar.gz", ".zip"))]
            if len(packages) != 1:
                print(f"expected one package, found {packages}")
                return 1
            found = package_files(packages[0])
        else:
            subprocess.run(["cmake", "--install", args.build, "--prefix", work], check=True, stdout=subprocess.DEVNULL)
            found = installed_files(work)
            if args.runs:
                result = subprocess.run([os.path.join(work, args.runs)], input=b"o" * 40 + b"\n",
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
