// DOS file names on the host: separators and letter case.
#include "dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char* entry, const std::string& part) {
  size_t i = 0;
  for (; entry[i] != '\0' && i < part.size(); ++i) {
    if (Lower(entry[i]) != Lower(part[i])) return false;
  }
  return entry[i] == '\0' && i == part.size();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir ("" for the current directory) that equals part in other letter
// case, the first in byte order when several do; empty when none does.
std::string MatchInDirectory(const std::string& dir, const std::string& part) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::string();
  std::string best;
  while (const dirent* e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, part) && (best.empty() || best.compare(e->d_name) > 0)) {
      best = e->d_name;
    }
  }
  closedir(d);
  return best;
}

}  // namespace

std::string HostPathFromDos(const char* name) {
  std::string path;  // resolved so far: "" is the current directory
  if (name == nullptr) return path;
  const char* p = name;
  if (IsSeparator(*p)) path = "/";
  for (;;) {
    while (IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    if (p == start) break;

    std::string part(start, p);
    const std::string dir = path;
    if (!path.empty() && path.back() != '/') path += '/';
    if (!Exists(path + part)) {
      std::string match = MatchInDirectory(dir, part);
      if (!match.empty()) part = match;
    }
    path += part;
  }
  return path;
}

}  // namespace platform
