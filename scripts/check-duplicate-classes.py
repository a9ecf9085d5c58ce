#!/usr/bin/env python3
"""Fails when two libraries linked into one program define the same class.

Two definitions of one class name in one program are not a link error when they sit in different
libraries: the linker takes whichever archive member or shared object it meets first, so which
vtable, meta-object or member function a call reaches is its choice. This check reads, for every
program of a Ninja build tree, the project's own libraries it links (archives and shared
libraries of the build tree, with the shared libraries they need) and the program's own objects,
and lists each class that more than one of them defines.

A unit defines a class when it holds a strong (non-weak) definition of one of its members; a name
counts as a class when some unit shows it with a constructor, a destructor, a vtable, a type info
or a meta-object (a namespace has none of those).

Usage:
  check-duplicate-classes.py BUILD_DIR            every program of the tree
  check-duplicate-classes.py --units LIB...       one program made of the given libraries
"""

import json
import os
import re
import subprocess
import sys

STRONG = set("TDBRG")  # text, data, bss, read-only, small data; weak ones are W/V/u/w/v


def split_top(name, sep="::"):
    """Splits a demangled name at `sep` outside template brackets and parentheses."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(name):
        c = name[i]
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif depth == 0 and name.startswith(sep, i):
            parts.append(name[start:i])
            i += len(sep)
            start = i
            continue
        i += 1
    parts.append(name[start:])
    return parts


def strip_arguments(name):
    """The name without its argument list, return type and qualifiers after it."""
    depth = 0
    for i, c in enumerate(name):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            return name[:i]
    return name


SPECIAL = ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ",
           "construction vtable for ", "non-virtual thunk to ", "virtual thunk to ",
           "guard variable for ")


def read_symbols(path):
    """(strong qualifiers, class evidence) of one archive, shared library or object file."""
    out = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        out = subprocess.run(["nm", "-C", "-D", "--defined-only", path], capture_output=True, text=True)
    strong, evidence = set(), set()
    for line in out.stdout.splitlines():
        m = re.match(r"^(?:[0-9a-fA-F]+)?\s+([A-Za-z])\s+(.*)$", line)
        if not m:
            continue
        kind, name = m.group(1), m.group(2)
        if name.startswith(("vtable for ", "typeinfo for ")):
            cls = name.split(" for ", 1)[1]
            evidence.add(cls)
            if kind in STRONG:
                strong.add(cls)
            continue
        if name.startswith(SPECIAL):
            name = name.split(" to ", 1)[-1] if " to " in name else name.split(" for ", 1)[-1]
        base = strip_arguments(name)
        parts = split_top(base)
        if len(parts) < 2:
            continue
        qualifier = "::".join(parts[:-1])
        member = parts[-1]
        # Template instances, lambdas and anonymous namespaces are not class definitions of a name.
        if "<" in qualifier or "{" in qualifier or "(anonymous namespace)" in qualifier:
            continue
        if " " in qualifier:
            continue
        last = parts[-2]
        if member in (last, "~" + last) or member == "staticMetaObject":
            evidence.add(qualifier)
        if kind in STRONG:
            strong.add(qualifier)
    return strong, evidence


class SymbolCache:
    def __init__(self, path):
        self.path = path
        self.data = {}
        if path and os.path.exists(path):
            try:
                with open(path) as f:
                    self.data = json.load(f)
            except (OSError, ValueError):
                self.data = {}

    def get(self, unit):
        st = os.stat(unit)
        key = "%s:%d:%d" % (unit, st.st_mtime_ns, st.st_size)
        hit = self.data.get(unit)
        if hit and hit[0] == key:
            return set(hit[1]), set(hit[2])
        strong, evidence = read_symbols(unit)
        self.data[unit] = [key, sorted(strong), sorted(evidence)]
        return strong, evidence

    def save(self):
        if not self.path:
            return
        tmp = self.path + ".tmp"
        with open(tmp, "w") as f:
            json.dump(self.data, f)
        os.replace(tmp, self.path)


def needed_libraries(so, lib_dirs):
    out = subprocess.run(["readelf", "-d", so], capture_output=True, text=True).stdout
    found = []
    for name in re.findall(r"\(NEEDED\)\s+Shared library: \[(.*?)\]", out):
        for d in lib_dirs:
            candidate = os.path.join(d, name)
            if os.path.exists(candidate):
                found.append(candidate)
                break
    return found


def programs_of(build_dir):
    """{program: [units]} from the Ninja build file: the tree's own libraries and the objects."""
    programs = {}
    current = None
    with open(os.path.join(build_dir, "build.ninja")) as f:
        for line in f:
            if line.startswith("build "):
                current = None
                m = re.match(r"^build (\S+): CXX_EXECUTABLE_LINKER__\S+ ([^|]*)", line)
                if m:
                    current = m.group(1)
                    objects = [o for o in m.group(2).split() if o.endswith(".o")]
                    programs[current] = {"objects": objects, "libs": []}
            elif current and line.startswith("  LINK_LIBRARIES = "):
                for word in line.split("=", 1)[1].split():
                    if word.startswith("-"):
                        continue
                    if word.endswith((".a", ".so")) and not os.path.isabs(word):
                        programs[current]["libs"].append(word)
    return programs


