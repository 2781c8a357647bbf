// The one animation the program plays.
#include "player/player.h"

const char AnimationPath[] = "gameres\\vkr.lib";
const uint32_t ExpectedAnimationLength = 611310;
