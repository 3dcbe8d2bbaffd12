#include "ftg/ftg_view.h"

#include "ftg/route_to_point.h"
#include "scope/scope_screen.h"

// The FTG views are not drawn yet: there is no route, list or session to
// draw. The route builder's housekeeping comes first in a full pass already.
void DrawFtgRoutePreview(ScopeScreen& screen, HDC) {
  if (!screen.overlayOnly) RunDeferredStepRebuild(screen);
}
void DrawFtgListPanel(ScopeScreen&, HDC) {}
void DrawFtgSessionPanel(ScopeScreen&, HDC) {}

void ResetClickAgain() {}
