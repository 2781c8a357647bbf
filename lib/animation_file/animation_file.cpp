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

// The largest file the file table takes: its lengths and seeks are signed 32-bit numbers,
// as DOS has them.
constexpr uint64_t LargestFile = 0x7FFFFFFF;

// A file of size bytes, or of an unknown size above the largest (0).
lib::Error TooLarge(uint64_t size) {
  const std::string largest = flicinspect::Grouped(LargestFile);
  return lib::Failed(
      size == 0 ? "too large (more than the " + largest + " bytes the player's file table takes)"
                : "too large (" + flicinspect::Grouped(size) + " bytes, more than the " + largest +
                      " the player's file table takes)");
}

// Why the first got bytes of a file are no FLI/FLC header; nothing when they are one.
lib::Error HeaderError(const uint8_t* bytes, size_t got, FlicHeader* header) {
  if (got == 0) return lib::Failed("empty file");
  if (got < FlicHeaderSize) {
    return lib::Failed("not an FLI/FLC file (" + std::to_string(got) + " bytes, fewer than the " +
                       std::to_string(FlicHeaderSize) + " of a header)");
  }
  *header = ParseFlicHeader(bytes);
  if (!IsFlicMagic(header->magic)) {
    char magic[8];
    std::snprintf(magic, sizeof magic, "0x%04X", header->magic);
    return lib::Failed(std::string("not an FLI/FLC file (its magic is ") + magic +
                       "; an FLI file has 0xAF11, an FLC file 0xAF12)");
  }
  return {};
}

// Reads up to n bytes from fd, fewer only at its end; -1 on a failed read.
ssize_t ReadFully(int fd, uint8_t* into, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = read(fd, into + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFully(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// Why the file at the host path cannot be read, in the system's words; nothing when it
// can. The open does not wait (a FIFO would keep a reader waiting for a writer) and is
// closed again at once: the table opens the file itself. A file larger than the table
// takes is refused after its header, so that what is no FLI/FLC file is told so.
lib::Error WhyUnreadable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return lib::Failed(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return lib::Failed(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return lib::Failed("not a regular file");
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return lib::Failed(std::strerror(errno));
  lib::Error e;
  if (static_cast<uint64_t>(st.st_size) > LargestFile) {
    uint8_t bytes[FlicHeaderSize];
    const ssize_t got = ReadFully(fd, bytes, sizeof bytes);
    FlicHeader header;
    e = got < 0 ? lib::Failed(std::strerror(errno))
                : HeaderError(bytes, static_cast<size_t>(got), &header);
    if (!e) e = TooLarge(static_cast<uint64_t>(st.st_size));
  }
  close(fd);
  return e;
}

// Standard input in a new temporary file, which the table then opens by *name: its header
// is read and checked first, so that what is no FLI/FLC file is refused at once, and the
// rest is copied piece by piece, up to the most the table takes. The file's name is
// removed at once where the system names open files (/proc/self/fd), so that nothing is
// left behind whatever ends the program; elsewhere *named is the name to remove once the
// table has opened it. *fd stays open until then.
lib::Error CopyStandardInput(std::string* name, int* fd, std::string* named) {
  uint8_t piece[1 << 16];
  const ssize_t head = ReadFully(STDIN_FILENO, piece, FlicHeaderSize);
  if (head < 0) return lib::Failed(std::strerror(errno));
  FlicHeader header;
  if (lib::Error e = HeaderError(piece, static_cast<size_t>(head), &header)) return e;
  struct stat st;
  if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) > LargestFile) {
    return TooLarge(static_cast<uint64_t>(st.st_size));
  }

  const char* dir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/flic-standard-input-XXXXXX";
  *fd = mkstemp(pattern.data());
  if (*fd < 0) {
    return lib::Failed("no temporary file to hold it: " + pattern + ": " + std::strerror(errno));
  }
  const std::string opened = "/proc/self/fd/" + std::to_string(*fd);
  const bool unnamed = access(opened.c_str(), R_OK) == 0 && unlink(pattern.c_str()) == 0;
  *name = unnamed ? opened : pattern;
  if (!unnamed) *named = pattern;
  lib::Error e;
  uint64_t total = static_cast<uint64_t>(head);
  if (!WriteFully(*fd, piece, static_cast<size_t>(head))) {
    e = lib::Failed("no room for it in " + pattern + ": " + std::strerror(errno));
  }
  while (!e) {
    // One byte more than the table takes tells a file that is too large.
    const uint64_t room = LargestFile + 1 - total;
    const ssize_t got = ReadFully(STDIN_FILENO, piece, room < sizeof piece ? room : sizeof piece);
    if (got < 0) {
      e = lib::Failed(std::strerror(errno));
    } else if (got == 0) {
      break;
    } else if ((total += static_cast<uint64_t>(got)) > LargestFile) {
      e = TooLarge(0);
    } else if (!WriteFully(*fd, piece, static_cast<size_t>(got))) {
      e = lib::Failed("no room for it in " + pattern + ": " + std::strerror(errno));
    }
  }
  if (e) {
    close(*fd);
    *fd = -1;
    if (!unnamed) unlink(pattern.c_str());
    named->clear();
  }
  return e;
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
  int copy = -1;      // the descriptor of standard input's copy
  std::string named;  // its name, while it has one
  if (path == StandardInput) {
    if (lib::Error e = CopyStandardInput(&name, &copy, &named)) return e;
  } else {
    // The table's own reading of the name: '\' separators, letters in other case.
    if (lib::Error e = WhyUnreadable(platform::HostPathFromDos(path.c_str()))) return e;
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
  if (copy >= 0) {
    close(copy);  // the table holds the file open
    if (!named.empty()) unlink(named.c_str());
  }
  if (e) return e;

  // A file held in extended memory delivers a read whole or not at all, so a file
  // shorter than the player's 512 header bytes is read to its end instead.
  uint8_t header[HeaderRead] = {};
  const int32_t length = Files().Length(slot_);
  const uint16_t want =
      length >= 0 && length < HeaderRead ? static_cast<uint16_t>(length) : HeaderRead;
  const int16_t got = length == 0 ? 0 : Files().Read(slot_, FarFromNear(header, HeaderRead), want);
  if (got < 0) {
    Close();
    return lib::Failed("read error");
  }
  if (lib::Error bad = HeaderError(header, static_cast<size_t>(got), &header_)) {
    Close();
    return bad;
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
