// CVrnScreen: one radar display of the host. The host creates it through
// OnScreenCreate, lets it draw in OnScreenRefresh (phases 1 and 3) and frees
// it through OnScreenClose. Its drawing state lives in ScopeScreen; this half
// adds the host callbacks. Host thread only.
#pragma once

#include <vector>

#include "platform/host/RevaDiridPlugIn.h"
#include "scope/scope_screen.h"

class CVrnScreen : public ScopeScreen {
 public:
  // Appends the screen to liveScreens.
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

 private:
  // Caller does not hold stateMutex.
  void RefreshBeforeTags(HDC dc);
  void RefreshAfterLists(HDC dc);
};

// Every screen the host holds, in the order made. Host thread only.
extern std::vector<CVrnScreen*> liveScreens;

// Logs the host's request and returns a new screen that the host owns until
// OnScreenClose.
CVrnScreen* CreateScreen(const char* displayName, bool needRadarContent, bool geoReferenced,
                         bool canBeSaved, bool canBeCreated);

// Gives every subclassed window that still exists its previous procedure back
// and forgets them all (plug-in shutdown). Host thread.
void RestoreWindowProcedures();