def check(units_of_programs, cache):
    """Returns {(class, (unit, unit, ...)): [programs]} of classes defined in two units.

    A unit is (label, [files]): a library, or the objects of the program itself taken as one."""
    evidence = set()
    strong_of = {}
    for units in units_of_programs.values():
        for label, files in units:
            if label not in strong_of:
                strong = set()
                for path in files:
                    s, ev = cache.get(path)
                    strong |= s
                    evidence |= ev
                strong_of[label] = strong
    faults = {}
    for program, units in units_of_programs.items():
        owners = {}
        for label, _ in units:
            for cls in strong_of[label] & evidence:
                owners.setdefault(cls, []).append(label)
        for cls, where in owners.items():
            if len(where) > 1:
                faults.setdefault((cls, tuple(sorted(where))), []).append(program)
    return faults


def report(faults):
    for (cls, where), programs in sorted(faults.items()):
        print("class %s is defined in %s, linked together into %s%s" % (
            cls, " and ".join(os.path.basename(w) for w in where), os.path.basename(programs[0]),
            " and %d more programs" % (len(programs) - 1) if len(programs) > 1 else ""))
    if faults:
        print("%d classes are defined twice in one program: give one of each pair its own name "
              "or namespace" % len({c for c, _ in faults}))


def main(argv):
    if len(argv) >= 2 and argv[1] == "--units":
        faults = check({"the program": [(p, [p]) for p in argv[2:]]}, SymbolCache(None))
        report(faults)
        return 1 if faults else 0
    if len(argv) != 2:
        print(__doc__)
        return 2
    build_dir = os.path.abspath(argv[1])
    cache = SymbolCache(os.path.join(build_dir, "duplicate-classes-cache.json"))
    programs = programs_of(build_dir)
    lib_dirs = sorted({os.path.dirname(os.path.join(build_dir, l))
                       for p in programs.values() for l in p["libs"] if l.endswith(".so")})
    units_of = {}
    for program, parts in programs.items():
        libs = []
        for rel in parts["libs"]:
            path = os.path.join(build_dir, rel)
            if path not in libs and os.path.exists(path):
                libs.append(path)
                if path.endswith(".so"):
                    for extra in needed_libraries(path, lib_dirs):
                        if extra not in libs:
                            libs.append(extra)
        objects = [os.path.join(build_dir, o) for o in parts["objects"]]
        objects = [o for o in objects if os.path.exists(o)]
        if not libs or not os.path.exists(os.path.join(build_dir, program)):
            continue
        units = [(lib, [lib]) for lib in libs]
        if objects:
            units.append((program + " (its own objects)", objects))
        units_of[program] = units
    faults = check(units_of, cache)
    cache.save()
    report(faults)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
