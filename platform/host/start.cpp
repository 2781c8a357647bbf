// The host player's process entry: the DOS program reads no command line, and neither
// does this port, but for --help and --version (so that an installed vgaplayer answers
// them as every program does, and its man page is made from them); anything else is
// refused, so that "vgaplayer clip.flc" does not quietly play gameres/vkr.lib instead.
// The conventions are the tools' (lib/cli/cli.h). Then the program runs, and ends itself
// through dos::Terminate.
#include <getopt.h>

#include <cstdio>
#include <string>

#include "display.h"
#include "lib/cli/cli.h"
#include "platform/program_main.h"

namespace {

const char Usage[] = "Usage: vgaplayer\n";

void PrintHelp() {
  std::fputs(Usage, stdout);
  std::fputs(
      "Plays gameres/vkr.lib of the current folder (the name matched without regard\n"
      "to letter case) in a window, as the DOS program plays it on VGA mode 13h: only\n"
      "a file of exactly 611,310 bytes with the FLI or FLC magic number, at the speed\n"
      "its header gives; after the last frame it waits for a key. It takes no other\n"
      "argument and prints nothing while it plays.\n"
      "\n"
      "Options:\n"
      "  -h, --help       this text\n"
      "      --version    the version\n"
      "\n"
      "Keys:\n"
      "  any key          after the last frame: ends the program (a key pressed while\n"
      "                   it plays is kept, and ends it after the last frame)\n"
      "  Alt+Enter        fullscreen on and off\n"
      "  Ctrl+F5          the screen as an indexed 320 x 200 PNG, shotNNNN.png in the\n"
      "                   current folder (the next number; no file is overwritten)\n"
      "\n"
      "Closing the window ends the program at once. Without a display (no DISPLAY or\n"
      "WAYLAND_DISPLAY, and no SDL_VIDEODRIVER) it ends at once with one line on\n"
      "standard error.\n"
      "\n"
      "Exit status:\n"
      "  0  played to the end and a key read, or nothing to play: no file, or not the\n"
      "     one the player takes (it ends silently then, as the DOS program does)\n"
      "  1  the file table could not make its spill buffer\n"
      "  2  no display, or a wrong command line\n"
      "  3  extended memory or a scratch file failed\n"
      "\n",
      stdout);
  std::fputs(sdlport::EnvironmentHelp(), stdout);
}

const cli::Program Program{"vgaplayer", Usage, PrintHelp, nullptr};

}  // namespace

int main(int argc, char** argv) {
  static const option longOptions[] = {cli::HelpEntry, cli::VersionEntry, cli::EndEntry};
  while (cli::NextOption(Program, argc, argv, "", longOptions) != -1) {
  }
  if (optind < argc) {
    cli::UsageError(Program,
                    std::string("no FILE is taken: the player plays gameres/vkr.lib of the current "
                                "folder, not ") +
                        argv[optind]);
  }
  ProgramMain();
  return 0;
}
