#!/usr/bin/env python3
"""A name server for the tests' network namespace (loopback-only.sh): it answers
every query "no such name" at once and writes each name asked for to a file.

usage: dns_recorder.py <log file> <ready file>
"""

import socket
import sys


def question(packet):
    """The first question's name of a DNS message and the offset after its type
    and class; (None, None) when it holds none."""
    labels = []
    i = 12
    while i < len(packet):
        length = packet[i]
        if length == 0:
            return '.'.join(labels), i + 5
        if length > 63:
            return None, None
        labels.append(packet[i + 1:i + 1 + length].decode('ascii', 'replace'))
        i += 1 + length
    return None, None


def main():
    log, ready = sys.argv[1], sys.argv[2]
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(('127.0.0.1', 53))
    open(ready, 'w').close()
    with open(log, 'a', buffering=1) as out:
        while True:
            packet, peer = server.recvfrom(4096)
            if len(packet) < 12:
                continue
            name, end = question(packet)
            if name is None:
                continue
            kind = int.from_bytes(packet[end - 4:end - 2], 'big') if end else 0
            out.write('%s %d\n' % (name, kind))
            # The same id and question; a response, recursion available, "no such name".
            flags = 0x8000 | (packet[2] & 0x01) << 8 | 0x0080 | 3
            answer = packet[:2] + flags.to_bytes(2, 'big') + b'\x00\x01\x00\x00\x00\x00\x00\x00' + packet[12:end]
            server.sendto(answer, peer)


if __name__ == '__main__':
    main()
