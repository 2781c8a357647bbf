// flicmake: the files it reads: files and folders of them, and standard input.
#ifndef LIB_FLICMAKE_FILES_H
#define LIB_FLICMAKE_FILES_H

#include <string>
#include <vector>

#include "lib/flicmake/common.h"

namespace flicmake {

// The first bytes (up to n) of a regular file, and its size in all when size is not null.
// A missing, unreadable or empty file, or a folder, is an error naming the file and the
// system's reason. Never more than n bytes are held.
Error ReadStart(const std::string& path, size_t n, Bytes* bytes, uint64_t* size = nullptr);

// Standard input as a regular file that the readers can open by a name and read from its
// start: standard input itself when it is a regular file read from its start, else a copy of
// what it holds in an unnamed temporary file (TMPDIR, else /tmp), which goes with the
// object. A terminal is refused: the inputs are pictures or a video, not typing.
class StandardInput {
 public:
  StandardInput() = default;
  ~StandardInput();
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

  Error Open();
  const std::string& path() const { return path_; }  // the name that opens it

 private:
  int copy_ = -1;
  std::string path_;
};

// Names in the order people number their frames: runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b);

std::string Lower(std::string s);

// The input files: files as given, folders as their files whose names end in suffix
// (letter case aside), in NaturalLess order. A folder without such files is an error.
Error InputFiles(const std::vector<std::string>& inputs, const std::string& suffix,
                 std::vector<std::string>* files);

}  // namespace flicmake

#endif
