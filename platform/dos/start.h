// The program that the DOS startup runs once the machine is set up.
#ifndef PLATFORM_DOS_START_H
#define PLATFORM_DOS_START_H

// Runs the whole program; the player's (program_main.cpp) ends it through EndProgram.
// A test program of its own links another definition instead.
void ProgramMain();

#endif
