// The player program: the program-wide objects, the entry point, the teardown and the end.
#include "player/program.h"
#include "start.h"

void ProgramMain() {
  StartProgram();
  PlayerMain();
  EndProgram(0);
}
