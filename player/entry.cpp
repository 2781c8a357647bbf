// The program's entry point: the command line is not read and nothing is printed.
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"

void PlayerMain() {
  Files().DetectXms();
  SetVideoMode(bios::ModeVga256);
  PlayAnimation(AnimationPath);
  SetVideoMode(bios::ModeText);
}
