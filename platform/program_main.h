// The program, as the platform's start-up sees it: the one function it runs.
#ifndef PLATFORM_PROGRAM_MAIN_H
#define PLATFORM_PROGRAM_MAIN_H

// Runs the whole program. Defined by the program, not by the platform: the player's
// (player/main.cpp) builds the program-wide objects, runs the entry point and ends
// through the teardown and dos::Terminate; a test program defines its own instead. The
// start-up (the DOS .COM entry, the host's main) calls it once, when the machine is set
// up; should it return, the start-up ends the program with status 0.
void ProgramMain();

#endif
