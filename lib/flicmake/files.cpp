/*
 * Reads the start of regular files, makes standard input available under a name, and expands
 * folders into sorted lists of files. ReadUpTo does the work of ReadStart, with a limit on the
 * bytes held. StandardInput needs Open to succeed before path is of use, and must outlive the
 * readers of that path, since its destructor closes the copy. InputFiles looks only at names and
 * kinds, not at what the files hold.
 */
#include "lib/flicmake/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace flicmake {

namespace fs = std::filesystem;

namespace {

std::string Reason() { return std::strerror(errno); }

}  // namespace

namespace {

Error ReadUpTo(const std::string& path, size_t most, Bytes* out, uint64_t* size) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the test for a regular file
  // below then refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return Failed(path + ": " + Reason());
  // The reason comes in as text made before close, which may change errno.
  auto fail = [&](std::string reason) {
    close(fd);
    return Failed(path + ": " + reason);
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(Reason());
  if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
  Bytes bytes(std::min(static_cast<size_t>(st.st_size), most));
  size_t got = 0;
  for (;;) {
    // The size reported is only a first guess: a file that turns out longer is read on, up to
    // 65536 bytes more at a time, until it ends or most is reached.
    if (got == bytes.size()) {
      if (got >= most) break;
      bytes.resize(std::min(most, bytes.size() + 65536));
    }
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Reason());
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  if (bytes.empty()) return Failed(path + ": the file is empty");
  *out = std::move(bytes);
  return {};
}

}  // namespace

Error ReadStart(const std::string& path, size_t n, Bytes* bytes, uint64_t* size) {
  return ReadUpTo(path, n, bytes, size);
}

StandardInput::~StandardInput() {
  if (copy_ >= 0) close(copy_);
}

Error StandardInput::Open() {
  const std::string name = "standard input";
  struct stat st;
  if (fstat(STDIN_FILENO, &st) != 0) return Failed(name + ": " + Reason());
  if (isatty(STDIN_FILENO) == 1) {
    return Failed(name + ": is a terminal: give the pictures or the video through a pipe or as " +
                  "a file");
  }
  // Opening the path starts at the file's beginning, so input already read in part is copied from
  // where it stands instead.
  if (S_ISREG(st.st_mode) && lseek(STDIN_FILENO, 0, SEEK_CUR) == 0) {
    path_ = "/proc/self/fd/0";
    return {};
  }
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  copy_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy_ < 0) {
    // Not every file system has O_TMPFILE. A named file unlinked at once does the same: it lasts
    // until its descriptor is closed.
    std::string pattern = folder + "/flicmake-input-XXXXXX";
    copy_ = mkstemp(pattern.data());
    if (copy_ >= 0) unlink(pattern.c_str());
  }
  if (copy_ < 0) return Failed(name + ": no temporary file to keep it in (" + Reason() + ")");
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(name + ": " + Reason());
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      // A write may take fewer bytes than it is given, so the rest is offered again.
      const ssize_t w = write(copy_, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return Failed(name + ": cannot keep it in a temporary file (" + Reason() + ")");
      done += w;
    }
  }
  // Opening this name gives a new file position at 0, so copy_ needs no rewinding, but it has to
  // stay open.
  path_ = "/proc/self/fd/" + std::to_string(copy_);
  return {};
}

bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Leading zeros are passed over, except for a last digit, so that "000" still compares as
      // "0".
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      const std::string da = a.substr(si, ei - si), db = b.substr(sj, ej - sj);
      // Without leading zeros the longer run is the larger number, so f9 comes before f10.
      // Comparing as text means that no run of digits can overflow.
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  // Names equal but for leading zeros, such as f1 and f01, get here; plain order puts f01 first,
  // so that different names do not tie in the sort.
  return a < b;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Error InputFiles(const std::vector<std::string>& inputs, const std::string& suffix,
                 std::vector<std::string>* files) {
  for (const std::string& input : inputs) {
    std::error_code failed;
    // A path that cannot be examined counts as a file too, which leaves its error to whoever reads
    // it.
    if (!fs::is_directory(input, failed)) {
      files->push_back(input);
      continue;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator it(input, failed), end; !failed && it != end;
         it.increment(failed)) {
      const std::string name = it->path().filename().string();
      std::error_code kind;
      // Only the name is lowered, so suffix must come in lower case. A name that is nothing but
      // the suffix is left out.
      if (it->is_regular_file(kind) && name.size() > suffix.size() &&
          Lower(name.substr(name.size() - suffix.size())) == suffix) {
        names.push_back(name);
      }
    }
    // An error also ends the loop above, so it is tested before the names gathered so far are
    // used.
    if (failed) return Failed(input + ": " + failed.message());
    if (names.empty()) return Failed(input + ": no *" + suffix + " files in this folder");
    std::sort(names.begin(), names.end(), NaturalLess);
    for (const std::string& name : names) files->push_back((fs::path(input) / name).string());
  }
  return {};
}

}  // namespace flicmake
