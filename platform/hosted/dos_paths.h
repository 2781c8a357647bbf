// DOS file names on the host's file system.
//
// The program names its files as DOS does: '\' between the parts of a path, and letter
// case that does not matter. A tree copied from a DOS disk keeps whatever case the copy
// gave it (GAMERES\VKR.LIB), while the program asks for gameres\vkr.lib. The host takes
// both separators and, for each part of the path that does not exist as written, the
// directory entry that equals it without regard to the case of the letters A-Z.
#ifndef PLATFORM_HOSTED_DOS_PATHS_H
#define PLATFORM_HOSTED_DOS_PATHS_H

#include <string>

namespace platform {

// The host path for a DOS file name. Each part is taken as written when that entry
// exists, otherwise the entry of its directory that matches it in other case (the first
// in byte order when several do). A part that matches nothing, and every part after it,
// is kept as written, so a file about to be created goes into the existing directory
// under the name given for it. Empty parts (doubled separators) are dropped; a leading
// separator makes the path absolute.
std::string HostPathFromDos(const char* name);

}  // namespace platform

#endif
