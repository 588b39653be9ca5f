#!/usr/bin/env python3
"""Each subsystem (room) uses only the rooms listed before it in src/CMakeLists.txt.

The order is read from the add_subdirectory() lines of src/CMakeLists.txt, so
there is one list. Checked:
  - every #include "..." of src/<room>/ and tests/<room>/ (the room-named form
    "conversion/x.h" and relative forms "../x.h", "x.h" found beside the file
    or in the shared test folders);
  - the libraries each room's targets link (src/<room>/CMakeLists.txt and
    tests/<room>/CMakeLists.txt).
The shared test folders (tests/common, tests/sim, tests/tools) belong to no
room: a file or library there counts as the highest room it reaches itself.
A room's tests may use what the room may. The last room (the program) may use
everything.

Usage: check_layering.py [source root]   (default: the folder above scripts/)
Exit status 1 and one line per fault when a room uses a room after it.
"""
import os
import re
import sys

SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".cxx")
SUPPORT_DIRS = ("tests/common", "tests/sim", "tests/tools")
INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def strip_cmake_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def room_order(root):
    text = strip_cmake_comments(read(os.path.join(root, "src", "CMakeLists.txt")))
    rooms = re.findall(r"^\s*add_subdirectory\s*\(\s*([A-Za-z0-9_]+)\s*\)", text, re.M)
    if not rooms:
        sys.exit("check_layering: no add_subdirectory() lines in src/CMakeLists.txt")
    return rooms


