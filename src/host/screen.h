// CVrnScreen: one radar display of the host. The host creates it through
// OnScreenCreate, lets it draw in OnScreenRefresh (phases 1 and 3) and frees
// it through OnScreenClose. Its drawing state lives in ScopeScreen; this thin
// half takes the host's callbacks and hands each on: drawing, clicks, drags
// and hovers to scope/, those on follow-the-greens objects to ftg/. Host
// thread only.
#pragma once

#include <vector>

#include "platform/host/RevaDiridPlugIn.h"
#include "scope/scope_screen.h"

class CVrnScreen : public ScopeScreen {
 public:
  // Appends the screen to liveScreens; installs the FTG layers' hooks of the
  // scope (scope/screen_hooks.h) and the lister of the live screens
  // (scope/live_screens.h).
  CVrnScreen();

  // Phase 1 (before the host's tags) draws the bars and panels and keeps the
  // cached radar image; phase 3 (after the host's lists) draws the dots,
  // windows and panels again on top. Both subclass the screen's window first;
  // any other phase does nothing.
  void OnScreenRefresh(HDC hdc, int phase) override;
  // Frees the screen.
  void OnScreenClose() override;
  void OnScreenObjectHover(int objectType, const char* objectId, POINT pt, RECT area) override;
  void OnScreenObjectClick(int objectType, const char* objectId, POINT pt, RECT area,
                           int button) override;
  void OnScreenObjectDrag(int objectType, const char* objectId, POINT pt, RECT area,
                          bool released) override;

 protected:
  // Leaves liveScreens and every screenByWindow entry, so neither the timer
  // nor a later paint of its window can reach the freed screen.
  ~CVrnScreen() override;
};

// Every screen the host holds, in the order made. Host thread only.
extern std::vector<CVrnScreen*> liveScreens;

// Logs the host's request and returns a new screen that the host owns until
// OnScreenClose.
CVrnScreen* CreateScreen(const char* displayName, bool needRadarContent, bool geoReferenced,
                         bool canBeSaved, bool canBeCreated);
