// The two program-wide objects and the order in which they come and go.
//
// Before the entry point, StartProgram constructs the ErrorRegistry and then the
// FileTable, in static storage. EndProgram is the one way the program ends, after the
// entry point returns and when ErrorRegistry::Raise ends it: the FileTable's teardown
// runs first, then the ErrorRegistry's, each at most once, also when a raise during the
// FileTable's teardown re-enters EndProgram; then DOS ends the program with the low 8
// bits of the status.
#ifndef PLAYER_PROGRAM_H
#define PLAYER_PROGRAM_H

#include <stdint.h>

class ErrorRegistry;
class FileTable;

void StartProgram();
[[noreturn]] void EndProgram(int16_t status);

// The objects themselves; valid between StartProgram and their teardown.
ErrorRegistry& Registry();
FileTable& Files();

// The player's entry point (the command line is not read). Run by the platform's
// startup between StartProgram and EndProgram.
void PlayerMain();

#endif
