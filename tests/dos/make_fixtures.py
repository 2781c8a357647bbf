#!/usr/bin/env python3
"""Writes the small FLI/FLC files that the DOS scenario decodes (tests/dos/fixtures/).

Each file exercises a different part of the reader and its decoders; the scenario prints
the frame hashes, and the DOS build must print the same ones as the host build. The
files are written once and kept in the tree; run this again only to change them.

  tests/dos/make_fixtures.py [OUTPUT_DIR]    (default: tests/dos/fixtures)
"""
import os
import struct
import sys


def u8(v):
    return struct.pack("<B", v & 0xFF)


def i8(v):
    return struct.pack("<b", v)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


class Noise:
    """A small linear congruential generator: the same bytes on every run."""

    def __init__(self, seed):
        self.state = seed

    def byte(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 16) & 0xFF

    def bytes(self, n, limit=256):
        return bytes(self.byte() % limit for _ in range(n))


def chunk(kind, payload):
    return u32(6 + len(payload)) + u16(kind) + payload


def frame(chunks, kind=0xF1FA, declared=None):
    data = b"".join(chunks)
    size = 16 + len(data) if declared is None else declared
    return u32(size) + u16(kind) + u16(len(chunks)) + bytes(8) + data


def header(magic, frames, width, height, speed, size):
    h = u32(size) + u16(magic) + u16(frames) + u16(width) + u16(height) + u16(8) + u16(3)
    h += u32(speed)
    return h + bytes(128 - len(h))


def flic(magic, frames, width, height, speed, body):
    return header(magic, frames, width, height, speed, 128 + len(body)) + body


def palette(packets):
    """packets: (skip, colours) with colours a bytes object of 3 x count bytes."""
    out = u16(len(packets))
    for skip, colours in packets:
        count = len(colours) // 3
        out += u8(skip) + u8(0 if count == 256 else count) + colours
    return out


def byte_run(rows):
    """rows: per row a list of packets: ("run", n, value) or ("copy", data)."""
    out = b""
    for packets in rows:
        out += u8(len(packets))
        for p in packets:
            if p[0] == "run":
                out += i8(p[1]) + u8(p[2])
            else:
                out += i8(-len(p[1])) + p[1]
    return out


def words_flc(noise):
    """FLC 40 x 24: 8-bit palettes, byte runs, word deltas with control words, black,
    copy, a prefix chunk, a skipped chunk type and one frame more than the header names."""
    w, h = 40, 24
    rows = []
    for r in range(h):
        if r % 5 == 0:
            rows.append([("run", w, r * 3)])
        elif r % 5 == 1:
            rows.append([("copy", noise.bytes(w, 32))])
        elif r % 5 == 2:
            rows.append([("run", 7, 200), ("copy", noise.bytes(9, 64)), ("run", 0, 99),
                         ("run", 24, 17)])
        elif r % 5 == 3:
            rows.append([])  # keeps what the black picture left: zeros
        else:
            rows.append([("copy", noise.bytes(20)), ("run", 20, 250)])
    colours = bytes((i * 16 + c * 5) & 0xFF for i in range(16) for c in range(3))
    f1 = frame([chunk(4, palette([(0, colours), (100, noise.bytes(24))])),
                chunk(13, b""), chunk(15, byte_run(rows))])

    delta = u16(4)
    delta += u16(0xFFFE) + u16(0x8000 | 0x5A) + u16(2)      # skip 2 rows, last pixel, 2 packets
    delta += u8(3) + i8(2) + noise.bytes(4) + u8(1) + i8(-3) + u8(0x12) + u8(0x34)
    delta += u16(0x4001) + u16(1) + u8(0) + i8(-20) + u16(0xABCD)   # a whole row of pairs
    delta += u16(0) # a line without packets
    delta += u16(0xFFFF) + u16(3) + u8(5) + i8(0) + u16(0x7777) + u8(1) + i8(4) + noise.bytes(8)
    delta += u8(2) + i8(-1) + u8(9) + u8(8)
    f2 = frame([chunk(7, delta), chunk(31, noise.bytes(11))])

    prefix = u32(16 + 10) + u16(0xF100) + u16(0) + bytes(8) + noise.bytes(10)
    f3 = frame([chunk(4, palette([])), chunk(4, palette([(5, noise.bytes(6))])),
                chunk(7, u16(1) + u16(0x8000 | 0x01) + u16(1) + u8(38) + i8(1) + u8(0xEE) +
                      u8(0xDD))])
    f4 = frame([chunk(13, b""), chunk(16, noise.bytes(w * 3 + 5))])
    ring = frame([chunk(13, b"")])
    return flic(0xAF12, 4, w, h, 30, prefix + f1 + f2 + f3 + prefix + f4 + ring)


def lines_fli(noise):
    """FLI 32 x 16: 6-bit palettes, a full copy, line deltas, an empty frame and a
    postage stamp, with a long run that crosses rows."""
    w, h = 32, 16
    f1 = frame([chunk(11, palette([(0, noise.bytes(768, 64))])), chunk(16, noise.bytes(w * h))])
    delta = u16(3) + u16(5)
    delta += u8(2) + u8(4) + i8(3) + noise.bytes(3) + u8(2) + i8(-6) + u8(0x44)
    delta += u8(0)
    delta += u8(1) + u8(0) + i8(-128) + u8(0x21)      # 128 pixels: four whole rows
    delta += u8(1) + u8(30) + i8(2) + u8(1) + u8(2)
    delta += u8(3) + u8(0) + i8(0) + u8(0x99) + u8(1) + i8(1) + u8(7) + u8(0) + i8(-2) + u8(3)
    f2 = frame([chunk(12, delta), chunk(11, palette([(0, noise.bytes(6, 64)), (3, noise.bytes(3, 64))]))])
    f3 = frame([])
    f4 = frame([chunk(18, noise.bytes(w + 7)), chunk(14, noise.bytes(5))])
    return flic(0xAF11, 4, w, h, 5, f1 + f2 + f3 + f4)


def short_flc(noise):
    """FLC 24 x 16 whose second frame names more data than the file holds."""
    w, h = 24, 16
    f1 = frame([chunk(4, palette([(0, noise.bytes(12))])), chunk(16, noise.bytes(w * h))])
    f2 = frame([chunk(16, noise.bytes(w * h))], declared=16 + 6 + w * h + 40)
    return flic(0xAF12, 3, w, h, 100, f1 + f2)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "fixtures")
    os.makedirs(out, exist_ok=True)
    for name, make, seed in (("words.flc", words_flc, 1), ("lines.fli", lines_fli, 2),
                             ("short.flc", short_flc, 3)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(make(Noise(seed)))


if __name__ == "__main__":
    main()
