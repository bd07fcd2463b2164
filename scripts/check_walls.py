#!/usr/bin/env python3
"""Checks that the sources keep the module walls: every quoted include names a header of the
including module itself or of a module its row below allows; FFmpeg's headers are included only
in engine/, in .cpp files and in the render module's private headers; and no public header of a
module above the engine (one another module includes) brings FFmpeg in through other headers.
Prints each breach (file, include, rule) and exits 1; exits 0 silently. Runs in well under a
second, before the build (test.sh).

Usage: check_walls.py [repository root]   (default: the folder above this script)
"""

import os
import re
import sys

# The module table of the architecture notes (folder, target, may use), in its order: a module
# includes headers of the modules it may use, never of one above it. A folder "may use" another
# folder and everything under it ("engine/runtime" is that sub-room alone). Code under a module's
# tests/ may also use testing/; testing/ may use anything and is for tests alone. The last rows
# are the end-to-end programs that drive the built programs from outside: they sit above every
# module and are never included by one.
MODULES = [
    ("cli", "vemo", ["engine"]),
    ("app", "vemo-studio, vemo_gui",
     ["montage/ui", "preview", "captions", "artist", "montage/render", "montage/graphics",
      "montage/model", "shell", "platform", "engine"]),
    ("montage/ui", "vemo_montage_ui",
     ["preview", "captions", "artist", "montage/render", "montage/graphics", "montage/model",
      "shell", "platform", "engine"]),
    ("preview", "vemo_preview", ["shell", "engine", "platform"]),
    ("captions", "vemo_captions", ["montage/model", "montage/render", "engine", "platform"]),
    ("artist", "vemo_artist", ["engine", "platform"]),
    ("montage/render", "vemo_render", ["montage/graphics", "montage/model", "engine"]),
    ("montage/graphics", "vemo_graphics", ["montage/model", "engine", "platform"]),
    ("montage/model", "vemo_model", ["engine/runtime"]),
    ("shell", "vemo_shell", ["platform", "engine/runtime"]),
    # The notes name only Qt, libcurl and fontconfig here; the engine's runtime sits below
    # platform/ in their list, and its services take the house's cancel token and logger.
    ("platform", "vemo_platform", ["engine/runtime"]),
    ("engine", "vemo_engine", []),
    ("testing", "vemo_testing", ["*"]),
    # The developer tools: one program per module or window, driving it as a script says.
    ("tests/tools", "vemo_* developer tools",
     ["app", "montage/ui", "preview", "captions", "artist", "montage/render", "montage/graphics",
      "montage/model", "shell", "platform", "engine", "testing"]),
    # The console program's end-to-end tests (and its command-line library), and the material
    # tests that run the programs and tools on ordinary files.
    ("tests", "vemo_e2e_tests, vemo_material_tests", ["cli", "montage/model", "engine", "testing"]),
    ("fuzz", "vemo_fuzz_seeds", ["montage/model", "engine"]),
]

TESTS_ONLY = "testing"
RENDER = "montage/render"
ENGINE = "engine"
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
HEADER_SUFFIXES = (".h", ".hpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
FFMPEG = re.compile(r"^(libav|libsw|libpostproc)")


def module_of(path):
    """The row whose folder holds path (the longest match), or None."""
    best = None
    for row in MODULES:
        folder = row[0]
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best[0])):
            best = row
    return best


def under(path, folder):
    return folder == "*" or path == folder or path.startswith(folder + "/")


def test_folder_of(path, module):
    """The module's tests/ folder when path lies in it (at any depth), else None."""
    rest = path[len(module) + 1:]
    parts = rest.split("/")
    return module + "/tests" if len(parts) > 1 and parts[0] == "tests" else None


def read_includes(root, path):
    """(line, kind, name) of every include in the file; kind is '"' or '<'."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                found.append((number, match.group(1), match.group(2)))
    return found


def resolve(root, path, name):
    """The repository path a quoted include names (beside the file first, as the compiler looks),
    or None for a header from outside the repository."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
    if os.path.isfile(os.path.join(root, beside)):
        return beside.replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, name)):
        return os.path.normpath(name).replace(os.sep, "/")
    return None


