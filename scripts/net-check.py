#!/usr/bin/env python3
"""Reads a trace of a test run (strace -f of ctest, see net-check.sh) and lists,
per test, every connection or datagram to an address outside the loopback and
every use of the name resolver (port 53, the resolver service's socket).

usage: net-check.py <trace file> <ctest --show-only=json-v1 output> [names file]

The names file (net-check-names.c) lists the names each process looked up;
names other than localhost and this machine's own are listed too.
Exit status 0 when no test reached outside the loopback, 1 otherwise.
"""

import collections
import json
import re
import os
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dns_recorder import question  # noqa: E402

LINE = re.compile(r'^(\d+) +(.*)$')
CALL = re.compile(r'^(\w+)\((.*)$')
RESUMED = re.compile(r'^<\.\.\. (\w+) resumed>(.*)$')
RESULT = re.compile(r'\)\s+=\s+(-?\d+|\?)')
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"(\.\.\.)?')
INET = re.compile(r'sa_family=AF_INET, sin_port=htons\((\d+)\), sin_addr=inet_addr\("([^"]+)"\)')
INET6 = re.compile(r'sa_family=AF_INET6, sin6_port=htons\((\d+)\),.*?inet_pton\(AF_INET6, "([^"]+)"')
UNIX = re.compile(r'sa_family=AF_UNIX, sun_path=(@?)"((?:[^"\\]|\\.)*)"')
RESOLVER_SOCKETS = ('/run/systemd/resolve/', '/var/run/systemd/resolve/')
NSCD_SOCKETS = ('/var/run/nscd/socket', '/run/nscd/socket')


def unescape(text):
    out = bytearray()
    i = 0
    simple = {'n': 10, 't': 9, 'r': 13, 'v': 11, 'f': 12, '\\': 92, '"': 34, 'a': 7, 'b': 8, 'e': 27}
    while i < len(text):
        c = text[i]
        if c != '\\':
            out += c.encode('utf-8', 'surrogateescape')
            i += 1
            continue
        n = text[i + 1] if i + 1 < len(text) else ''
        if n == 'x':
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        elif n.isdigit():
            j = i + 1
            while j < len(text) and j < i + 4 and text[j] in '01234567':
                j += 1
            out.append(int(text[i + 1:j], 8) & 0xff)
            i = j
        else:
            out.append(simple.get(n, ord(n) if n else 92))
            i += 2
    return bytes(out)


def dns_name(payload):
    """The first question's name of a DNS query, or None."""
    return question(payload)[0]


def loopback(family, address):
    if family == 4:
        return address.startswith('127.') or address == '0.0.0.0'
    return address in ('::1', '::') or address.startswith('::ffff:127.')


