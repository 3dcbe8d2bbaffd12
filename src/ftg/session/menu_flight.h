// The flight of the aircraft menu (session panel) and where the menu stands:
// what notes, checks and commands address when they name no flight. Opening
// the menu (open_menu_and_pick_join.h) sets them. Host thread only, no lock.
#pragma once

#include <string>

extern std::string ftgPanelCallsign;
extern std::string ftgPanelIcao;
struct FtgMenuPos {
  int x = -1;
  int y = -1;
  int anchorTop = -1;  // the tag's top; -1 once dragged
};
extern FtgMenuPos ftgMenuPos;
extern bool ftgMenuFromTag;  // a tag function opened the menu
