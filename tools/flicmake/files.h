// flicmake: the files it reads and the one it writes.
#ifndef TOOLS_FLICMAKE_FILES_H
#define TOOLS_FLICMAKE_FILES_H

#include <string>
#include <vector>

#include "common.h"

namespace flicmake {

// The whole of a regular file. A missing, unreadable or empty file, or a folder, ends the
// program with the file's name and the system's reason.
Bytes ReadWholeFile(const std::string& path);

// The first bytes (up to n) of a regular file that can be read, with the same refusals
// as ReadWholeFile.
Bytes ReadStart(const std::string& path, size_t n);

// Names in the order people number their frames: runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b);

std::string Lower(std::string s);

// The input files: files as given, folders as their files whose names end in suffix
// (letter case aside), in NaturalLess order. A folder without such files ends the program.
std::vector<std::string> InputFiles(const std::vector<std::string>& inputs,
                                    const std::string& suffix);

// Writes bytes to path ("-": standard output). The file is written beside path under a
// temporary name, read back and compared, and only then renamed to path, so that path is
// either left as it was or holds the whole new file. Folders on the way are made.
void WriteOutput(const std::string& path, const Bytes& bytes);

// Removes the temporary file of a WriteOutput that has not finished (for Die).
void RemoveTemporaryOutput();

}  // namespace flicmake

#endif
