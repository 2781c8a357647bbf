#include "lib/safe_write/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace safe_write {

namespace fs = std::filesystem;
using lib::Error;
using lib::Failed;

namespace {

std::string Reason(int error = errno) { return std::strerror(error); }

const char NotWritten[] = "; nothing was written";

// The temporary file while it exists, for the signal handler (which may use no more than
// a buffer and unlink).
char temporaryName[PATH_MAX];
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction before[sizeof EndingSignals / sizeof EndingSignals[0]];
bool handled[sizeof EndingSignals / sizeof EndingSignals[0]];

void OnSignal(int signal) {
  if (temporaryName[0] != '\0') unlink(temporaryName);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The signals that would end the program now remove the temporary file first; those the
// program ignores (nohup's SIGHUP) or handles itself are left as they are.
void Guard(const std::string& name) {
  if (name.size() >= sizeof temporaryName) return;
  std::memcpy(temporaryName, name.c_str(), name.size() + 1);
  for (size_t i = 0; i < sizeof EndingSignals / sizeof EndingSignals[0]; ++i) {
    struct sigaction now {};
    handled[i] = false;
    if (sigaction(EndingSignals[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction ours {};
    ours.sa_handler = OnSignal;
    sigemptyset(&ours.sa_mask);
    handled[i] = sigaction(EndingSignals[i], &ours, &before[i]) == 0;
  }
}

void Unguard() {
  for (size_t i = 0; i < sizeof EndingSignals / sizeof EndingSignals[0]; ++i) {
    if (handled[i]) sigaction(EndingSignals[i], &before[i], nullptr);
    handled[i] = false;
  }
  temporaryName[0] = '\0';
}

bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, bytes, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// The folder of path, "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::string parent = fs::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// path with its symbolic links followed to the name they end in (which need not exist).
Error FollowLinks(std::string path, std::string* target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = path;
      return {};
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return Failed(path + ": " + Reason());
    std::string next(link, static_cast<size_t>(n));
    if (next[0] != '/') next = FolderOf(path) + "/" + next;
    path = next;
  }
  return Failed(path + ": " + Reason(ELOOP));
}

bool Terminal(int fd) { return isatty(fd) == 1; }

Error TerminalRefused(const std::string& shown) {
  return Failed(shown + ": is a terminal: the output is binary (write it to a file or a pipe)");
}

// What kind of place target is, and whether it can take the output. *exists is set for a
// regular file, *stream for a character device or a FIFO (written into).
Error Classify(const std::string& path, const std::string& target, struct stat* st, bool* exists,
               bool* stream) {
  *exists = *stream = false;
  if (!path.empty() && path.back() == '/') return Failed(path + ": " + Reason(EISDIR));
  if (stat(target.c_str(), st) != 0) {
    if (errno == ENOENT) return {};
    return Failed(path + ": " + Reason());
  }
  if (S_ISDIR(st->st_mode)) return Failed(path + ": " + Reason(EISDIR));
  if (S_ISREG(st->st_mode)) {
    *exists = true;
    return {};
  }
  if (S_ISCHR(st->st_mode) || S_ISFIFO(st->st_mode)) {
    *stream = true;
    return {};
  }
  return Failed(path + ": not a regular file, a character device or a FIFO");
}

// The nearest folder on the way to target that exists must be one that can be written.
Error CheckFolders(const std::string& path, const std::string& target) {
  fs::path folder = fs::path(target).parent_path();
  for (;;) {
    const std::string name = folder.empty() ? "." : folder.string();
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Failed(path + ": " + name + ": " + Reason(ENOTDIR));
      if (access(name.c_str(), W_OK | X_OK) != 0)
        return Failed(path + ": " + name + ": " + Reason());
      return {};
    }
    if (errno != ENOENT) return Failed(path + ": " + name + ": " + Reason());
    if (folder.empty() || folder == folder.root_path()) return {};
    folder = folder.parent_path();
  }
}

std::string Host() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "host";
  std::string host;
  for (const char* c = name; *c != '\0'; ++c) {
    host += (*c == '/' || *c == '-') ? '_' : *c;
  }
  return host;
}

// Removes the temporary files that earlier runs of program killed outright left beside
// name: ".NAME.PROGRAM-HOST-PID-XXXXXX" of this host whose process is gone, regular files
// of this user. A file of another host or of a running process is never touched.
void RemoveStale(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string host = Host();
  while (const dirent* entry = readdir(dir)) {
    const std::string file = entry->d_name;
    // PREFIX HOST - PID - XXXXXX
    if (file.size() < prefix.size() + 9 || file.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t random = file.size() - 7;
    if (file[random] != '-') continue;
    const size_t dash = file.rfind('-', random - 1);
    if (dash == std::string::npos || dash < prefix.size()) continue;
    if (file.compare(prefix.size(), dash - prefix.size(), host) != 0 ||
        dash - prefix.size() != host.size()) {
      continue;
    }
    const std::string digits = file.substr(dash + 1, random - dash - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
      continue;
    }
    const std::string stale = folder + "/" + file;
    struct stat st;
    if (lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
      unlink(stale.c_str());
    }
  }
  closedir(dir);
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

Error WriteStream(const std::string& path, int fd, const uint8_t* bytes, size_t n) {
  if (Terminal(fd)) return TerminalRefused(path);
  if (!WriteAll(fd, bytes, n)) return Failed(path + ": " + Reason());
  return {};
}

// Reads the file at name back and compares it with the n bytes.
bool SameAs(const std::string& name, const uint8_t* bytes, size_t n) {
  const int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return false;
  uint8_t buffer[65536];
  size_t at = 0;
  bool same = true;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      same = got == 0 && at == n;
      break;
    }
    const size_t size = static_cast<size_t>(got);
    if (at + size > n || std::memcmp(buffer, bytes + at, size) != 0) {
      same = false;
      break;
    }
    at += size;
  }
  close(fd);
  return same;
}

}  // namespace

Error CheckOutput(const std::string& path) {
  if (path == "-") {
    if (Terminal(STDOUT_FILENO)) return TerminalRefused("standard output");
    return {};
  }
  std::string target;
  if (Error e = FollowLinks(path, &target)) return e;
  struct stat st;
  bool exists, stream;
  if (Error e = Classify(path, target, &st, &exists, &stream)) return e;
  if (stream) {
    if (access(target.c_str(), W_OK) != 0) return Failed(path + ": " + Reason());
    if (S_ISCHR(st.st_mode)) {
      const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      const bool terminal = fd >= 0 && Terminal(fd);
      if (fd >= 0) close(fd);
      if (terminal) return TerminalRefused(path);
    }
    return {};
  }
  return CheckFolders(path, target);
}

Error WriteFile(const std::string& path, const uint8_t* bytes, size_t n, const char* program) {
  if (path == "-") return WriteStream("standard output", STDOUT_FILENO, bytes, n);
  std::string target;
  if (Error e = FollowLinks(path, &target)) return e;
  struct stat st;
  bool exists, stream;
  if (Error e = Classify(path, target, &st, &exists, &stream)) return e;
  if (stream) {
    const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failed(path + ": " + Reason());
    Error e = WriteStream(path, fd, bytes, n);
    if (close(fd) != 0 && !e) e = Failed(path + ": " + Reason());
    return e;
  }
  if (Error e = CheckFolders(path, target)) return e;

  const std::string folder = FolderOf(target);
  std::error_code failed;
  fs::create_directories(folder, failed);
  if (failed) return Failed(folder + ": " + failed.message() + NotWritten);

  const std::string name = fs::path(target).filename().string();
  const std::string prefix = "." + name + "." + program + "-";
  RemoveStale(folder, prefix);
  std::string pattern = folder + "/" + prefix + Host() + "-" + std::to_string(getpid()) + "-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return Failed(path + ": cannot make a temporary file beside it: " + Reason());
  const std::string temporary = pattern;
  Guard(temporary);
  auto discard = [&](std::string reason) {
    unlink(temporary.c_str());
    Unguard();
    return Failed(path + ": " + reason + NotWritten);
  };

  // The owner first: changing it clears the set-user-ID and set-group-ID bits.
  if (exists && (st.st_uid != geteuid() || st.st_gid != getegid()) &&
      fchown(fd, st.st_uid, st.st_gid) != 0) {
    const std::string reason = Reason();
    close(fd);
    return discard("its owner and group cannot be kept (" + reason + ")");
  }
  if (fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode()) != 0) {
    const std::string reason = Reason();
    close(fd);
    return discard(reason);
  }
  if (!WriteAll(fd, bytes, n) || fsync(fd) != 0) {
    const std::string reason = Reason();
    close(fd);
    return discard(reason);
  }
  if (close(fd) != 0) return discard(Reason());
  if (!SameAs(temporary, bytes, n))
    return discard("the file read back differs from what was written");
  if (std::rename(temporary.c_str(), target.c_str()) != 0) return discard(Reason());
  Unguard();
  // The new name made durable too.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return {};
}

}  // namespace safe_write
