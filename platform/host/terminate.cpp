// The end of the program (4Ch) on the host, for the player and every tool: the C library's
// exit with the status (DOS keeps its low 8 bits, as the type does here).
//
// The program-wide objects live in raw storage and were torn down by the caller, so the
// exit handlers that std::exit runs hold nothing of the program's own.
#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"

namespace dos {

void Terminate(uint8_t status) {
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace dos
