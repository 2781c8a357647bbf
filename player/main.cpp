// The player program: its objects, its entry point, its end.
#include "errors/error_registry.h"
#include "platform/program.h"
#include "player/program.h"

void ProgramMain() {
  StartProgram();
  PlayerMain();
  EndProgram(0);
}
