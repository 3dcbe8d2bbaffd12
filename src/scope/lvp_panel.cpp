#include "scope/lvp_panel.h"

bool lvpPanelOpen = false;
RECT lvpPanelRect{0, 0, 0, 0};
POINT lvpPanelPos{-1, -1};

// The panel's switches come with the LVP commands; until then it never opens.
void DrawLvpPanel(ScopeScreen&, HDC, bool) {}
