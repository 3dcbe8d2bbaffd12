// One command of the screen command handler as its handlers receive it, and
// what they answer: whether the clicked screen is to be refreshed.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"

struct CommandCall {
  std::string text;                 // the whole command text
  std::vector<std::string> fields;  // a prefixed command's parts after its word, split at 0x1F
  RECT area{0, 0, 0, 0};            // the clicked object, window pixels
  POINT point{0, 0};                // the click, window pixels
};

enum class AfterCommand { kRefresh, kNoRefresh };
