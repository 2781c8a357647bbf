// safe_write: the one way the host programs write a file they make (an animation, a
// picture), so that a failure never leaves a file half-written under the name asked for.
//
// A regular file is written beside its place under a temporary name, made durable, read
// back and compared, and only then renamed over the name: the name holds either what it
// held before or the whole new file. An existing file keeps its mode, owner and group (it
// is refused when its owner cannot be kept). A symbolic link is followed to the file it
// names, which is replaced while the link stays. A character device or a FIFO is written
// into, as standard output is ("-"); a terminal is refused there, since binary data on it
// helps nobody. A folder, a block device and a socket are refused.
//
// The temporary file is named ".NAME.PROGRAM-HOST-PID-XXXXXX" beside NAME. A signal that
// ends the program (SIGINT, SIGTERM, SIGHUP, where they are not ignored) removes it first;
// a program killed outright (SIGKILL) leaves it behind, and the next write of the same
// NAME by the same PROGRAM on the same host removes every such file of a process that no
// longer runs.
#ifndef LIB_SAFE_WRITE_SAFE_WRITE_H
#define LIB_SAFE_WRITE_SAFE_WRITE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/error/error.h"

namespace safe_write {

// Whether path can be written by WriteFile, without writing anything or making a folder:
// for a program to refuse a wrong output at once rather than after its work. It refuses
// a name that ends in "/" or names a folder, a block device or a socket, a path through
// something that is no folder, a folder that cannot be written, and a terminal for "-".
// WriteFile makes the same checks again (the file system may change between the two).
lib::Error CheckOutput(const std::string& path);

// Writes n bytes to path ("-": standard output), as the header says. Missing folders on
// the way are made. program names the temporary file. The message of a failure names the
// path (or "standard output") and the reason, and says when nothing was written.
lib::Error WriteFile(const std::string& path, const uint8_t* bytes, size_t n, const char* program);
inline lib::Error WriteFile(const std::string& path, const std::vector<uint8_t>& bytes,
                            const char* program) {
  return WriteFile(path, bytes.data(), bytes.size(), program);
}

}  // namespace safe_write

#endif
