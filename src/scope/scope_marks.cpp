#include "scope/scope_marks.h"

// Drawn once the lead-on mini windows have their shapes; until then there is
// nothing to show. The THL marks are in thl_marks.cpp, the traffic dots in
// traffic_dots.cpp.
void DrawMiniWindows(ScopeScreen&, HDC) {}
