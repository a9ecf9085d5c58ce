#!/usr/bin/env python3
"""Reads a trace of a test run (strace -f of ctest, see net-check.sh) and lists,
per test, every connection or datagram to an address outside the loopback and
every use of the name resolver (port 53, the resolver service's socket).

usage: net-check.py <trace file> <ctest --show-only=json-v1 output>
Exit status 0 when no test reached outside the loopback, 1 otherwise.
"""

import collections
import json
import re
import sys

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
    labels = []
    i = 12
    while i < len(payload):
        length = payload[i]
        if length == 0:
            return '.'.join(labels) if labels else None
        if length > 63 or i + 1 + length > len(payload):
            return None
        labels.append(payload[i + 1:i + 1 + length].decode('ascii', 'replace'))
        i += 1 + length
    return '.'.join(labels) + '…' if labels else None


def loopback(family, address):
    if family == 4:
        return address.startswith('127.') or address == '0.0.0.0'
    return address in ('::1', '::') or address.startswith('::ffff:127.')


def classify(args):
    """('outside'|'resolver'|'nscd'|None, description) for a socket address."""
    m = INET.search(args)
    if m:
        port, address = int(m.group(1)), m.group(2)
        if port == 53:
            return 'resolver', '%s:53' % address
        return (None if loopback(4, address) else 'outside'), '%s:%d' % (address, port)
    m = INET6.search(args)
    if m:
        port, address = int(m.group(1)), m.group(2)
        if port == 53:
            return 'resolver', '[%s]:53' % address
        return (None if loopback(6, address) else 'outside'), '[%s]:%d' % (address, port)
    m = UNIX.search(args)
    if m:
        path = unescape(m.group(2)).decode('utf-8', 'replace')
        if path.startswith(RESOLVER_SOCKETS):
            return 'resolver', path
        if path in NSCD_SOCKETS:
            return 'nscd', path
    return None, ''


def main():
    if len(sys.argv) != 3:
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

    def owner(pid):
        chain = []
        p = pid
        while p is not None and p not in test_of and len(chain) < 10000:
            chain.append(p)
            p = parent.get(p)
        found = test_of.get(p, '(not tied to a test)') if p is not None else '(not tied to a test)'
        for q in chain:
            test_of[q] = found
        return found

    with open(sys.argv[1], errors='surrogateescape') as trace:
        for raw in trace:
            m = LINE.match(raw.rstrip('\n'))
            if not m:
                continue
            pid, rest = int(m.group(1)), m.group(2)
            if root is None:
                root = pid
                test_of[root] = '(the runner)'
            if rest.startswith(('+++', '---')):
                continue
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
                    parent[child] = pid
                    test_of.pop(child, None)
                    argv_of[child] = argv_of.get(pid)
                continue
            if name == 'execve':
                if value != '0':
                    continue
                strings = STRING.findall(args.split('], ', 1)[0])
                argv_t = [(unescape(s).decode('utf-8', 'replace'), bool(t)) for s, t in strings[1:]]
                argv = [a for a, _ in argv_t]
                argv_of[pid] = argv
                if parent.get(pid) == root or pid == root:
                    found = None
                    for command, test_name in commands.get(argv[0] if argv else '', []):
                        if len(command) == len(argv) and all(
                                a == cmd or (t and cmd.startswith(a)) for (a, t), cmd in zip(argv_t, command)):
                            found = test_name
                            break
                    if pid != root:
                        test_of[pid] = found or '(runner child %s)' % (argv[0] if argv else '?')
                        if found:
                            seen_tests.add(found)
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
                findings[owner(pid)][(kind, name, where)] += 1

    bad = 0
    all_tests = sorted({n for lst in commands.values() for _, n in lst})
    print('tests run under the trace: %d of %d' % (len(seen_tests), len(all_tests)))
    missing = [t for t in all_tests if t not in seen_tests]
    if missing:
        print('not seen in the trace: ' + ' '.join(missing))
    for test in sorted(findings):
        counter = findings[test]
        relevant = {k: v for k, v in counter.items() if k[0] != 'nscd'}
        if not relevant:
            continue
        print('%s:' % test)
        for (kind, call, where), count in sorted(relevant.items()):
            print('  %-8s %-8s %-40s x%d' % (kind, call, where, count))
            if kind in ('outside', 'resolver'):
                bad += 1
        if names.get(test):
            print('  names asked of the resolver: ' + ', '.join(sorted(names[test])))
    if bad == 0:
        print('no connection outside the loopback, no use of the name resolver')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
