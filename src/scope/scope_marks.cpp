#include "scope/scope_marks.h"

// Drawn once the traffic dots have their shapes; until then there is nothing
// to show. The THL marks are in thl_marks.cpp.
void DrawTrafficDots(ScopeScreen&, HDC) {}
