#include "scope/scope_marks.h"

// Drawn once the traffic dots and the lead-on mini windows have their
// shapes; until then there is nothing to show. The THL marks are in
// thl_marks.cpp.
void DrawTrafficDots(ScopeScreen&, HDC) {}
void DrawMiniWindows(ScopeScreen&, HDC) {}
