#include "ftg/ftg_view.h"

// The FTG views need the taxi network and route builder; until those exist
// there is no route, list or session to draw.
void DrawFtgRoutePreview(ScopeScreen&, HDC) {}
void DrawFtgListPanel(ScopeScreen&, HDC) {}
void DrawFtgSessionPanel(ScopeScreen&, HDC) {}

void ResetClickAgain() {}
