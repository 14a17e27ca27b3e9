"""How the README's commands build, run for one case: its first command, as
a user runs it in a fresh build folder, builds only what it runs, which
converts the smiley; and every build preset, which its second command
takes, builds in parallel."""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

# The build folder as the first command names it, where it stands as a
# word of its own or before a path in it.
BUILD_FOLDER = re.compile(r"(?<![\w-])build(?=/|\s|$)")


def sh_blocks(source):
    with open(os.path.join(source, "README.md")) as f:
        return re.findall(r"^```sh\n(.*?)^```", f.read(), re.MULTILINE | re.DOTALL)


def first_command(source):
    with tempfile.TemporaryDirectory() as build:
        command, named = BUILD_FOLDER.subn(build, sh_blocks(source)[0])
        # Else it would build in the source tree, or in its build folder.
        if named == 0:
            print(f"the first command names no build folder: {command}")
            return 1
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", command], cwd=source, stdin=subprocess.DEVNULL,
                                capture_output=True)
        if result.returncode != 0:
            print(result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace"))
            return 1
        # After what CMake says as it builds.
        with open(os.path.join(source, "examples", "smiley.inc"), "rb") as f:
            if not result.stdout.endswith(f.read()):
                print(f"the first command wrote {result.stdout[-200:]!r}")
                return 1
        # Every program but the compiler checks' own.
        built = sorted(os.path.relpath(os.path.join(folder, name), build)
                       for folder, folders, names in os.walk(build) if "CMakeFiles" not in folder.split(os.sep)
                       for name in names if os.access(os.path.join(folder, name), os.X_OK))
        if built != ["bitmap2db"]:
            print(f"the first command built {built}, where it runs bitmap2db alone")
            return 1
    print("built bitmap2db alone, which converted the smiley")
    return 0


def build_presets(source):
    with open(os.path.join(source, "CMakePresets.json")) as f:
        presets = {preset["name"]: preset for preset in json.load(f)["buildPresets"]}

    def jobs(preset):
        if "jobs" in preset:
            return preset["jobs"]
        inherited = preset.get("inherits", [])
        for parent in [inherited] if isinstance(inherited, str) else inherited:
            found = jobs(presets[parent])
            if found is not None:
                return found
        return None

    serial = [name for name, preset in presets.items() if not preset.get("hidden") and (jobs(preset) or 1) < 2]
    if serial:
        print(f"build presets that build one file at a time: {serial}")
        return 1
    print("every build preset builds in parallel")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--case", choices=["first_command", "build_presets"], required=True)
    args = parser.parse_args()
    return (first_command if args.case == "first_command" else build_presets)(args.source)


if __name__ == "__main__":
    sys.exit(main())
