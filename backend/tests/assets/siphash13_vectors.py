#!/usr/bin/env python3
"""Independent SipHash-c-d (128-bit output) used to derive the SipHash-1-3 vectors in siphash_test.cpp.

It first checks its rounds against published SipHash-2-4 results and against CPython's own
SipHash-1-3 string hash, then prints the 1-3 results for the same inputs and for the key pairs the tests use.
"""
import os
import struct
import subprocess
import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def compress(v, data, c):
    """The message rounds shared by both output widths."""
    tail_len = len(data) % 8
    for i in range(0, len(data) - tail_len, 8):
        m = struct.unpack_from('<Q', data, i)[0]
        v[3] ^= m
        for _ in range(c):
            v = sipround(v)
        v[0] ^= m
    last = (len(data) & 0xFF) << 56
    for i, byte in enumerate(data[len(data) - tail_len:]):
        last |= byte << (8 * i)
    v[3] ^= last
    for _ in range(c):
        v = sipround(v)
    v[0] ^= last
    return v


def siphash128(k0, k1, data, c, d):
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D ^ 0xEE,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    v = compress(v, data, c)
    v[2] ^= 0xEE
    for _ in range(d):
        v = sipround(v)
    h1 = v[0] ^ v[1] ^ v[2] ^ v[3]
    v[1] ^= 0xDD
    for _ in range(d):
        v = sipround(v)
    h2 = v[0] ^ v[1] ^ v[2] ^ v[3]
    return h1, h2


def siphash64(k0, k1, data, c, d):
    """The 64-bit variant, only to check the rounds against outside results."""
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    v = compress(v, data, c)
    v[2] ^= 0xFF
    for _ in range(d):
        v = sipround(v)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


KEY = bytes(range(16))
K0, K1 = struct.unpack('<QQ', KEY)

# Published SipHash-2-4 results (128-bit for 0 and 1 bytes; the paper's 64-bit one for 15 bytes).
assert struct.pack('<QQ', *siphash128(K0, K1, b'', 2, 4)) == bytes.fromhex('a3817f04ba25a8e66df67214c7550293')
assert struct.pack('<QQ', *siphash128(K0, K1, bytes([0]), 2, 4)) == bytes.fromhex('da87c1d86b99af44347659119b22fc45')
assert siphash64(K0, K1, bytes(range(15)), 2, 4) == 0xA129CA6149BE45E5

# CPython hashes bytes with SipHash-1-3 (64-bit); PYTHONHASHSEED=0 makes its key all zeros.
for sample in (b'abc', b'12345678', b'hello world, this is long'):
    expected = int(subprocess.check_output([sys.executable, '-c', f'print(hash({sample!r}))'],
                                           env={**os.environ, 'PYTHONHASHSEED': '0'}))
    ours = siphash64(0, 0, sample, 1, 3)
    assert (ours - (1 << 64) if ours >= 1 << 63 else ours) == expected, sample

for length in (0, 1, 7, 8, 9, 15, 16, 63):
    h1, h2 = siphash128(K0, K1, bytes(range(length)), 1, 3)
    print(f'reference key, {length:2} bytes: 0x{h1:016x} 0x{h2:016x}')

for k1, text in ((0, b''), (0x0123456789abcdef, b'/index.html'), (0xfedcba9876543210, b'/assets/index-D5BKtSLa.css')):
    h1, h2 = siphash128(0, k1, text, 1, 3)
    print(f'(0, 0x{k1:016x}) {text!r}: 0x{h1:016x} 0x{h2:016x}')
