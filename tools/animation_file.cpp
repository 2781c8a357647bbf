#include "animation_file.h"

#include <vector>

#include "flic/flic_animation.h"
#include "platform/far.h"
#include "resfile/file_table.h"

namespace {
constexpr uint16_t HeaderRead = 512;  // as many header bytes as the player reads
}  // namespace

AnimationFile::~AnimationFile() { Close(); }

void AnimationFile::Close() {
  FlicAnimation::Destroy(animation_);
  animation_ = nullptr;
  if (slot_ >= 0) Files().Close(slot_);
  slot_ = -1;
}

bool AnimationFile::Open(const std::string& path, std::string* error) {
  Close();
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  if (name.size() > NameCapacity) {
    *error = "name too long";
    return false;
  }
  slot_ =
      Files().Open(FarFromNear(name.data(), static_cast<uint16_t>(name.size())), ReadOnlyBinary);
  if (slot_ < 0) {
    *error = "cannot open";
    return false;
  }
  // A file held in extended memory delivers a read whole or not at all, so a file
  // shorter than the player's 512 header bytes is read to its end instead.
  uint8_t header[HeaderRead] = {};
  const int32_t length = Files().Length(slot_);
  const uint16_t want =
      length >= 0 && length < HeaderRead ? static_cast<uint16_t>(length) : HeaderRead;
  if (Files().Read(slot_, FarFromNear(header, HeaderRead), want) <
      static_cast<int16_t>(FlicHeaderSize)) {
    Close();
    *error = "no complete header";
    return false;
  }
  header_ = ParseFlicHeader(header);
  if (!IsFlicMagic(header_.magic)) {
    Close();
    *error = "not an FLI/FLC file";
    return false;
  }
  if (!Restart()) {
    *error = "no frame buffer for a " + std::to_string(header_.width) + " x " +
             std::to_string(header_.height) + " picture";
    Close();
    return false;
  }
  return true;
}

bool AnimationFile::Restart() {
  FlicAnimation::Destroy(animation_);
  animation_ = FlicAnimation::ForFile(header_, slot_);
  return animation_ != nullptr;
}
