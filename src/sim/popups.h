// The popup list or edit box the plug-in opened last, as the host keeps it
// until the controller answers it (the script's popupSelect / popupEdit).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"

struct PopupItem {
  std::string text1;
  std::string text2;
  int functionId = 0;
  bool selected = false;
  int checked = 0;
  bool disabled = false;
  bool fixed = false;
};

struct OpenPopup {
  enum class Kind { kNone, kList, kEdit };
  Kind kind = Kind::kNone;
  RECT area{0, 0, 0, 0};
  std::string title;            // list
  int columns = 0;              // list
  std::vector<PopupItem> items; // list
  int functionId = 0;           // edit
  std::string initialText;      // edit
};
