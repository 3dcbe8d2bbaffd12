/*
 * Takes the host's callbacks for one radar display, runs the drawing, closing and object handlers
 * through GuardHostCall, and hands each on by phase or object type. Creation puts the screen in
 * liveScreens, the list that the host timer and a settings reload walk to request refreshes, and
 * destruction takes it out again. Clicks and drags ask IsFtgObject first; what it declines goes to
 * the scope.
 */
#include "host/screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ftg/views/ftg_clicks.h"
#include "ftg/views/ftg_view.h"
#include "scope/live_screens.h"
#include "scope/screen_hooks.h"
#include "scope/screen_objects.h"
#include "scope/screen_refresh.h"
#include "scope/screen_windows.h"
#include "util/host_guard.h"
#include "util/log.h"

std::vector<CVrnScreen*> liveScreens;

CVrnScreen* CreateScreen(const char* displayName, bool needRadarContent, bool geoReferenced,
                         bool canBeSaved, bool canBeCreated) {
  // A null displayName is logged as "?", because appending a null char pointer to a std::string is
  // undefined.
  WriteLogLine(std::string("radar screen: \"") + (displayName ? displayName : "?") +
               "\" radarContent=" + (needRadarContent ? "1" : "0") +
               " geoReferenced=" + (geoReferenced ? "1" : "0") +
               " canSave=" + (canBeSaved ? "1" : "0") + " canCreate=" + (canBeCreated ? "1" : "0"));
  return new CVrnScreen();
}

// The lister builds a new vector on each call, since a vector of CVrnScreen pointers does not
// convert to one of ScopeScreen pointers.
CVrnScreen::CVrnScreen() {
  // The scope draws the FTG layers without knowing ftg/, which stands above it.
  screenHooks = ScreenHooks{&DrawFtgRoutePreview, &DrawFtgListPanel,  &DrawFtgSessionPanel,
                            &ResetClickAgain,     &HandleFtgCommand, &CollectFtgDotFlights};
  // ... and finds the screens it acts on (a tag function, a popup's answer).
  SetLiveScreensLister([] { return std::vector<ScopeScreen*>(liveScreens.begin(), liveScreens.end()); });
  liveScreens.push_back(this);
}

CVrnScreen::~CVrnScreen() {
  liveScreens.erase(std::remove(liveScreens.begin(), liveScreens.end(), this), liveScreens.end());
  ForgetScreenWindows(this);
}

void CVrnScreen::OnScreenRefresh(HDC hdc, int phase) {
  GuardHostCall("OnScreenRefresh", [&] {
    if (phase == RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS) RefreshBeforeTags(*this, hdc);
    else if (phase == RevaDiridPlugIn::REFRESH_PHASE_AFTER_LISTS) RefreshAfterLists(*this, hdc);
  });
}

void CVrnScreen::OnScreenClose() {
  // The object is gone once this delete has run, so nothing after it in the call may touch a
  // member.
  GuardHostCall("OnScreenClose", [this] { delete this; });
}

void CVrnScreen::OnScreenObjectClick(int objectType, const char* objectId, POINT pt, RECT area, int button) {
  GuardHostCall("OnScreenObjectClick", [&] {
    // A null id becomes an empty string before either handler sees it.
    const std::string id = objectId ? objectId : "";
    if (IsFtgObject(objectType)) ClickFtgObject(*this, objectType, id, pt, area, button);
    else ClickScopeObject(*this, objectType, id, pt, area, button);
  });
}

void CVrnScreen::OnScreenObjectDrag(int objectType, const char* objectId, POINT, RECT area, bool released) {
  GuardHostCall("OnScreenObjectDrag", [&] {
    const std::string id = objectId ? objectId : "";
    if (IsFtgObject(objectType)) DragFtgObject(*this, objectType, id, area, released);
    else DragScopeObject(*this, objectType, id, area, released);
  });
}

void CVrnScreen::OnScreenObjectHover(int objectType, const char*, POINT, RECT) {
  GuardHostCall("OnScreenObjectHover", [&] { HoverScreenObject(objectType); });
}
