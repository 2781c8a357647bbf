// An FLI/FLC file opened for a tool as the player opens it: held in the program's file
// table (in extended memory when a driver is there), its header taken from the player's
// 512-byte read, and its animation made from that header as the player makes it. The
// player's length check is left out: the tools take files of any length.
#ifndef TOOLS_ANIMATION_FILE_H
#define TOOLS_ANIMATION_FILE_H

#include <cstdint>
#include <string>

#include "flic/records.h"

class FlicAnimation;

class AnimationFile {
 public:
  AnimationFile() = default;
  ~AnimationFile();
  AnimationFile(const AnimationFile&) = delete;
  AnimationFile& operator=(const AnimationFile&) = delete;

  // Opens path and makes its animation. False when that cannot be done, with one line
  // in *error saying why (without the path); nothing is held then.
  bool Open(const std::string& path, std::string* error);

  // A new animation object from the first frame on, in place of the one held; false
  // (and none held) when there is no memory for it.
  bool Restart();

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
