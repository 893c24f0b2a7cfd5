#!/usr/bin/python3
"""An SFTP version 3 peer over stdin/stdout that gives the replies OpenSSH never gives.

Usage: scripted_sftp_peer.py MODE [ARG...]
  mute                  never answers, not even INIT
  silent                answers INIT, then nothing
  stalled               answers INIT, then reads nothing more, so that the client's writes back up
  status CODE MESSAGE   answers every request with that status
  sizeless BYTES        one file of BYTES bytes whose STAT carries no size
  short-reads BYTES     one file of BYTES bytes (offset pattern) whose READs return at most 1000 bytes
  slow BYTES MS         one file of BYTES bytes whose READs are each answered after MS milliseconds
  failing-read BYTES    one file of BYTES bytes whose READs fail after the first one
  close-fails           takes writes, then refuses the CLOSE
  write-fails           refuses every WRITE, takes the CLOSE
  odd-listing           a folder whose entries carry unusual attributes
Files of every mode are made of the offset pattern: byte i is (7 i + 3) mod 251.
"""

import struct
import sys
import time

INIT, VERSION, OPEN, CLOSE, READ, WRITE = 1, 2, 3, 4, 5, 6
OPENDIR, READDIR, MKDIR, STAT = 11, 12, 14, 17
STATUS, HANDLE, DATA, NAME, ATTRS = 101, 102, 103, 104, 105
OK, EOF, FAILURE, UNSUPPORTED = 0, 1, 4, 8

stdin = sys.stdin.buffer
stdout = sys.stdout.buffer


def read_exact(n):
    data = b""
    while len(data) < n:
        more = stdin.read(n - len(data))
        if not more:
            sys.exit(0)
        data += more
    return data


def read_message():
    (length,) = struct.unpack(">I", read_exact(4))
    return read_exact(length)


def send(kind, body):
    stdout.write(struct.pack(">IB", len(body) + 1, kind) + body)
    stdout.flush()


def string(value):
    if isinstance(value, str):
        value = value.encode()
    return struct.pack(">I", len(value)) + value


def status(request_id, code, message):
    send(STATUS, struct.pack(">II", request_id, code) + string(message) + string(""))


def attrs(flags, *fields):
    return struct.pack(">I", flags) + b"".join(fields)


PATTERN = bytes((i * 7 + 3) % 251 for i in range(251 * 1024))


def pattern(offset, length):
    start = offset % 251
    out = bytearray()
    while len(out) < length:
        out += PATTERN[start:start + length - len(out)]
        start = 0
    return bytes(out)


def odd_listing(request_id):
    entries = [
        ("bare", attrs(0)),
        ("device", attrs(0x4 | 0x1, struct.pack(">Q", 5), struct.pack(">I", 0o60644))),
        ("folder", attrs(0x4, struct.pack(">I", 0o40755))),
        ("link", attrs(0x4 | 0x1, struct.pack(">Q", 7), struct.pack(">I", 0o120777))),
    ]
    body = struct.pack(">II", request_id, len(entries))
    for name, attributes in entries:
        body += string(name) + string(name) + attributes
    send(NAME, body)


def main():
    mode = sys.argv[1]
    if mode == "mute":
        while True:
            read_message()
    message = read_message()
    assert message[0] == INIT
    send(VERSION, struct.pack(">I", 3))
    while mode == "stalled":
        time.sleep(3600)
    size = int(sys.argv[2]) if mode in ("sizeless", "short-reads", "slow", "failing-read") else 0
    listed = False
    reads = 0
    while True:
        message = read_message()
        kind = message[0]
        (request_id,) = struct.unpack(">I", message[1:5])
        if mode == "silent":
            continue
        if mode == "status":
            status(request_id, int(sys.argv[2]), sys.argv[3])
        elif kind in (OPEN, OPENDIR):
            listed = False
            send(HANDLE, struct.pack(">I", request_id) + string("h"))
        elif kind == CLOSE:
            if mode == "close-fails":
                status(request_id, FAILURE, "close failed")
            else:
                status(request_id, OK, "Success")
        elif kind == WRITE and mode == "write-fails":
            status(request_id, FAILURE, "write failed")
        elif kind in (WRITE, MKDIR):
            status(request_id, OK, "Success")
        elif kind == STAT:
            if mode == "sizeless":
                send(ATTRS, struct.pack(">I", request_id) + attrs(0))
            else:
                send(ATTRS, struct.pack(">I", request_id) + attrs(0x1, struct.pack(">Q", size)))
        elif kind == READ and size:
            (length,) = struct.unpack(">I", message[-4:])
            (offset,) = struct.unpack(">Q", message[-12:-4])
            reads += 1
            if mode == "slow":
                time.sleep(int(sys.argv[3]) / 1000)
            if mode == "failing-read" and reads > 1:
                status(request_id, FAILURE, "read failed")
            elif offset >= size:
                status(request_id, EOF, "End of file")
            else:
                count = min(length, size - offset, 1000 if mode == "short-reads" else length)
                send(DATA, struct.pack(">I", request_id) + string(pattern(offset, count)))
        elif kind == READDIR and mode == "odd-listing":
            if listed:
                status(request_id, EOF, "End of file")
            else:
                listed = True
                odd_listing(request_id)
        else:
            status(request_id, UNSUPPORTED, "Unsupported in this script")


main()
