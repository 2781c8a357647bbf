// The host's process entry: the program runs, then ends itself through dos::Terminate.
#include "platform/program_main.h"

int main() {
  ProgramMain();
  return 0;
}
