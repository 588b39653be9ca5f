#!/usr/bin/env python3
"""Names a unity build could silently re-bind.

In a unity group the files of a target share one translation unit. A helper
with internal linkage (static, or in an unnamed namespace) of one file is then
visible in the files after it: where another file of the target has a helper
of the same name with other parameter types, or calls a function of that name
declared in a header, a call may bind to the other overload without any error.
(Two helpers with the same parameters, or two file-scope variables of the same
name, fail to compile in one group: those are loud, not silent.)

Reads the objects of a build WITHOUT unity (one object per source file):
  - the symbols (nm) of each object: internal functions that were not inlined,
    and the external free functions of the whole project;
  - the debug information's function list (present at -g1), which still names
    helpers the optimiser inlined away; their parameters are read from the
    source line the debug information names.
Also lists, per target, the file-scope `using` directives and declarations and
the macros a .cpp defines without undefining them (both reach into the files
after it in a group).

  scripts/unity_overloads.py [--sources-only] <non-unity build dir> [source dir]
Prints one block per name to review; exit code 0 always (a report, not a gate).
"""
import collections
import os
import re
import subprocess
import sys

args = [a for a in sys.argv[1:] if not a.startswith("--")]
# --sources-only: skip the symbols and debug information (quick: constants,
# using and macros only)
sources_only = "--sources-only" in sys.argv
build = os.path.abspath(args[0] if args else "build")
root = os.path.abspath(args[1] if len(args) > 1 else os.path.join(os.path.dirname(__file__), ".."))


def objects():
    """(target, source path, object path) of every project object."""
    for d, _, files in os.walk(build):
        m = re.search(r"/CMakeFiles/([^/]+)\.dir(/|$)", d)
        if not m or "_autogen" in d:
            continue
        target = m.group(1)
        for f in files:
            if not f.endswith(".cpp.o"):
                continue
            obj = os.path.join(d, f)
            rel_dir = os.path.relpath(d[: m.start()], build)
            inner = os.path.relpath(obj, d[: m.end()].rstrip("/"))
            src = os.path.normpath(os.path.join(root, rel_dir, inner[: -len(".o")]))
            if os.path.exists(src):
                yield target, src, obj


def split_params(text, start):
    """The parameter list that starts at text[start] == '('."""
    depth = 0
    for i in range(start, len(text)):
        c = text[i]
        if c in "(<[":
            depth += 1
        elif c in ")>]":
            depth -= 1
            if depth == 0 and c == ")":
                return text[start + 1 : i]
    return text[start + 1 :]


def norm(params):
    p = re.sub(r"/\*.*?\*/|//[^\n]*", "", params)
    p = re.sub(r"=[^,]*", "", p)  # default arguments
    out = []
    for part in p.split(","):
        part = " ".join(part.split())
        # drop the parameter's own name
        part = re.sub(r"\s*\b[A-Za-z_][A-Za-z0-9_]*$", "", part) if re.search(r"[\w>&*\]]\s+[A-Za-z_]\w*$", part) else part
        out.append(part.replace(" &", "&").replace(" *", "*"))
    return ",".join(x for x in out if x and x != "void")


_scope_cache = {}
var_def = re.compile(r"^\s*(?:static\s+|inline\s+)*(?:constexpr|const)\s+[\w:<>, ]+?[\s*&]([A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*[={]")


def scopes(src):
    """For each line of a file: True when that line is at namespace scope
    (file scope, a named or an unnamed namespace) and whether inside an
    unnamed namespace."""
    if src in _scope_cache:
        return _scope_cache[src]
    text = open(src, encoding="utf-8", errors="replace").read()
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r'R"(\w*)\((.*?)\)\1"', lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\\n])*'", "''", text)
    stack = []  # 'ns', 'anon', 'other'
    line = 1
    info = [(True, False)]
    pending = ""
    for c in text:
        if c == "\n":
            line += 1
            info.append((all(s != "other" for s in stack), "anon" in stack))
            continue
        if c == "{":
            m = re.search(r"namespace\s*([A-Za-z_][\w:]*)?\s*$", pending)
            if m:
                stack.append("ns" if m.group(1) else "anon")
            elif re.search(r'extern\s*""\s*$', pending):
                stack.append("ns")
            else:
                stack.append("other")
            pending = ""
        elif c == "}":
            if stack:
                stack.pop()
            pending = ""
        elif c == ";":
            pending = ""
        else:
            pending = (pending + c)[-200:]
    _scope_cache[src] = (text.split("\n"), info)
    return _scope_cache[src]


def source_signature(src, line, name):
    lines, info = scopes(src)
    if line - 1 >= len(lines):
        return None
    at_ns, anon = info[line - 1]
    text = "\n".join(lines[line - 1 : line + 12])
    m = re.search(r"(^|[^\w:~.>])" + re.escape(name) + r"\s*\(", text)
    if not m or not at_ns:
        return None
    head = lines[line - 1][: m.start() + 1]
    internal = anon or re.search(r"\bstatic\b", head) is not None
    return internal, norm(split_params(text, m.end() - 1))