class Layering:
    def __init__(self, root):
        self.root = root
        self.rooms = room_order(root)
        self.rank = {r: i for i, r in enumerate(self.rooms)}
        self.faults = []
        self._file_level = {}

    # --- where a path belongs: ('room', name), ('support', None) or None
    def owner(self, rel):
        parts = rel.split("/")
        if len(parts) > 2 and parts[0] in ("src", "tests") and parts[1] in self.rank:
            return ("room", parts[1])
        if any(rel.startswith(d + "/") for d in SUPPORT_DIRS):
            return ("support", None)
        return None

    def exists(self, rel):
        return os.path.isfile(os.path.join(self.root, rel))

    # The file an include names, relative to the root, or None when it is not
    # one of ours (system, Qt, generated). A room-named include is that room
    # wherever it lies (src/<room>/ or the tests' tests/<room>/).
    def resolve(self, include, from_rel):
        first = include.split("/")[0]
        if first in self.rank:
            return ("room", first, include)
        candidates = [os.path.normpath(os.path.join(os.path.dirname(from_rel), include))]
        candidates += [d + "/" + include for d in SUPPORT_DIRS]
        candidates += ["tests/" + include, "src/" + include]
        for c in candidates:
            if not c.startswith("..") and self.exists(c):
                o = self.owner(c)
                if o is None:
                    return None
                return (o[0], o[1], c)
        return None

    # Highest room a file reaches through its includes (-1: none).
    def level_of_file(self, rel, seen=None):
        if rel in self._file_level:
            return self._file_level[rel]
        seen = seen or set()
        if rel in seen:
            return (-1, None)
        seen.add(rel)
        best = (-1, None)
        for inc in INCLUDE_RE.findall(read(os.path.join(self.root, rel))):
            r = self.resolve(inc, rel)
            if r is None:
                continue
            kind, room, path = r
            if kind == "room":
                lvl = (self.rank[room], room)
            else:
                lvl = self.level_of_file(path, seen)
            if lvl[0] > best[0]:
                best = lvl
        self._file_level[rel] = best
        return best

    def source_files(self, top):
        base = os.path.join(self.root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXT):
                    yield os.path.relpath(os.path.join(dirpath, name), self.root).replace(os.sep, "/")

    def check_includes(self):
        count = 0
        for top in ("src", "tests"):
            for rel in self.source_files(top):
                o = self.owner(rel)
                if not o or o[0] != "room":
                    continue
                count += 1
                mine = self.rank[o[1]]
                text = read(os.path.join(self.root, rel))
                for m in INCLUDE_RE.finditer(text):
                    inc = m.group(1)
                    r = self.resolve(inc, rel)
                    if r is None:
                        continue
                    kind, room, path = r
                    line = text.count("\n", 0, m.start()) + 1
                    if kind == "room":
                        if self.rank[room] > mine:
                            self.faults.append(
                                f"{rel}:{line}: {o[1]} includes \"{inc}\" of {room}, which comes after it")
                    else:
                        lvl, via = self.level_of_file(path)
                        if lvl > mine:
                            self.faults.append(
                                f"{rel}:{line}: {o[1]} includes \"{inc}\" ({path}), which reaches {via}, "
                                f"which comes after it")
        return count

    # --- CMake: targets by room and what they link
    def check_links(self):
        defined = {}  # target -> (room or None, CMakeLists path)
        links = {}    # target -> [(token, CMakeLists path)]

        def define(t, room, where):
            defined[t] = (room, where)
            links.setdefault(t, [])

        def link(t, tokens, where):
            links.setdefault(t, []).extend((k, where) for k in tokens)

        for top in ("src", "tests"):
            for dirpath, dirnames, filenames in os.walk(os.path.join(self.root, top)):
                dirnames.sort()
                if "CMakeLists.txt" not in filenames:
                    continue
                where = os.path.relpath(os.path.join(dirpath, "CMakeLists.txt"), self.root).replace(os.sep, "/")
                o = self.owner(where)
                room = o[1] if o and o[0] == "room" else None
                text = strip_cmake_comments(read(os.path.join(self.root, where)))
                for cmd, args in re.findall(
                        r"\b(orbanel_subsystem|orbanel_tests|add_library|add_executable|target_link_libraries)"
                        r"\s*\(([^)]*)\)", text):
                    tokens = args.split()
                    if not tokens:
                        continue
                    name = tokens[0]
                    if cmd in ("orbanel_subsystem", "orbanel_tests"):
                        engine, ui = (f"orbanel_{name}", f"orbanel_{name}_ui")
                        if cmd == "orbanel_tests":
                            define(engine + "_tests", room, where)
                            define(ui + "_tests", room, where)
                            link(engine + "_tests", [engine], where)
                            link(ui + "_tests", [ui], where)
                            engine, ui = engine + "_tests", ui + "_tests"
                        else:
                            define(engine, room, where)
                            define(ui, room, where)
                            link(ui, [engine], where)
                        target = engine
                        for k in tokens[1:]:
                            if k in ("DEPS", "LIBS"):
                                target = engine
                            elif k in ("UI_DEPS", "UI_LIBS"):
                                target = ui
                            else:
                                link(target, [k], where)
                    elif cmd in ("add_library", "add_executable"):
                        define(name, room, where)
                    else:
                        link(name, [k for k in tokens[1:] if k not in ("PUBLIC", "PRIVATE", "INTERFACE")], where)

        level = {}

        def level_of(t, seen=()):
            if t not in defined:
                return (-1, None)
            if t in level:
                return level[t]
            room = defined[t][0]
            if room is not None:
                level[t] = (self.rank[room], room)
                return level[t]
            if t in seen:
                return (-1, None)
            best = (-1, None)
            for k, _ in links.get(t, []):
                lvl = level_of(k, seen + (t,))
                if lvl[0] > best[0]:
                    best = lvl
            level[t] = best
            return best

        count = 0
        for t, (room, where) in sorted(defined.items()):
            if room is None:
                continue
            count += 1
            for k, at in links.get(t, []):
                lvl, reached = level_of(k)
                if lvl > self.rank[room]:
                    what = k if reached == k.removeprefix("orbanel_") else f"{k} ({reached})"
                    self.faults.append(f"{at}: {t} of {room} links {what}, which comes after it")
        return count


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    check = Layering(root)
    files = check.check_includes()
    targets = check.check_links()
    if check.faults:
        print("A room uses a room listed after it in src/CMakeLists.txt (" + ", ".join(check.rooms) + "):")
        for f in check.faults:
            print("  " + f)
        return 1
    print(f"layering ok: {files} files and {targets} targets of {len(check.rooms)} rooms "
          f"({' < '.join(check.rooms)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
