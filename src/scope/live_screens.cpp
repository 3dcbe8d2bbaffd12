/*
 * Holds one installed function pointer and asks it for the screens on every call.
 */
#include "scope/live_screens.h"

namespace {
LiveScreensLister liveScreensLister = nullptr;
}  // namespace

void SetLiveScreensLister(LiveScreensLister lister) { liveScreensLister = lister; }

std::vector<ScopeScreen*> LiveScreens() {
  return liveScreensLister ? liveScreensLister() : std::vector<ScopeScreen*>{};
}
