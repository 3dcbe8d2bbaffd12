#include "scope/scope_marks.h"

// Drawn once the THL engine, the traffic dots and the lead-on mini windows
// have their shapes; until then there is nothing to show.
void DrawThlLights(ScopeScreen&, HDC) {}
void DrawTrafficDots(ScopeScreen&, HDC) {}
void DrawMiniWindows(ScopeScreen&, HDC) {}
