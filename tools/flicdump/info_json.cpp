/*
 * Turns a finished analysis report into one line of JSON. InfoJson builds the object from top to
 * bottom and hands each decoded frame to Frame, while the small functions before it turn enum
 * values into fixed words and decide which warnings carry a chunk or a count. The ordered json
 * type writes keys in the order they are first assigned, so the order of statements in InfoJson is
 * the order of the output. Values that do not apply are written as null instead of being left out,
 * so the top-level keys are the same for every report.
 */
#include "tools/flicdump/info_json.h"

#include <nlohmann/json.hpp>

#include "flic/records.h"
#include "flic/speed.h"
#include "player/player.h"

namespace {

using json = nlohmann::ordered_json;
using flicinspect::Issue;
using flicinspect::Stop;

// Scripts match on these words, so changing one changes the output format. InfoJson writes null
// for Stop::Complete and does not ask for its word.
const char* StopName(Stop stop) {
  switch (stop) {
    case Stop::Complete:
      return "complete";
    case Stop::NoFrameHeader:
      return "no-frame-header";
    case Stop::BadPrefix:
      return "bad-prefix";
    case Stop::TooLarge:
      return "too-large";
    case Stop::NoMemory:
      return "no-memory";
    case Stop::Truncated:
      return "truncated";
    case Stop::Unread:
      return "unread";
  }
  // Reached only by a value outside the cases above. The switch has no default, so a compiler that
  // warns about unhandled enum values can point out a new one.
  return "";
}

const char* IssueName(Issue issue) {
  switch (issue) {
    case Issue::Stopped:
      return "stopped";
    case Issue::RefusedSeek:
      return "refused-seek";
    case Issue::NoFrames:
      return "no-frames";
    case Issue::NoPicture:
      return "no-picture";
    case Issue::LatePicture:
      return "late-picture";
    case Issue::MissingChunks:
      return "missing-chunks";
    case Issue::ChunkOverrun:
      return "chunk-overrun";
    case Issue::ChunkPadding:
      return "chunk-padding";
    case Issue::ChunkBelowRead:
      return "chunk-below-read";
    case Issue::FramePadding:
      return "frame-padding";
    case Issue::SixBitPalettes:
      return "six-bit-palettes";
    case Issue::EightBitPalettes:
      return "eight-bit-palettes";
    case Issue::HighPalette:
      return "high-palette";
    case Issue::WordDeltas:
      return "word-deltas";
    case Issue::OddFrameTypes:
      return "odd-frame-types";
    case Issue::ExtraFrames:
      return "extra-frames";
    case Issue::TrailingBytes:
      return "trailing-bytes";
  }
  return "";
}

// Decides whether a warning's chunk index is written or null. An index of 0 is a real chunk, so
// null is what tells "no chunk" apart from the first one.
bool AboutAChunk(Issue issue) {
  return issue == Issue::MissingChunks || issue == Issue::ChunkOverrun ||
         issue == Issue::ChunkPadding || issue == Issue::ChunkBelowRead;
}

// Decides whether a warning's count is written. ExtraFrames and TrailingBytes are not among these
// kinds; their amounts stand under "after".
bool Counts(Issue issue) {
  return issue == Issue::RefusedSeek || issue == Issue::SixBitPalettes ||
         issue == Issue::EightBitPalettes || issue == Issue::WordDeltas ||
         issue == Issue::OddFrameTypes;
}

// chunk_count is the stored f.chunks, not the length of the chunks array, so the two can differ,
// for example when chunks are missing.
json Frame(const flicinspect::FrameInfo& f) {
  json chunks = json::array();
  for (const flicinspect::ChunkInfo& c : f.chunkList) {
    // A braced list whose elements are all pairs beginning with a string becomes a JSON object, so
    // each push adds one object to the array.
    chunks.push_back({{"offset", c.offset},
                      {"size", c.size},
                      {"type", c.type},
                      {"name", flicinspect::ChunkName(c.type)},
                      {"read", c.consumed},
                      {"header_read", c.headerRead},
                      {"overrun", c.overrun}});
  }
  return {{"number", f.number},
          {"offset", f.offset},
          {"size", f.size},
          {"type", f.type},
          {"chunk_count", f.chunks},
          {"prefixes", f.prefixes},
          {"data_bytes", f.dataBytes},
          {"read", f.readCursor},
          {"overrun", f.overrun},
          {"chunks", chunks}};
}

}  // namespace

std::string InfoJson(const flicinspect::Report& r, const std::string& name) {
  json out;
  out["file"] = name;
  out["bytes"] = r.fileBytes;
  // Both keys are set to null first, which fixes their place in the output; a later assignment
  // replaces the value without moving the key.
  out["header"] = nullptr;
  out["speed"] = nullptr;
  if (r.headerComplete) {
    const FlicHeader& h = r.header;
    // Both branches of the kind choice must be json values, since a string and nullptr have no
    // common type.
    out["header"] = {{"size", h.size},
                     {"magic", h.magic},
                     {"kind", h.magic == FliMagic   ? json("FLI")
                              : h.magic == FlcMagic ? json("FLC")
                                                    : json(nullptr)},
                     {"frames", h.frames},
                     {"width", h.width},
                     {"height", h.height},
                     {"depth", h.depth},
                     {"flags", h.flags},
                     {"speed", h.speed}};
    // Nested in the header check, so an incomplete header leaves speed null too. The showing
    // period is multiplied by 10 to give milliseconds: a period of 8 is written as 80.
    if (r.known) {
      out["speed"] = {{"ms", HeaderSpeedMs(h)},
                      {"period_ms", HeaderShowingPeriod(h) * 10u},
                      {"text", flicinspect::SpeedWords(h)}};
    }
  }
  out["picture_made"] = r.pictureMade;
  out["decoded"] = r.frames.size();
  out["first_picture"] = r.firstPicture;
  json frames = json::array();
  for (const flicinspect::FrameInfo& f : r.frames) frames.push_back(Frame(f));
  out["frames"] = frames;

  out["stop"] = nullptr;
  if (r.stop != Stop::Complete) {
    // The text comes from a Stopped warning made on the spot, so it is worded by the same function
    // as the entries in warnings.
    out["stop"] = {{"reason", StopName(r.stop)},
                   {"offset", r.stopOffset},
                   {"size", r.stopSize},
                   {"text", flicinspect::Text(r, flicinspect::Warning{Issue::Stopped})}};
  }
  out["after"] = {{"end", r.end},
                  {"extra_frames", r.extraFrames},
                  {"ring_frame", r.ringFrame},
                  {"trailing_bytes", r.trailingBytes},
                  {"trailing_zero", r.trailingZero}};

  // plays is derived from this list being empty, so the two cannot contradict each other.
  const std::vector<std::string> reasons = flicinspect::PlayerRefusals(r, ExpectedAnimationLength);
  out["player"] = {{"plays", reasons.empty()}, {"reasons", reasons}};

  json warnings = json::array();
  for (const flicinspect::Warning& w : r.warnings) {
    warnings.push_back({{"kind", IssueName(w.issue)},
                        {"frame", w.frame},
                        {"chunk", AboutAChunk(w.issue) ? json(w.chunk) : json(nullptr)},
                        {"count", Counts(w.issue) ? json(w.count) : json(nullptr)},
                        {"text", flicinspect::Text(r, w)}});
  }
  out["warnings"] = warnings;
  json losses = json::array();
  for (const flicinspect::Loss& l : r.losses)
    losses.push_back({{"frame", l.frame}, {"text", l.text}});
  out["losses"] = losses;
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}
