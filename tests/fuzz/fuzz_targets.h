// The fuzz targets: each takes one input and returns 0, or stops the process (abort) with
// a message on stderr when the input shows a fault. libFuzzer calls them through
// fuzz_main.cpp; the normal test suite replays the committed inputs through them
// (tests/fuzz_regression_tests.cpp).
//
// The program-wide objects must have been started (StartProgram) before the first call.
// Each call leaves the host's XMS driver, fault injection and error handlers as it found
// them at the program's start: default driver, nothing armed, no handlers.
#ifndef TESTS_FUZZ_FUZZ_TARGETS_H
#define TESTS_FUZZ_FUZZ_TARGETS_H

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A whole animation file through the FileTable and FlicAnimation as the player drives
// them, or through PlayAnimation itself. Byte 0 of the input (the low byte of the header's
// size field, which nothing reads) chooses how:
//   bits 0-1  0 or 3: the default XMS driver; 1: none; 2: a 64 KB driver, which refuses
//             the block of larger files (so they are read from disk)
//   bit 2     0: the input is the file, of any length, and the player's steps are taken
//             one by one (no length check); 1: the input padded with 0xFF bytes (or cut)
//             to the expected length, played by PlayAnimation on a scripted clock
// Byte 1 sets the clock's reading at the start of a PlayAnimation run.
int WholeFile(const uint8_t* data, size_t size);

// One chunk decoder on a payload, with a picture of any size:
//   byte 0     decoder (value % 6: colour, line delta, word delta, black, copy, byte run);
//              bit 7 set: paletteMode 1 (8-bit components), else 2
//   bytes 1-4  width, height (16 bits each; a height that makes the picture larger than
//              the frame buffer can be is brought within it)
//   bytes 5-8  the copy decoder's count (a chunk's size - 6)
//   the rest   the frame's data, which the decoder reads from its start
// A payload that stays within the format is also decoded by a plain reference decoder,
// and both must agree on every pixel, every palette byte and where they stopped reading.
int Chunk(const uint8_t* data, size_t size);

// The delta and byte-run decoders' two ways through their packets, batched and careful
// (flic/decoder_ways.h), on the same chunk, which must come out the same:
//   byte 0     decoder (value % 3: line delta, word delta, byte run)
//   bytes 1-4  width, height (as for Chunk)
//   the rest   the frame's data, which the decoder reads from its start
int DecoderWays(const uint8_t* data, size_t size);

// A sequence of file-table operations (opens of scratch, read-only and read-write files,
// writes, reads, seeks, closes, refused XMS allocations and growths), each checked
// against an in-memory model of the files, the slots and the extended memory. See
// file_table_target.cpp for the encoding.
int FileTableOps(const uint8_t* data, size_t size);

}  // namespace fuzz

#endif
