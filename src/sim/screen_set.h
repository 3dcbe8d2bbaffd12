// The host's open radar screens: one top-level window holding a radar window
// per screen at the screen's offset, each screen's projection, the plug-in's
// screen object for it and the screen objects its last full refresh
// registered. It answers the host's screen services (screen objects, radar
// area, refresh requests, coordinates) and never calls the plug-in itself;
// screen_driver.h does that. Host thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/RevaDiridPlugIn.h"
#include "sim/projection.h"
#include "sim/radar_picture.h"
#include "sim/recorder.h"
#include "sim/screen_objects.h"
#include "sim/screens.h"

struct SimScreen {
  ScreenSpec spec;  // width and height follow resizes
  HWND window = nullptr;  // the radar window, a child of the top-level window
  RevaDiridPlugIn::CRadarScreen* plugIn = nullptr;  // null when OnScreenCreate gave none
  Projection projection;
  ScreenObjects objects;     // as the last full refresh registered them
  ScreenObjects collecting;  // what the refresh under way registers
  bool refreshing = false;
  bool refreshWanted = false;  // RequestRefresh since the last full refresh
  int refreshes = 0;
  std::vector<DrawnTag> tags;  // the aircraft tags of the last full refresh
};

class ScreenSet {
 public:
  // Records cursor changes into `recorder`, which must outlive the set.
  explicit ScreenSet(Recorder& recorder);
  ~ScreenSet();
  ScreenSet(const ScreenSet&) = delete;
  ScreenSet& operator=(const ScreenSet&) = delete;

  // Makes the screen's radar window (the top-level window comes with the
  // first screen and grows to hold every one). The projection is centred on
  // the screen's own centre, else on `defaultCentre`. Null with `problem` set when
  // the name is taken or the window cannot be made.
  SimScreen* Add(const ScreenSpec& spec, LatLon defaultCentre, std::string* problem);
  // Forgets the screen, destroying its window when it still exists.
  void Remove(SimScreen* screen);
  // New size for the radar window and its projection; false when the window
  // cannot take it.
  bool Resize(SimScreen& screen, int width, int height);

  SimScreen* Find(const std::string& name);
  SimScreen* FindByPlugIn(const RevaDiridPlugIn::CRadarScreen* plugInScreen);
  std::vector<SimScreen*> All();
  // "main, second", or "none".
  std::string Names() const;
  HWND topWindow() const { return top_; }
  const RadarPainter& painter();

  // --- the host's screen services (HostServices forwards here) ---
  void AddObject(const RevaDiridPlugIn::CRadarScreen* plugInScreen, ScreenObject object);
  RECT RadarArea(const RevaDiridPlugIn::CRadarScreen* plugInScreen);
  // Marks the screen for a full refresh after the plug-in call; false for a
  // screen the host does not know.
  bool MarkForRefresh(const RevaDiridPlugIn::CRadarScreen* plugInScreen, std::string* name);
  const Projection* ProjectionOf(const RevaDiridPlugIn::CRadarScreen* plugInScreen);

  // --- the end of a run ---
  // One "windowProcedure" event per window that still exists: whether its
  // procedure is the host's own again (the plug-in restored what it replaced).
  void RecordProcedures();
  // Destroys every window (WM_DESTROY passes through whatever procedures
  // they hold) and frees the painter's fonts.
  void DestroyWindows();

 private:
  void FitTopWindow();

  Recorder& recorder_;
  HWND top_ = nullptr;
  std::vector<std::unique_ptr<SimScreen>> screens_;
  std::optional<RadarPainter> painter_;
};

// The first airport's reference point, else the middle of the first runway,
// else 0, 0: where a screen without a centre looks.
LatLon DefaultScreenCentre(const Sector& sector);
