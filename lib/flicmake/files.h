// flicmake: the files it reads and the one it writes.
#ifndef LIB_FLICMAKE_FILES_H
#define LIB_FLICMAKE_FILES_H

#include <string>
#include <vector>

#include "lib/flicmake/common.h"

namespace flicmake {

// The whole of a regular file. A missing, unreadable or empty file, or a folder, is an
// error naming the file and the system's reason.
Error ReadWholeFile(const std::string& path, Bytes* bytes);

// The first bytes (up to n) of a regular file that can be read, with the same refusals
// as ReadWholeFile.
Error ReadStart(const std::string& path, size_t n, Bytes* bytes);

// Names in the order people number their frames: runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b);

std::string Lower(std::string s);

// The input files: files as given, folders as their files whose names end in suffix
// (letter case aside), in NaturalLess order. A folder without such files is an error.
Error InputFiles(const std::vector<std::string>& inputs, const std::string& suffix,
                 std::vector<std::string>* files);

}  // namespace flicmake

#endif
