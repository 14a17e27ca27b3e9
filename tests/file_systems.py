"""Folders that refuse what is written into them, for the tests of files
replaced in place: a small file system of its own, which a test can fill,
and a folder that cannot be written into."""

import contextlib
import errno
import os
import subprocess
import tempfile

from suite import skip_or_fail


def put(directory, files):
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


@contextlib.contextmanager
def small_file_system(case, files, options=None):
    """A folder on a tmpfs of its own, holding files (name: bytes), then
    remounted with options if there are any; mounting one needs root, or
    the test case is skipped (in CI, fails)."""
    directory = tempfile.mkdtemp()
    case.addCleanup(os.rmdir, directory)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", directory],
                             capture_output=True, text=True, timeout=60)
    if mounted.returncode != 0:
        skip_or_fail(case, f"cannot mount a small file system: {mounted.stderr.strip()}")
    try:
        put(directory, files)
        if options:
            subprocess.run(["mount", "-o", "remount," + options, directory], check=True, timeout=60)
        yield directory
    finally:
        subprocess.run(["umount", directory], check=True, timeout=60)


def fill(case, directory):
    """Fills the file system of directory with the file "filler"."""
    filler = os.open(os.path.join(directory, "filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while True:
            os.write(filler, b"x" * 4096)
    except OSError as error:
        case.assertEqual(error.errno, errno.ENOSPC)
    finally:
        os.close(filler)


@contextlib.contextmanager
def read_only_folder(case, files, platform):
    """A folder holding files, in which no file can be made, and the reason
    a system gives. Root writes to a folder whatever its permissions, so for
    root, and under wine, a read-only file system."""
    if platform != "posix" or os.geteuid() == 0:
        with small_file_system(case, files, "ro") as directory:
            yield directory, "Read-only file system"
        return
    with tempfile.TemporaryDirectory() as directory:
        put(directory, files)
        os.chmod(directory, 0o555)
        try:
            yield directory, "Permission denied"
        finally:
            os.chmod(directory, 0o755)
