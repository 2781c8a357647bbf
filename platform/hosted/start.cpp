// The host's process entry: the program runs, then ends itself through dos::Terminate.
#include "platform/program.h"

int main() {
  ProgramMain();
  return 0;
}
