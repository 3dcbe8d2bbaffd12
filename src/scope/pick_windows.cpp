#include "scope/pick_windows.h"

#include "platform/gdi/window.h"
#include "scope/lead_on_windows.h"

// The windows' rows come with the lead-on pick commands.
void DrawPickWindows(ScopeScreen&, HDC) {}

bool IsPointInPickWindow(POINT point) {
  for (const LeadOnPickWindow& window : pickWindows)
    if (PtInRect(&window.area, point)) return true;
  return false;
}
