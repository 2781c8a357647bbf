// The player program: its objects, its entry point, its end.
//
// ProgramMain stands alone in its file, so that a test program may define its own (a
// record of the showings around the whole player) and keep the player's entry point, or
// define its own entry point (a scenario of the file table) and keep this. The objects
// come and go in program.cpp, which the tools link too; the entry point is PlayerMain, in
// play_animation.cpp.
#include "errors/error_registry.h"
#include "platform/program_main.h"
#include "player/program.h"

void ProgramMain() {
  StartProgram();
  PlayerMain();
  EndProgram(0);
}
