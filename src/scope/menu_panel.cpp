#include "scope/menu_panel.h"

bool menuOpen = false;
RECT menuRect{0, 0, 0, 0};
int menuScroll = 0;

// The rows, sections and claims list come with the menu's commands; until
// then the panel never opens and nothing is drawn.
void DrawMenuPanel(ScopeScreen&, HDC, const std::unordered_map<std::string, bool>&, bool) {}
