#!/usr/bin/env python3
"""Measures the include circle through a source file's component.

    scripts/include-circle.py [--src src] [--level component|folder] [--verbose] [NAME]

The graph has one node a component: with --level component a header and the
sources of the same base name (IniFile/CGlobalData: CGlobalData.h and .cpp),
with --level folder a whole source folder. An edge is an `#include "..."`
from a file of one node to a header of another. The circle is every node that
reaches NAME and is reached from it (its strongly connected component); the
count is of the files in those nodes.
"""
import argparse
import os
import re
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(src):
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith(('.h', '.cpp')):
                yield os.path.relpath(os.path.join(root, name), src)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--src', default='src')
    parser.add_argument('--level', choices=['component', 'folder'], default='component')
    parser.add_argument('--verbose', action='store_true')
    parser.add_argument('name', nargs='?', default='IniFile/CGlobalData')
    args = parser.parse_args()

    files = set(source_files(args.src))
    if args.level == 'component':
        node = lambda f: os.path.splitext(f)[0]
    else:
        node = os.path.dirname
    start = args.name if args.level == 'component' else os.path.dirname(args.name + '.h')

    members = defaultdict(set)
    edges = defaultdict(set)
    back = defaultdict(set)
    for f in files:
        members[node(f)].add(f)
        with open(os.path.join(args.src, f), errors='replace') as text:
            for line in text:
                m = INCLUDE.match(line)
                if not m:
                    continue
                beside = os.path.normpath(os.path.join(os.path.dirname(f), m.group(1)))
                rooted = os.path.normpath(m.group(1))
                target = beside if beside in files else rooted if rooted in files else None
                if target and node(target) != node(f):
                    edges[node(f)].add(node(target))
                    back[node(target)].add(node(f))

    def reach(graph):
        seen, todo = {start}, [start]
        while todo:
            for n in graph[todo.pop()]:
                if n not in seen:
                    seen.add(n)
                    todo.append(n)
        return seen

    circle = reach(edges) & reach(back)
    if len(circle) == 1:
        print(f'{start}: in no include circle ({len(members[start])} files)')
        return
    count = sum(len(members[n]) for n in circle)
    print(f'{start}: circle of {len(circle)} {args.level}s, {count} files')
    if args.verbose:
        for n in sorted(circle):
            print(f'  {n} ({len(members[n])})')


if __name__ == '__main__':
    main()