def list_sources(root):
    sources = []
    for folder in sorted({row[0].split("/")[0] for row in MODULES}):
        for top, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    sources.append(os.path.relpath(os.path.join(top, name), root).replace(
                        os.sep, "/"))
    return sources


def include_breach(path, target):
    """Why `path` may not include `target`, or None when it may."""
    row = module_of(path)
    goal = module_of(target)
    if row is None or goal is None:
        return None
    folder, name, may_use = row
    own_tests = test_folder_of(path, folder)
    goal_tests = test_folder_of(target, goal[0])
    if folder == TESTS_ONLY:
        return None
    if goal_tests is not None:
        if goal_tests == own_tests:
            return None
        return f"{goal_tests}/ is the test code of {goal[0]}/ alone"
    if goal[0] == folder:
        return None
    allowed = list(may_use)
    if own_tests is not None:
        allowed.append(TESTS_ONLY)
    if any(under(target, use) for use in allowed):
        return None
    uses = ", ".join(u + "/" for u in allowed) or "no other module"
    return f"{folder}/ ({name}) may use {uses}; not {goal[0]}/"


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    sources = list_sources(root)
    includes = {path: read_includes(root, path) for path in sources}
    quoted = {}
    for path, found in includes.items():
        quoted[path] = [(line, resolve(root, path, name), name) for line, kind, name in found
                        if kind == '"']
    breaches = []

    for path in sources:
        for line, target, name in quoted[path]:
            if target is None:
                continue
            why = include_breach(path, target)
            if why:
                breaches.append(f'{path}:{line}: #include "{name}": {why}')

    # A module's public headers: those a file outside the module includes (its own tests are
    # inside it), and every header of the module they include in turn. The others are private
    # to the module's .cpp files and tests.
    def is_product(path, folder):
        row = module_of(path)
        return row is not None and row[0] == folder and test_folder_of(path, folder) is None

    def public_headers(folder):
        found = set()
        pending = [t for p in sources if module_of(p)[0] != folder
                   for _, t, _ in quoted[p] if t and is_product(t, folder)]
        while pending:
            header = pending.pop()
            if header in found:
                continue
            found.add(header)
            pending += [t for _, t, _ in quoted.get(header, []) if t and is_product(t, folder)]
        return found

    public = {folder: public_headers(folder) for folder, _, _ in MODULES}

    # FFmpeg's own headers: only in engine/, in any .cpp file, and in render's private headers.
    for path in sources:
        if not path.endswith(HEADER_SUFFIXES) or under(path, ENGINE):
            continue
        if is_product(path, RENDER) and path not in public[RENDER]:
            continue
        for line, kind, name in includes[path]:
            if kind == "<" and FFMPEG.match(name):
                breaches.append(f"{path}:{line}: #include <{name}>: FFmpeg headers stay in "
                                f"engine/, .cpp files and {RENDER}/'s private headers")

    # Nor does a public header of a module above the engine pull one in through other headers:
    # an engine/ff holder there brings FFmpeg's types to every module that includes it, and
    # rebuilds them all when the engine's FFmpeg side changes.
    def ffmpeg_chain(header, seen):
        for _, kind, name in includes.get(header, []):
            if kind == "<" and FFMPEG.match(name):
                return [f"<{name}>"]
        for _, target, _ in quoted.get(header, []):
            if target and target not in seen:
                seen.add(target)
                chain = ffmpeg_chain(target, seen)
                if chain:
                    return [target] + chain
        return None

    for folder, _, _ in MODULES:
        if folder in (ENGINE, TESTS_ONLY):
            continue
        for header in sorted(public[folder]):
            for line, target, name in quoted.get(header, []):
                if not target:
                    continue
                chain = ffmpeg_chain(target, {header, target})
                if chain:
                    breaches.append(
                        f'{header}:{line}: #include "{name}": brings FFmpeg in '
                        f'({" -> ".join(chain)}); {header} is a public header of {folder}/ '
                        "(other modules include it)")

    for breach in breaches:
        print(breach, file=sys.stderr)
    if breaches:
        print(f"check_walls: {len(breaches)} include(s) break the module table "
              "(scripts/check_walls.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