def classify(args):
    """('outside'|'resolver'|'nscd'|None, description) for a socket address."""
    for pattern, family, shape in ((INET, 4, '%s:%d'), (INET6, 6, '[%s]:%d')):
        m = pattern.search(args)
        if m:
            port, address = int(m.group(1)), m.group(2)
            if port == 53:
                return 'resolver', shape % (address, port)
            return (None if loopback(family, address) else 'outside'), shape % (address, port)
    m = UNIX.search(args)
    if m:
        path = unescape(m.group(2)).decode('utf-8', 'replace')
        if path.startswith(RESOLVER_SOCKETS):
            return 'resolver', path
        if path in NSCD_SOCKETS:
            return 'nscd', path
    return None, ''


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[2]) as f:
        catalogue = json.load(f)
    commands = {}
    for test in catalogue.get('tests', []):
        command = test.get('command')
        if command:
            commands.setdefault(command[0], []).append((command, test['name']))

    parent = {}
    argv_of = {}
    test_of = {}
    pending = {}
    root = None
    findings = collections.defaultdict(lambda: collections.Counter())
    names = collections.defaultdict(set)
    resolver_sockets = set()
    seen_tests = set()

    exited = set()
    exec_line = {}
    test_names = {n for lst in commands.values() for _, n in lst}

    def owner(pid):
        chain = []
        p = pid
        while p is not None and p not in test_of and len(chain) < 10000:
            chain.append(p)
            p = parent.get(p)
        if p is None:
            # Its start has not been read yet (a new process may run before its
            # parent's call returns): not kept, the next look may know more.
            return '(not tied to a test)'
        found = test_of[p]
        for q in chain:
            test_of[q] = found
        return found

    def forget(pid):
        exited.discard(pid)
        parent.pop(pid, None)
        test_of.pop(pid, None)
        argv_of.pop(pid, None)

    with open(sys.argv[1], errors='surrogateescape') as trace:
        for lineno, raw in enumerate(trace):
            m = LINE.match(raw.rstrip('\n'))
            if not m:
                continue
            pid, rest = int(m.group(1)), m.group(2)
            if root is None:
                root = pid
                test_of[root] = '(the runner)'
            if rest.startswith('+++'):
                exited.add(pid)
                continue
            if rest.startswith('---'):
                continue
            if pid in exited:
                forget(pid)  # the number was taken again, by a process whose start comes later
            r = RESUMED.match(rest)
            if r:
                head = pending.pop((pid, r.group(1)), r.group(1) + '(')
                rest = head + r.group(2)
            elif rest.endswith('<unfinished ...>'):
                c = CALL.match(rest)
                if c:
                    pending[(pid, c.group(1))] = rest[:-len('<unfinished ...>')]
                continue
            c = CALL.match(rest)
            if not c:
                continue
            name, args = c.group(1), c.group(2)
            result = RESULT.search(args)
            value = result.group(1) if result else '?'
            if name in ('clone', 'clone3', 'fork', 'vfork'):
                if value.lstrip('-').isdigit() and int(value) > 0:
                    child = int(value)
                    if child not in exited and lineno - exec_line.get(child, -10**9) < 200:
                        # Already running (it started a program just before this
                        # line): keep what it became.
                        if child not in test_of or test_of[child] not in test_names:
                            test_of.pop(child, None)
                        parent[child] = pid
                        argv_of.setdefault(child, argv_of.get(pid))
                    else:
                        forget(child)
                        parent[child] = pid
                        argv_of[child] = argv_of.get(pid)
                continue
            if name == 'execve':
                if value != '0':
                    continue
                strings = STRING.findall(args.split('], ', 1)[0])
                argv_t = [(unescape(s).decode('utf-8', 'replace'), bool(t)) for s, t in strings[1:]]
                argv = [a for a, _ in argv_t]
                argv_of[pid] = argv
                exec_line[pid] = lineno
                if pid != root and owner(pid) not in test_names:
                    found = None
                    for command, test_name in commands.get(argv[0] if argv else '', []):
                        if len(command) == len(argv) and all(
                                a == cmd or (t and cmd.startswith(a)) for (a, t), cmd in zip(argv_t, command)):
                            found = test_name
                            break
                    if found:
                        test_of[pid] = found
                        seen_tests.add(found)
                    elif parent.get(pid) == root:
                        test_of[pid] = '(runner child %s)' % (argv[0] if argv else '?')
                continue
            if name in ('connect', 'sendto', 'sendmsg', 'sendmmsg'):
                kind, where = classify(args)
                fd = args.split(',', 1)[0]
                if name == 'connect':
                    if kind == 'resolver':
                        resolver_sockets.add((pid, fd))
                    else:
                        resolver_sockets.discard((pid, fd))
                if name == 'sendto' and (kind == 'resolver' or (pid, fd) in resolver_sockets):
                    s = STRING.search(args)
                    q = dns_name(unescape(s.group(1))) if s else None
                    if q:
                        names[owner(pid)].add(q)
                if kind is None:
                    continue
                program = (argv_of.get(pid) or ['?'])[0].rsplit('/', 1)[-1]
                findings[owner(pid)][(kind, name, where, program)] += 1

    looked_up = collections.defaultdict(collections.Counter)
    if len(sys.argv) == 4:
        local = {'localhost', 'localhost.localdomain', 'ip6-localhost', socket.gethostname()}
        try:
            with open('/etc/hosts') as hosts:
                for line in hosts:
                    fields = line.split('#', 1)[0].split()
                    if len(fields) > 1 and (fields[0].startswith('127.') or fields[0] == '::1'):
                        local.update(fields[1:])
        except OSError:
            pass
        try:
            with open(sys.argv[3], errors='replace') as f:
                for line in f:
                    fields = line.split()
                    if len(fields) < 3:
                        continue
                    name = fields[2]
                    if name in local or re.match(r'^[0-9.]+$|^[0-9a-fA-F:]+$', name):
                        continue
                    looked_up[owner(int(fields[0]))][name] += 1
        except OSError:
            pass

    bad = 0
    all_tests = sorted({n for lst in commands.values() for _, n in lst})
    print('tests run under the trace: %d of %d' % (len(seen_tests), len(all_tests)))
    missing = [t for t in all_tests if t not in seen_tests]
    if missing:
        print('not seen in the trace: ' + ' '.join(missing))
    for test in sorted(set(findings) | set(looked_up)):
        counter = findings.get(test, {})
        relevant = {k: v for k, v in counter.items() if k[0] != 'nscd'}
        if not relevant and not looked_up.get(test):
            continue
        print('%s:' % test)
        if looked_up.get(test):
            bad += 1
            print('  names looked up: ' + ', '.join('%s x%d' % item for item in sorted(looked_up[test].items())))
        for (kind, call, where, program), count in sorted(relevant.items()):
            print('  %-8s %-8s %-28s by %-28s x%d' % (kind, call, where, program, count))
            if kind in ('outside', 'resolver'):
                bad += 1
        if names.get(test):
            print('  names asked of the resolver: ' + ', '.join(sorted(names[test])))
    if bad == 0:
        print('no connection outside the loopback, no use of the name resolver, no look-up of other names')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
