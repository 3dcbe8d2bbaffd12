// Radar screens in-process on a fake host with real simulated windows: a
// top-level window holding a radar window, both with counting procedures of
// the host's own, and screens made as the host makes them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "config/settings.h"
#include "ftg/views/ftg_view.h"
#include "host/screen.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"
#include "scope/lead_on_windows.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
#include "scope/product_button.h"
#include "scope/screen_windows.h"
#include "state/shared_state.h"
#include "support/fake_host.h"

// A fake host that also keeps a radar area and the screen objects.
class ScreenFakeHost : public FakeHost {
 public:
  struct Object {
    const RevaDiridPlugIn::CRadarScreen* screen;
    int type;
    std::string id;
    RECT area;
    bool movable;
    std::string message;
  };
  RECT radarArea{0, 0, 400, 300};
  std::vector<Object> objects;
  // A flat projection for the drawing tests: x = 200 + lon * scale,
  // y = 150 - lat * scale, so the middle row of the radar area lies on the
  // equator. While scale is 0 every position is the pixel (0, 0).
  double scale = 0.0;

  RECT GetRadarArea(const RevaDiridPlugIn::CRadarScreen*) override { return radarArea; }
  POINT PositionToPixel(const RevaDiridPlugIn::CRadarScreen*, double latitude, double longitude) override {
    if (scale == 0.0) return POINT{0, 0};
    return POINT{static_cast<LONG>(std::lround(200.0 + longitude * scale)),
                 static_cast<LONG>(std::lround(150.0 - latitude * scale))};
  }
  void PixelToPosition(const RevaDiridPlugIn::CRadarScreen*, POINT pt, double* latitude, double* longitude) override {
    if (scale == 0.0) return;
    *latitude = (150.0 - pt.y) / scale;
    *longitude = (pt.x - 200.0) / scale;
  }
  // The position drawn at pixel (x, y) under the projection.
  LatLon At(double x, double y) const { return LatLon{(150.0 - y) / scale, (x - 200.0) / scale}; }
  void AddScreenObject(RevaDiridPlugIn::CRadarScreen* screen, int type, const char* id, RECT area,
                       bool movable, const char* message) override {
    objects.push_back({screen, type, id ? id : "", area, movable, message ? message : ""});
  }
};

// What the host's own procedures saw, by window and message.
inline std::map<HWND, std::map<UINT, int>> hostMessages;
// The procedure each window held when its WM_DESTROY reached the host.
inline std::map<HWND, LONG_PTR> procedureAtDestroy;

inline LRESULT HostRadarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ++hostMessages[window][message];
  if (message == WM_DESTROY) procedureAtDestroy[window] = GetWindowLongA(window, GWL_WNDPROC);
  return DefWindowProcA(window, message, wParam, lParam);
}
inline LRESULT HostTopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ++hostMessages[window][message];
  return DefWindowProcA(window, message, wParam, lParam);
}

inline LONG_PTR ProcValue(WNDPROC procedure) { return reinterpret_cast<LONG_PTR>(procedure); }

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : scope_(host_) {
    ResetSharedState();
    ResetScreenGlobals();
    top_ = hostwin::CreateHostWindow({"top", nullptr, {0, 0}, 420, 340, RGB(40, 44, 52), &HostTopProc});
    radar_ = hostwin::CreateHostWindow({"radar", top_, {10, 40}, 400, 300, RGB(24, 30, 38), &HostRadarProc});
    hostwin::SetActiveHostWindow(top_);
  }

  ~ScreenTest() override {
    for (CVrnScreen* screen : std::vector<CVrnScreen*>(liveScreens)) screen->OnScreenClose();
    RestoreWindowProcedures();
    if (IsWindow(top_)) DestroyWindow(top_);
    hostwin::SetActiveHostWindow(nullptr);
    ResetScreenGlobals();
    ResetSharedState();
  }

  static void ResetScreenGlobals() {
    RestoreDefaultSettingsForTest();
    hoverFlag.store(false);
    ftgPreviewShown = ftgRouteBuildMode = false;
    menuOpen = lvpPanelOpen = ftgAircraftMenuOpen = false;
    menuRect = lvpPanelRect = ftgAircraftMenuRect = RECT{0, 0, 0, 0};
    menuScroll = 0;
    pickWindows.clear();
    hostMessages.clear();
    procedureAtDestroy.clear();
  }

  CVrnScreen* OpenScreen() { return CreateScreen("radar", true, true, true, true); }

  // One refresh phase drawn into `window` as the host draws it.
  void Refresh(CVrnScreen* screen, int phase, HWND window = nullptr) {
    HWND target = window ? window : radar_;
    HDC dc = GetDC(target);
    screen->OnScreenRefresh(dc, phase);
    ReleaseDC(target, dc);
  }
  void FullRefresh(CVrnScreen* screen, HWND window = nullptr) {
    Refresh(screen, RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS, window);
    Refresh(screen, RevaDiridPlugIn::REFRESH_PHASE_AFTER_LISTS, window);
  }

  hostwin::Image Picture(HWND window = nullptr) {
    hostwin::Image image;
    hostwin::ReadWindowImage(window ? window : radar_, &image);
    return image;
  }

  ScreenFakeHost host_;
  FakeHostScope scope_;
  HWND top_ = nullptr;
  HWND radar_ = nullptr;
};
