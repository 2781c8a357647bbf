// The host player's process entry: the program-wide objects, the entry point, the end.
#include "player/program.h"

int main() {
  StartProgram();
  PlayerMain();
  EndProgram(0);
}
