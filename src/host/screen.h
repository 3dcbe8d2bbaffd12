// CVrnScreen: one radar display of the host, with its drawing resources and
// its copies of the shared tables. Host thread only.
#pragma once

#include "platform/host/RevaDiridPlugIn.h"

class CVrnScreen : public RevaDiridPlugIn::CRadarScreen {
 public:
  CVrnScreen();

  void OnScreenRefresh(HDC hdc, int phase) override;
  void OnScreenClose() override;
  void OnScreenObjectHover(int objectType, const char* objectId, POINT pt, RECT area) override;
  void OnScreenObjectClick(int objectType, const char* objectId, POINT pt, RECT area,
                           int button) override;
  void OnScreenObjectDrag(int objectType, const char* objectId, POINT pt, RECT area,
                          bool released) override;

 protected:
  ~CVrnScreen() override;
};

// Logs the host's request and returns a new screen that the host owns until
// OnScreenClose.
CVrnScreen* CreateScreen(const char* displayName, bool needRadarContent, bool geoReferenced,
                         bool canBeSaved, bool canBeCreated);

// Gives every subclassed window that still exists its previous procedure back
// (plug-in shutdown).
void RestoreWindowProcedures();
