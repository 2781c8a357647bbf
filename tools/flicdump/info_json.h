// flicdump --info --json: the analysis of a file as one JSON object, for scripts.
#ifndef TOOLS_FLICDUMP_INFO_JSON_H
#define TOOLS_FLICDUMP_INFO_JSON_H

#include <string>

#include "lib/flicinspect/flicinspect.h"

// The report of the file named name (as --info names it) as a JSON object, in one line:
//
//   file, bytes          the name and the file's length
//   header               null without a complete 128-byte header; else its fields: size,
//                        magic, kind ("FLI", "FLC" or null for another magic), frames,
//                        width, height, depth, flags, speed (the field as it stands)
//   speed                null unless the header is an FLI/FLC one; else ms (as the player
//                        keeps it), period_ms (how often the player shows a frame) and
//                        text (--info's words)
//   picture_made         whether a frame buffer of width x height could be made
//   decoded, first_picture   frames the reader decoded; the first holding a picture (0:
//                        none)
//   frames               each decoded frame: number, offset, size, type, chunk_count (its
//                        header's), prefixes (prefix chunks skipped before it), data_bytes,
//                        read (where its chunks ended in its data), overrun, and chunks:
//                        offset, size, type, name (--info's: "byte-run", ..., "skipped"),
//                        read (bytes its decoder took), header_read, overrun
//   stop                 null when every frame the header names was read; else reason
//                        ("no-frame-header", "bad-prefix", "too-large", "no-memory",
//                        "truncated", "unread"), offset, size and text
//   after                end (where the frames read end), extra_frames, ring_frame,
//                        trailing_bytes, trailing_zero
//   player               plays, and reasons (the sentences of --check; empty when it plays)
//   warnings             each: kind ("chunk-padding", ...), frame (0: none), chunk (its
//                        index in the frame's chunks, for the kinds about a chunk), count
//                        (for the kinds that count), text
//   losses               each: frame, text (as the listing tells them on stderr)
//
// Offsets count from the start of the file. Text that is not UTF-8 (a file's name) has
// its stray bytes replaced by U+FFFD.
std::string InfoJson(const flicinspect::Report& report, const std::string& name);

#endif
