#include "host/screen.h"

#include <algorithm>
#include <string>

#include "host/host_guard.h"
#include "host/screen_windows.h"
#include "state/shared_state.h"
#include "util/log.h"

std::vector<CVrnScreen*> liveScreens;

CVrnScreen* CreateScreen(const char* displayName, bool needRadarContent, bool geoReferenced,
                         bool canBeSaved, bool canBeCreated) {
  WriteLogLine(std::string("radar screen: \"") + (displayName ? displayName : "?") +
               "\" radarContent=" + (needRadarContent ? "1" : "0") +
               " geoReferenced=" + (geoReferenced ? "1" : "0") +
               " canSave=" + (canBeSaved ? "1" : "0") + " canCreate=" + (canBeCreated ? "1" : "0"));
  return new CVrnScreen();
}

CVrnScreen::CVrnScreen() { liveScreens.push_back(this); }

CVrnScreen::~CVrnScreen() {
  liveScreens.erase(std::remove(liveScreens.begin(), liveScreens.end(), this), liveScreens.end());
  ForgetScreenWindows(this);
}

void CVrnScreen::OnScreenRefresh(HDC hdc, int phase) {
  GuardHostCall("OnScreenRefresh", [&] {
    if (phase == RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS) RefreshBeforeTags(hdc);
    else if (phase == RevaDiridPlugIn::REFRESH_PHASE_AFTER_LISTS) RefreshAfterLists(hdc);
  });
}

void CVrnScreen::OnScreenClose() {
  GuardHostCall("OnScreenClose", [this] { delete this; });
}
