// DOS file services on POSIX file descriptors.
//
// Handles are numbered as DOS numbers them: 0-4 belong to the standard devices, so the
// first file gets 5, and a closed handle's number is given out again, the lowest free
// one first. Names go through HostPathFromDos, so '\' separators and names in other
// letter case work as they do on a DOS disk.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dos_paths.h"
#include "fault_injection.h"
#include "host_files.h"
#include "platform/dos.h"

namespace dos {
namespace {

constexpr int16_t FirstHandle = 5;
constexpr int16_t HandleCount = ProcessHandles - FirstHandle;
// A count that DOS reads or writes nothing for (it would not fit the 16-bit result).
constexpr uint16_t NoTransfer = 0xFFFF;

struct OpenFile {
  bool open;
  int fd;
};
// Zero-filled static storage: every handle is free before any constructor runs.
OpenFile files[HandleCount];
uint32_t readCalls;  // calls of Read, for HostDosReadCalls

// The descriptor behind a handle, or -1 for a handle that is not open.
int DescriptorOf(int16_t handle) {
  if (handle < FirstHandle || handle >= FirstHandle + HandleCount) return -1;
  const OpenFile& f = files[handle - FirstHandle];
  return f.open ? f.fd : -1;
}

int AccessFlags(uint16_t mode) {
  switch (mode & ModeAccessBits) {
    case ModeWriteOnly:
      return O_WRONLY;
    case ModeReadWrite:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

}  // namespace

int16_t Open(const char* name, uint16_t mode) {
  int16_t index = 0;
  while (index < HandleCount && files[index].open) ++index;
  if (index == HandleCount) return -1;

  const std::string path = platform::HostPathFromDos(name);
  // O_NONBLOCK: a FIFO (or a device) must not hold the open up; it is refused below.
  int fd = open(path.c_str(), AccessFlags(mode) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT && (mode & ModeCreate) != 0) {
    // As DOS's create does: an ordinary file, and a handle for reading and writing
    // whatever access was asked. O_EXCL: an existing file is never truncated.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
  }
  if (fd < 0) return -1;

  // Only ordinary files: DOS opens no folder, and nothing here may wait on a pipe.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  files[index] = OpenFile{true, fd};
  return static_cast<int16_t>(FirstHandle + index);
}

int16_t Read(int16_t handle, FarPtr buf, uint16_t count) {
  ++readCalls;
  if (fault::Hit(fault::Point::FileRead)) return -1;
  const int fd = DescriptorOf(handle);
  if (fd < 0) return -1;
  if (count == 0 || count == NoTransfer) return 0;
  uint8_t* dst = FarCheck("Read into", buf, count);
  uint16_t done = 0;
  while (done < count) {
    const ssize_t n = read(fd, dst + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && done == 0) return -1;
    if (n <= 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return static_cast<int16_t>(done);
}

int16_t Write(int16_t handle, FarPtr buf, uint16_t count) {
  const int fd = DescriptorOf(handle);
  if (fd < 0) return -1;
  if (count == 0 || count == NoTransfer) return 0;
  const uint8_t* src = FarCheck("Write from", buf, count);
  uint16_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, src + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A full disk is a short count, as DOS reports it, not a failure.
    if (n < 0 && done == 0 && errno != ENOSPC && errno != EFBIG) return -1;
    if (n <= 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return static_cast<int16_t>(done);
}

int16_t Truncate(int16_t handle) {
  const int fd = DescriptorOf(handle);
  if (fd < 0) return -1;
  // Past the end the file grows to the position, as DOS's zero-count write makes it.
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0 || ftruncate(fd, at) != 0) return -1;
  return 0;
}

int32_t Seek(int16_t handle, int32_t offset, int16_t origin) {
  const int fd = DescriptorOf(handle);
  if (fd < 0) return -1;
  int64_t from = 0;
  switch (origin) {
    case 0:
      break;
    case 1:
      from = lseek(fd, 0, SEEK_CUR);
      if (from < 0) return -1;
      break;
    case 2: {
      struct stat st;
      if (fstat(fd, &st) != 0) return -1;
      from = st.st_size;
      break;
    }
    default:
      return -1;
  }
  // Refused before the file is touched, so the position stays where it was.
  const int64_t to = from + offset;
  if (to < 0 || to > INT32_MAX) return -1;
  if (lseek(fd, static_cast<off_t>(to), SEEK_SET) < 0) return -1;
  return static_cast<int32_t>(to);
}

int32_t FileLength(int16_t handle) {
  const int fd = DescriptorOf(handle);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size > INT32_MAX) return -1;
  return static_cast<int32_t>(st.st_size);
}

int16_t Close(int16_t handle) {
  const int fd = DescriptorOf(handle);
  if (fd < 0) return -1;
  files[handle - FirstHandle] = OpenFile{false, -1};
  return close(fd) == 0 ? 0 : -1;
}

bool Delete(const char* name) {
  if (fault::Hit(fault::Point::FileDelete)) return false;
  const std::string path = platform::HostPathFromDos(name);
  return unlink(path.c_str()) == 0;
}

}  // namespace dos

namespace platform {
uint32_t HostDosReadCalls() { return dos::readCalls; }
}  // namespace platform
