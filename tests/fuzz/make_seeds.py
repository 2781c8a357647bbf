#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/).

The seeds are taken from the test fixtures (tests/dos/fixtures/) and from the sample
animation (gameres/vkr.lib: its header and a few frames of each kind, not the whole
file), and for the file table from a few operation sequences written out here. They are
kept in the tree; run this again only to change them. See README.md for the encodings.

  tests/fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CORPUS = os.path.join(HERE, "corpus")


def read(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        return f.read()


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def frames(flic):
    """(offset, size) of each frame or prefix chunk after the 128-byte header."""
    out, off = [], 128
    while off + 16 <= len(flic):
        size = struct.unpack_from("<I", flic, off)[0]
        if size < 16:
            break
        out.append((off, size))
        off += size
    return out


def chunks(flic, frame_off):
    """(type, payload) of each chunk of the frame at frame_off."""
    count = struct.unpack_from("<H", flic, frame_off + 6)[0]
    out, off = [], frame_off + 16
    for _ in range(count):
        size, kind = struct.unpack_from("<IH", flic, off)
        out.append((kind, flic[off + 6:off + size]))
        off += size
    return out


def with_control(flic, control):
    """The file with byte 0 (the low byte of the unread size field) set to control."""
    return bytes([control]) + flic[1:]


def excerpt(flic, picks):
    """The header and the frames at the given indexes, in that order."""
    table = frames(flic)
    return flic[:128] + b"".join(flic[table[i][0]:table[i][0] + table[i][1]] for i in picks)


# --- whole_file: byte 0 bits 0-1 the XMS driver, bit 2 PlayAnimation; byte 1 the clock --

vkr = read("gameres/vkr.lib")
vkr_frames = frames(vkr)


def first_with(kinds):
    for i, (off, _) in enumerate(vkr_frames):
        if tuple(k for k, _ in chunks(vkr, off)) == kinds:
            return i
    raise SystemExit("no frame of chunk types %r in the sample" % (kinds,))


write("whole_file", "vkr-first-frames", with_control(excerpt(vkr, [0, 1, 2, 3]), 0x00))
write("whole_file", "vkr-word-deltas",
      with_control(excerpt(vkr, [first_with((4, 7)), first_with((4, 7)) + 1]), 0x01))
write("whole_file", "vkr-line-deltas",
      with_control(excerpt(vkr, [first_with((4, 12)), first_with((4, 12)) + 1]), 0x06))
write("whole_file", "vkr-black-and-last", with_control(
    excerpt(vkr, [first_with((13,)), len(vkr_frames) - 2, len(vkr_frames) - 1]), 0x05))
fixtures = ["lines.fli", "short.flc", "words.flc"]
for name, control in zip(fixtures, [0x00, 0x04, 0x01]):
    write("whole_file", name, with_control(read("tests/dos/fixtures/" + name), control))
write("whole_file", "words-played-from-disk",
      bytes([0x05, 0x80]) + read("tests/dos/fixtures/words.flc")[2:])

# --- chunk: decoder, width, height, copy count, payload --------------------------------

COLOR, DELTA_LINE, DELTA_WORD, BLACK, COPY, BYTE_RUN = range(6)


def chunk_input(decoder, width, height, payload, count=0, palette_mode_1=False):
    # The decoder is the control byte % 6, so with bit 7 set it is 0x80 plus a remainder
    # that makes the same decoder (0x80 alone is % 6 = 2).
    control = 0x80 + (decoder - 0x80) % 6 if palette_mode_1 else decoder
    return struct.pack("<BHHI", control, width, height, count) + payload


def payload_of(flic, frame_index, kind):
    off = frames(flic)[frame_index][0]
    return next(p for k, p in chunks(flic, off) if k == kind)


write("chunk", "vkr-palette", chunk_input(COLOR, 320, 200, payload_of(vkr, 0, 4), 0, True))
write("chunk", "vkr-byte-run", chunk_input(BYTE_RUN, 320, 200, payload_of(vkr, 0, 15)))
write("chunk", "vkr-word-delta",
      chunk_input(DELTA_WORD, 320, 200, payload_of(vkr, first_with((4, 7)), 7)))
write("chunk", "vkr-line-delta",
      chunk_input(DELTA_LINE, 320, 200, payload_of(vkr, first_with((4, 12)), 12)))
lines = read("tests/dos/fixtures/lines.fli")
words = read("tests/dos/fixtures/words.flc")
write("chunk", "lines-palette", chunk_input(COLOR, 32, 16, payload_of(lines, 0, 11)))
write("chunk", "lines-copy", chunk_input(COPY, 32, 16, payload_of(lines, 0, 16), 512))
write("chunk", "lines-line-delta", chunk_input(DELTA_LINE, 32, 16, payload_of(lines, 1, 12)))
write("chunk", "lines-stamp", chunk_input(COPY, 32, 16, payload_of(lines, 3, 18), 39))
write("chunk", "words-byte-run", chunk_input(BYTE_RUN, 40, 24, payload_of(words, 1, 15)))
write("chunk", "words-word-delta", chunk_input(DELTA_WORD, 40, 24, payload_of(words, 2, 7)))
# 8-bit components in packets of 1 to 7 colours: the division of the last few of a packet.
short_packets = struct.pack("<H", 7) + b"".join(
    bytes([n, n]) + bytes((37 * (n + i)) & 0xFF for i in range(3 * n)) for n in range(1, 8))
write("chunk", "palette-short-packets", chunk_input(COLOR, 8, 8, short_packets, 0, True))
# Packets that end at the last entry, 255.
last_entries = struct.pack("<H", 2) + bytes([250, 5]) + bytes(range(15)) + bytes([0, 1, 7, 8, 9])
write("chunk", "palette-last-entry", chunk_input(COLOR, 8, 8, last_entries))
write("chunk", "black", chunk_input(BLACK, 320, 200, b""))
write("chunk", "copy-past-the-picture", chunk_input(COPY, 4, 2, bytes(range(12)), 12))

# --- decoder_ways: decoder, width, height, payload -------------------------------------

WAYS_LINE, WAYS_WORD, WAYS_RUN = range(3)


def ways_input(decoder, width, height, payload):
    return struct.pack("<BHH", decoder, width, height) + payload


def word_delta(lines, packets, seed):
    """A dense word delta of lines lines, each after a row skip and a last pixel."""
    state = seed
    out = struct.pack("<H", lines)
    for line in range(lines):
        out += struct.pack("<HHHH", 0xFFFF, 0x8000 | line, 0x4000, packets)
        for _ in range(packets):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            skip, size = state % 5, (state >> 8) % 7 - 3
            out += bytes([skip, size & 0xFF])
            out += bytes((state >> k) & 0xFF for k in range(2 * (size if size > 0 else 1)))
    return out


def largest(flic, kind):
    """The largest payload of a chunk type in the file: the densest delta."""
    return max((p for off, _ in frames(flic) for k, p in chunks(flic, off) if k == kind), key=len)


word_payload = largest(vkr, 7)
line_payload = largest(vkr, 12)
write("decoder_ways", "vkr-word-delta", ways_input(WAYS_WORD, 320, 200, word_payload))
write("decoder_ways", "vkr-line-delta", ways_input(WAYS_LINE, 320, 200, line_payload))
write("decoder_ways", "vkr-byte-run", ways_input(WAYS_RUN, 320, 200, payload_of(vkr, 0, 15)))
# Cut in the middle: the batched way hands over near the end of the data, then it overruns.
write("decoder_ways", "vkr-word-delta-cut",
      ways_input(WAYS_WORD, 320, 200, word_payload[:len(word_payload) // 2]))
# A picture too small for the packets: both ways clip at its end.
write("decoder_ways", "vkr-line-delta-clipped", ways_input(WAYS_LINE, 320, 60, line_payload))
write("decoder_ways", "dense-control-words", ways_input(WAYS_WORD, 64, 200, word_delta(90, 12, 7)))
write("decoder_ways", "words-word-delta", ways_input(WAYS_WORD, 40, 24, payload_of(words, 2, 7)))
write("decoder_ways", "lines-line-delta", ways_input(WAYS_LINE, 32, 16, payload_of(lines, 1, 12)))

# --- file_table: set-up, files on disk, then operations --------------------------------

OPEN, WRITE, READ, SEEK, CLOSE, LENGTH, CHAOS = range(7)
SCRATCH, READ_ONLY, READ_WRITE, CREATE_READ_WRITE, CREATE_WRITE_ONLY = range(5)
REFUSE = 0x80  # with a mode: the driver refuses the block
RAW = 0x80     # a count byte with bit 7: the count follows in 16 bits


def setup(xms, capacity, handles, chaos=False):
    return bytes([(1 if xms else 0) | (2 if chaos else 0) | capacity << 2 | handles << 5])


def on_disk(files):
    """files: {name index: (length, fill)}"""
    out = bytes([sum(1 << i for i in files)])
    for i in sorted(files):
        out += struct.pack("<HB", *files[i])
    return out


def op_open(name, mode, upper=0):
    return bytes([OPEN, name | upper << 3, mode])


def op_write(slot, count, fill=1, refuse=False):
    return bytes([WRITE, slot, RAW]) + struct.pack("<HBB", count, fill, 1 if refuse else 0)


def op_read(slot, count):
    return bytes([READ, slot, RAW]) + struct.pack("<H", count)


def op_seek(slot, origin, offset):
    return bytes([SEEK, slot, origin, 2]) + struct.pack("<i", offset)


def op_slot(op, slot):
    return bytes([op, slot])


# A scratch file growing in extended memory, read back, re-opened in other case.
write("file_table", "scratch-grows", setup(True, 6, 3) + on_disk({}) +
      op_open(0, SCRATCH) + op_write(0, 1023) + op_write(0, 1, 2) + op_write(0, 3000, 3) +
      op_seek(0, 0, 0) + op_read(0, 4024) + op_slot(CLOSE, 0) + op_open(0, READ_WRITE, 31) +
      op_read(0, 7) + op_seek(0, 2, 0) + op_slot(LENGTH, 0))
# Growth refused: the spill over an existing longer file of that name, then disk writes.
write("file_table", "spill-over-a-file", setup(True, 2, 3) + on_disk({0: (5000, 9)}) +
      op_open(0, SCRATCH) + op_write(0, 1500) + op_write(0, 700, 4) + op_seek(0, 0, 10) +
      op_write(0, 3, 5) + op_read(0, 100) + op_slot(LENGTH, 0))
# No driver: scratch files on disk with and without an existing file, a created file,
# a write-only handle, and a read-only file that refuses writing.
write("file_table", "no-driver", setup(False, 0, 0) + on_disk({1: (300, 7), 2: (1200, 3)}) +
      op_open(1, SCRATCH) + op_read(0, 400) + op_write(0, 10) + op_open(3, CREATE_READ_WRITE) +
      op_write(1, 65534, 6) + op_seek(1, 2, -5) + op_read(1, 9) + op_open(2, READ_ONLY) +
      op_write(2, 4) + op_read(2, 1300) + op_open(0, CREATE_WRITE_ONLY) + op_read(3, 3) +
      op_write(3, 65535) + op_slot(CLOSE, 2) + op_slot(CLOSE, 250))
# Read-only files loaded whole, odd reads at the end, a refused block, full handles.
write("file_table", "loaded-files", setup(True, 6, 1) + on_disk({2: (1024, 1), 3: (7, 2)}) +
      op_open(2, READ_ONLY) + op_read(0, 1023) + op_read(0, 1) + op_read(0, 1) +
      op_open(3, READ_ONLY) + op_read(1, 7) + op_open(3, READ_ONLY | REFUSE) +
      op_seek(1, 2, 0) + op_slot(CLOSE, 0) + op_open(3, READ_ONLY) + op_read(0, 3))
# A move that fails while a scratch file is written: the raise returns and the run goes on.
write("file_table", "chaos-move", setup(True, 6, 3, chaos=True) + on_disk({}) +
      op_open(0, SCRATCH) + op_write(0, 100) + bytes([CHAOS, 0, 0]) + op_write(0, 11) +
      op_read(0, 10) + op_write(0, 2000, 3, True) + op_slot(CLOSE, 0))