def main():
    internal = collections.defaultdict(lambda: collections.defaultdict(set))  # target -> name -> {(file, params)}
    external = collections.defaultdict(set)  # name -> {params}
    nm_sym = re.compile(r"^[0-9a-f]+ ([tTW]) (.*)$")
    for target, src, obj in [] if sources_only else sorted(objects()):
        out = subprocess.run(["nm", "-C", "--defined-only", obj], capture_output=True, text=True).stdout
        for l in out.splitlines():
            m = nm_sym.match(l)
            if not m or "[clone" in m.group(2) or "{lambda" in m.group(2) or m.group(2).startswith("__"):
                continue
            kind, sym = m.groups()
            anon = sym.startswith("(anonymous namespace)::")
            bare = sym[len("(anonymous namespace)::") :] if anon else sym
            fm = re.match(r"^([A-Za-z_]\w*)\((.*)\)$", bare)
            if fm:
                if kind == "t":
                    internal[target][fm.group(1)].add((src, fm.group(2).replace(" ", "")))
                elif kind in "TW":
                    external[fm.group(1)].add(fm.group(2).replace(" ", ""))
        dw = subprocess.run(["llvm-dwarfdump", "--debug-info", obj], capture_output=True, text=True).stdout
        for m in re.finditer(
            r"^0x[0-9a-f]+:   DW_TAG_subprogram\n(?:\s+DW_AT_external\s+\(true\)\n)?"
            r"\s+DW_AT_name\s+\(\"([^\"]+)\"\)\n\s+DW_AT_decl_file\s+\(\"([^\"]+)\"\)\n\s+DW_AT_decl_line\s+\((\d+)\)",
            dw,
            re.M,
        ):
            name, file, line = m.group(1), os.path.normpath(m.group(2)), int(m.group(3))
            # the build may have compiled another checkout of these sources
            if not file.endswith(os.sep + os.path.relpath(src, root)) or not re.match(r"^[A-Za-z_]\w*$", name):
                continue
            sig = source_signature(src, line, name)
            if sig and sig[0]:
                internal[target][name].add((src, "src:" + sig[1]))

    def rel(p):
        return os.path.relpath(p, root)

    print("# Internal functions of one name in two or more files of a target")
    for target in sorted(internal):
        for name, defs in sorted(internal[target].items()):
            files = {f for f, _ in defs}
            if len(files) < 2:
                continue
            print(f"{target}: {name}")
            for f, p in sorted(defs):
                print(f"    {rel(f)}: ({p})")
    print("\n# Internal functions named like an external free function of the project")
    for target in sorted(internal):
        for name, defs in sorted(internal[target].items()):
            if name in external and name not in ("main",):
                print(f"{target}: {name}: internal in {', '.join(sorted({rel(f) for f, _ in defs}))};"
                      f" external overloads ({'; '.join(sorted(external[name]))})")
    print("\n# File-scope constants and variables of one name in two or more .cpp files of a target")
    print("# (two in one group fail to compile; listed so a regrouping is no surprise)")
    defs = collections.defaultdict(lambda: collections.defaultdict(set))
    seen = set()
    for target, src, _ in sorted(objects()):
        if (target, src) in seen:
            continue
        seen.add((target, src))
        lines, info = scopes(src)
        raw = open(src, encoding="utf-8", errors="replace").read().split("\n")
        for i, l in enumerate(lines):
            if i >= len(info) or not info[i][0]:
                continue
            m = var_def.match(l)
            if m and "(" not in m.group(0):
                value = raw[i][raw[i].find(m.group(1)) + len(m.group(1)) :] if i < len(raw) else ""
                defs[target][m.group(1)].add((src, " ".join(value.split())[:60]))
    for target in sorted(defs):
        for name, where in sorted(defs[target].items()):
            if len({f for f, _ in where}) > 1:
                vals = {v for _, v in where}
                tag = "same" if len(vals) == 1 else "DIFFERENT"
                print(f"{target}: {name} ({tag}): " + "; ".join(f"{rel(f)} {v}" for f, v in sorted(where)))
    print("\n# File-scope using directives/declarations and macros left defined, per .cpp")
    seen = set()
    for target, src, _ in sorted(objects()):
        if src in seen:
            continue
        seen.add(src)
        lines, info = scopes(src)
        defined = {}
        for i, l in enumerate(lines):
            if i < len(info) and info[i][0] and re.match(r"\s*using\s+(namespace\s+)?[\w:]+\s*;", l):
                print(f"{target}: {rel(src)}:{i + 1}: {l.strip()}")
        raw = open(src, encoding="utf-8", errors="replace").read().split("\n")
        for i, l in enumerate(raw):
            m = re.match(r"\s*#\s*define\s+(\w+)", l)
            if m:
                defined[m.group(1)] = i + 1
            m = re.match(r"\s*#\s*undef\s+(\w+)", l)
            if m:
                defined.pop(m.group(1), None)
        for name, line in defined.items():
            print(f"{target}: {rel(src)}:{line}: #define {name} (not undefined)")


main()
