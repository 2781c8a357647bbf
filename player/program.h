// The start of the program: the two program-wide objects and the entry point.
//
// StartProgram constructs the ErrorRegistry and then the FileTable, in static storage,
// before the entry point runs. Their accessors are declared where the objects are
// defined as types (Registry() and EndProgram in errors/error_registry.h, Files() in
// resfile/file_table.h); they are defined in player/program.cpp, with the order in which
// the objects come and go. ProgramMain (platform/program_main.h, defined in
// player/main.cpp) runs StartProgram, PlayerMain (player/play_animation.cpp) and EndProgram.
#ifndef PLAYER_PROGRAM_H
#define PLAYER_PROGRAM_H

void StartProgram();

// The player's entry point (the command line is not read). Run between StartProgram and
// EndProgram; a test program may define its own in its place.
void PlayerMain();

#endif
