// An FLI/FLC file opened for a tool as the player opens it: held in the program's file
// table (in extended memory when a driver is there), its header taken from the player's
// 512-byte read, and its animation made from that header as the player makes it. The
// player's length check is left out: the tools take files of any length.
//
// The path is looked at before the table opens it, so that a file that cannot be read
// is refused with the system's reason for it rather than the table's bare -1. The name
// "-" stands for standard input, which is copied whole into a temporary file that the
// table opens (its name is removed at once).
#ifndef LIB_ANIMATION_FILE_ANIMATION_FILE_H
#define LIB_ANIMATION_FILE_ANIMATION_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "flic/records.h"
#include "lib/error/error.h"

class FlicAnimation;

// The name the tools show for path in their messages: "standard input" for "-".
std::string ShownName(const std::string& path);

class AnimationFile {
 public:
  AnimationFile() = default;
  ~AnimationFile();
  AnimationFile(const AnimationFile&) = delete;
  AnimationFile& operator=(const AnimationFile&) = delete;

  // Opens path and makes its animation. An error when that cannot be done, its message
  // saying why in one line (without the path); nothing is held then. The reasons: the
  // system's for a path that names no readable file ("No such file or directory", "Is
  // a directory", "Permission denied", ...), "not a regular file", "empty file", "not
  // an FLI/FLC file (...)", and that no frame buffer can be made for the picture.
  lib::Error Open(const std::string& path);
  // The same up to the header's check, without making the animation: for a tool that
  // describes files whose picture the player cannot hold. Restart makes it.
  lib::Error OpenHeader(const std::string& path);

  // A new animation object from the first frame on, in place of the one held; false
  // (and none held) when no frame buffer can be made for it.
  bool Restart();

  // The whole file as the table holds it, read through its slot. It leaves the slot's
  // position at the end: call it before the animation's first frame (whose read starts
  // with a seek to the first frame), or Restart after it. False on a failed read.
  bool ReadAll(std::vector<uint8_t>* bytes) const;

  // Whether the table holds the file in extended memory (otherwise it reads the disk).
  bool InExtendedMemory() const;

  const FlicHeader& Header() const { return header_; }
  int16_t Slot() const { return slot_; }
  FlicAnimation& Animation() const { return *animation_; }

 private:
  void Close();

  int16_t slot_ = -1;
  FlicHeader header_{};
  FlicAnimation* animation_ = nullptr;
};

#endif
