// Plays the screens: opens and closes them with the plug-in, runs every full
// refresh (the host's sector picture, OnScreenRefresh phase 1, the traffic,
// phase 3, then a paint message through the window's procedure chain),
// delivers the mouse, wheel and cursor messages of the script's screen steps
// through the windows' current procedures and writes the pictures.
//
// Host thread. It is called by the main loop only, between plug-in calls, so
// the plug-in is never called from inside one of its own host calls.
#pragma once

#include <optional>
#include <string>

#include "platform/host/RevaDiridPlugIn.h"
#include "sim/recorder.h"
#include "sim/screen_set.h"
#include "sim/screens.h"

class SimHost;

class ScreenDriver {
 public:
  // All must outlive the driver; pictures go to `outDir`/screens/.
  ScreenDriver(ScreenSet& screens, SimHost& host, Recorder& recorder,
               RevaDiridPlugIn::CPlugIn* plugIn, std::string outDir);

  // Plays one screen step; "" when it went through, else why it could not.
  std::string Play(const ScreenAction& action);

  // A click step with "within" whose object no refresh has registered yet
  // (its screen is open): the player tries it again after the next refresh.
  bool ClickWaits(const ScreenAction& action);

  std::string Open(const ScreenSpec& spec);
  std::string Close(const std::string& name);

  // A full refresh of every open screen (the host's refresh period).
  void RefreshAll(const char* reason);
  // Full refreshes of the screens that asked for one (RequestRefresh) or
  // whose window was invalidated since; call after every plug-in call.
  void ServeRefreshRequests();

  // The end of the run: writes every screen's final picture and closes each
  // with the plug-in. The windows stay until the plug-in is unloaded.
  void Finish();

  // A click on the tag of `callsign` as the last refresh of `screen` (the
  // first open screen that drew it when "") drew it: the left button pressed
  // at the tag's centre through the window's procedure chain, as the host
  // sees it before it calls a tag function. The tag's area; nothing (and no
  // press) when no screen drew it.
  std::optional<RECT> PressTag(const std::string& callsign, const std::string& screen);

 private:
  std::string Resize(const ResizeScreenStep& step);
  std::string Click(const ClickStep& step);
  std::string ClickAt(const ClickAtStep& step);
  std::string Drag(const DragStep& step);
  std::string Hover(const HoverStep& step);
  std::string Wheel(const WheelStep& step);
  std::string Snapshot(const std::string& name);

  void Refresh(SimScreen& screen, const char* reason);
  void RefreshPhase(SimScreen& screen, int phase);
  // The traffic with its tags, the plug-in's items asked for first.
  void DrawTraffic(SimScreen& screen);
  void Paint(SimScreen& screen);
  LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Button down and up at `point` (client pixels), then OnScreenObjectClick
  // when an object was hit. `tagOf`: the callsign whose tag was pressed,
  // recorded as such.
  void Press(SimScreen& screen, POINT point, MouseButton button, bool shift, bool ctrl,
             const ScreenObject* object, const std::string& tagOf = "");
  bool WritePicture(SimScreen& screen, const std::string& name);
  // The open screen of that name, or null with `problem` naming the open ones.
  SimScreen* Named(const std::string& name, std::string* problem);

  ScreenSet& screens_;
  SimHost& host_;
  Recorder& recorder_;
  RevaDiridPlugIn::CPlugIn* plugIn_;
  std::string outDir_;
};
