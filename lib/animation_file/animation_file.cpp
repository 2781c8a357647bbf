#include "lib/animation_file/animation_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flic/flic_animation.h"
#include "flic/format.h"
#include "lib/flicinspect/flicinspect.h"
#include "platform/far.h"
#include "platform/hosted/dos_paths.h"
#include "resfile/file_table.h"

namespace {

constexpr uint16_t HeaderRead = 512;    // as many header bytes as the player reads
constexpr uint16_t ReadPiece = 0x4000;  // bytes per read of ReadAll
const std::string StandardInput = "-";  // the name that stands for standard input

// Why the file at the host path cannot be read, in the system's words; empty when it can.
// The open does not wait (a FIFO would keep a reader waiting for a writer) and is closed
// again at once: the table opens the file itself.
std::string WhyUnreadable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return std::string();
}

// Standard input copied whole into a new temporary file, whose name goes to *name; an
// empty input is refused before any file is made.
lib::Error CopyStandardInput(std::string* name) {
  std::vector<uint8_t> bytes;
  uint8_t piece[1 << 16];
  for (;;) {
    const size_t n = std::fread(piece, 1, sizeof piece, stdin);
    bytes.insert(bytes.end(), piece, piece + n);
    if (n < sizeof piece) break;
  }
  if (std::ferror(stdin)) return lib::Failed(std::strerror(errno));
  if (bytes.empty()) return lib::Failed("empty file");
  const char* dir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/flic-standard-input-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    return lib::Failed("no temporary file to hold it: " + pattern + ": " + std::strerror(errno));
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lib::Error e = lib::Failed("no room for it in " + pattern + ": " + std::strerror(errno));
      close(fd);
      unlink(pattern.c_str());
      return e;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  *name = pattern;
  return {};
}

}  // namespace

std::string ShownName(const std::string& path) {
  return path == StandardInput ? "standard input" : path;
}

AnimationFile::~AnimationFile() { Close(); }

void AnimationFile::Close() {
  FlicAnimation::Destroy(animation_);
  animation_ = nullptr;
  if (slot_ >= 0) Files().Close(slot_);
  slot_ = -1;
}

lib::Error AnimationFile::Open(const std::string& path) {
  if (lib::Error e = OpenHeader(path)) return e;
  if (!Restart()) {
    lib::Error e = lib::Failed("no frame buffer for a picture of " + std::to_string(header_.width) +
                               " x " + std::to_string(header_.height) + " pixels (" +
                               flicinspect::Grouped(uint32_t{header_.width} * header_.height) +
                               " bytes; the player makes one of 1 to " +
                               flicinspect::Grouped(MaxPictureBytes) + " bytes)");
    Close();
    return e;
  }
  return {};
}

lib::Error AnimationFile::OpenHeader(const std::string& path) {
  Close();
  std::string name = path;
  if (path == StandardInput) {
    if (lib::Error e = CopyStandardInput(&name)) return e;
  } else {
    // The table's own reading of the name: '\' separators, letters in other case.
    const std::string why = WhyUnreadable(platform::HostPathFromDos(path.c_str()));
    if (!why.empty()) return lib::Failed(why);
  }
  lib::Error e;
  if (name.size() + 1 > NameCapacity) {
    e = lib::Failed("name too long (" + std::to_string(name.size()) +
                    " bytes, the file table takes " + std::to_string(NameCapacity - 1) + ")");
  } else {
    slot_ = Files().Open(
        FarFromNear(const_cast<char*>(name.c_str()), static_cast<uint16_t>(name.size() + 1)),
        ReadOnlyBinary);
    if (slot_ < 0) e = lib::Failed("the file table cannot open it");
  }
  if (path == StandardInput) unlink(name.c_str());  // the table holds it open
  if (e) return e;

  // A file held in extended memory delivers a read whole or not at all, so a file
  // shorter than the player's 512 header bytes is read to its end instead.
  uint8_t header[HeaderRead] = {};
  const int32_t length = Files().Length(slot_);
  if (length == 0) {
    Close();
    return lib::Failed("empty file");
  }
  const uint16_t want =
      length >= 0 && length < HeaderRead ? static_cast<uint16_t>(length) : HeaderRead;
  const int16_t got = Files().Read(slot_, FarFromNear(header, HeaderRead), want);
  if (got < 0) {
    Close();
    return lib::Failed("read error");
  }
  if (got < static_cast<int16_t>(FlicHeaderSize)) {
    Close();
    return lib::Failed("not an FLI/FLC file (" + std::to_string(got) + " bytes, fewer than the " +
                       std::to_string(FlicHeaderSize) + " of a header)");
  }
  header_ = ParseFlicHeader(header);
  if (!IsFlicMagic(header_.magic)) {
    char magic[8];
    std::snprintf(magic, sizeof magic, "0x%04X", header_.magic);
    Close();
    return lib::Failed(std::string("not an FLI/FLC file (its magic is ") + magic +
                       "; an FLI file has 0xAF11, an FLC file 0xAF12)");
  }
  return {};
}

bool AnimationFile::Restart() {
  FlicAnimation::Destroy(animation_);
  animation_ = FlicAnimation::ForFile(header_, slot_);
  return animation_ != nullptr;
}

bool AnimationFile::ReadAll(std::vector<uint8_t>* bytes) const {
  const int32_t length = Files().Length(slot_);
  if (length < 0) return false;
  bytes->assign(static_cast<uint32_t>(length), 0);
  if (length == 0) return true;
  if (Files().Seek(slot_, 0, dos::SeekFromStart) != 0) return false;
  for (uint32_t at = 0; at < bytes->size();) {
    const uint32_t left = static_cast<uint32_t>(bytes->size()) - at;
    const uint16_t piece = left < ReadPiece ? static_cast<uint16_t>(left) : ReadPiece;
    if (Files().Read(slot_, FarFromNear(bytes->data() + at, piece), piece) != piece) return false;
    at += piece;
  }
  return true;
}

bool AnimationFile::InExtendedMemory() const {
  return slot_ >= 0 && Files().slots[slot_].inXms == 1;
}
