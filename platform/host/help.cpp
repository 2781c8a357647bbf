// The environment variables of the host display and the host's DOS services, as the
// player's and flicview's --help give them (and the man pages, made from --help, with them).
// Each variable is read where it acts: window.cpp (VGA_SCALE, VGA_ASPECT, SDL_VIDEODRIVER),
// clock.cpp, keys.cpp, capture.cpp, platform/hosted/xms.cpp (VGA_XMS).
#include "display.h"

namespace sdlport {

const char* EnvironmentHelp() {
  return "Environment:\n"
         "  VGA_SCALE        sharp (the default): every pixel a sharp block at any\n"
         "                   window size; integer: the largest whole multiple of the\n"
         "                   picture's shape that fits, nothing blended; smooth:\n"
         "                   filtered\n"
         "  VGA_ASPECT       on (the default): the 4:3 shape of a VGA monitor; off:\n"
         "                   square pixels, 320:200\n"
         "  VGA_CLOCK        dos: the time of day from a BIOS tick count (18.2 a\n"
         "                   second), as on a PC, so that an animation keeps its DOS\n"
         "                   pace (the sample: 110 ms a frame, not 80 ms); host: the\n"
         "                   default\n"
         "  VGA_XMS          off: no XMS driver, every file is read from disk; KB or\n"
         "                   KB:HANDLES: a driver with that much extended memory (by\n"
         "                   default 15,296 KB and 48 handles, as on a 16 MB machine)\n"
         "  VGA_KEYS         MS,MS:KEY,...: presses Space (or KEY: a character, enter,\n"
         "                   esc, left, right, up, down, home, end, backspace, f11)\n"
         "                   at those times, in milliseconds since the start, for\n"
         "                   unattended runs\n"
         "  VGA_CAPTURE      FILE: appends a line per display event to FILE: \"MS mode\n"
         "                   M\", \"MS show PICTURE PALETTE\" (FNV-1a 64 hashes of video\n"
         "                   memory and of the DAC), \"MS key\", \"MS fullscreen on\" or\n"
         "                   \"off\"; MS: milliseconds since the start\n"
         "  SDL_VIDEODRIVER  offscreen or dummy: no visible window (for tests; VGA_KEYS\n"
         "                   then ends the run); these drivers are used only when asked\n"
         "                   for\n";
}

}  // namespace sdlport
