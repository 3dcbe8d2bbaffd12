/*
 * Keeps the windows and the record of each open screen in step. Add makes the shared parent window
 * when there is none, then a child per screen, and lists the screen only once both exist. The
 * services for the plug-in all find their screen through FindByPlugIn, so they reach a screen only
 * after its plugIn pointer is set. At the end RecordProcedures has to run before DestroyWindows,
 * because it skips windows that are gone.
 */
#include "sim/screen_set.h"

#include <algorithm>

#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"

namespace {

constexpr COLORREF kToolbarColour = RGB(40, 44, 52);

// The host's own procedure of a radar window, last in its chain. Like the
// platform's default procedure it offers the cursor and the wheel to the
// parent first.
LRESULT RadarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND parent = GetAncestor(window, GA_PARENT);
  if (message == WM_SETCURSOR && parent && SendMessageA(parent, message, wParam, lParam)) return TRUE;
  // The parent's answer is final here: the radar window's own default handling does not see a
  // wheel message while there is a parent.
  if (message == WM_MOUSEWHEEL && parent) return SendMessageA(parent, message, wParam, lParam);
  // WM_PAINT needs nothing: every full refresh draws straight into the
  // window's surface.
  return DefWindowProcA(window, message, wParam, lParam);
}

// The top-level window's own procedure. A cursor request for one of its
// children is left to the child.
LRESULT TopProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // wParam is the window under the cursor. FALSE lets RadarProcedure carry on with its own default
  // handling; TRUE would end the request there.
  if (message == WM_SETCURSOR && reinterpret_cast<HWND>(wParam) != window) return FALSE;
  return DefWindowProcA(window, message, wParam, lParam);
}

Projection MakeProjection(const ScreenSpec& spec, LatLon centre) {
  Projection p;
  p.centreLat = spec.hasCentre ? spec.centreLat : centre.lat;
  p.centreLon = spec.hasCentre ? spec.centreLon : centre.lon;
  p.metresPerPixel = spec.metresPerPixel;
  p.rotationDeg = spec.rotationDeg;
  p.width = spec.width;
  p.height = spec.height;
  return p;
}

}  // namespace

LatLon DefaultScreenCentre(const Sector& sector) {
  for (const SectorAirport& airport : sector.airports)
    if (airport.hasPosition) return airport.position;
  if (!sector.runways.empty()) {
    const SectorRunway& r = sector.runways.front();
    return {(r.ends[0].position.lat + r.ends[1].position.lat) / 2,
            (r.ends[0].position.lon + r.ends[1].position.lon) / 2};
  }
  return {};
}

ScreenSet::ScreenSet(Recorder& recorder) : recorder_(recorder) {
  // `last` lives inside the hook between calls, so setting the same cursor repeatedly records one
  // event: arrow, arrow, hand gives two.
  hostwin::SetCursorHook([this, last = std::string()](HCURSOR cursor) mutable {
    const std::string name = hostwin::CursorName(cursor);
    if (name == last) return;
    last = name;
    recorder_.Event("cursor", {{"cursor", name}});
  });
}

ScreenSet::~ScreenSet() {
  // The hook holds `this`, so it must not outlive the set. Clearing it first also keeps cursor
  // changes made during window destruction out of the record.
  hostwin::SetCursorHook({});
  DestroyWindows();
}

SimScreen* ScreenSet::Add(const ScreenSpec& spec, LatLon defaultCentre, std::string* problem) {
  // Checked before any window is made, so a refused name leaves nothing to undo.
  if (Find(spec.name)) {
    if (problem) *problem = "a screen named \"" + spec.name + "\" is already open";
    return nullptr;
  }
  if (!top_) {
    top_ = hostwin::CreateHostWindow(
        {"host", nullptr, {0, 0}, spec.offsetX + spec.width, spec.offsetY + spec.height, kToolbarColour, &TopProcedure});
    hostwin::SetActiveHostWindow(top_);
  }
  auto screen = std::make_unique<SimScreen>();
  screen->spec = spec;
  screen->projection = MakeProjection(spec, defaultCentre);
  screen->window = hostwin::CreateHostWindow({spec.name, top_, {spec.offsetX, spec.offsetY}, spec.width,
                                              spec.height, kRadarBackground, &RadarProcedure});
  // The screen is not listed yet, so its record simply goes with the unique_ptr. A top-level
  // window already made stays for the next Add.
  if (!top_ || !screen->window) {
    if (problem) *problem = "the window of screen \"" + spec.name + "\" could not be made";
    return nullptr;
  }
  // The list holds pointers, so the returned address stays good while the list grows, until Remove
  // or DestroyWindows. FitTopWindow measures listed screens only and therefore comes after this.
  screens_.push_back(std::move(screen));
  FitTopWindow();
  return screens_.back().get();
}

void ScreenSet::Remove(SimScreen* screen) {
  const auto it = std::find_if(screens_.begin(), screens_.end(),
                               [screen](const auto& s) { return s.get() == screen; });
  if (it == screens_.end()) return;
  // The window goes before the record, so the SimScreen still exists while WM_DESTROY runs through
  // the procedures. After the erase the caller's pointer is dead.
  if (IsWindow((*it)->window)) DestroyWindow((*it)->window);
  screens_.erase(it);
}

bool ScreenSet::Resize(SimScreen& screen, int width, int height) {
  // The window is resized first; if it refuses, spec and projection keep the old size and all
  // three still agree.
  if (!hostwin::ResizeHostWindow(screen.window, width, height)) return false;
  screen.spec.width = screen.projection.width = width;
  screen.spec.height = screen.projection.height = height;
  FitTopWindow();
  return true;
}

// Takes the furthest right and bottom edges: 800x600 at 0, 0 beside 400x300 at 800, 0 needs
// 1200x600. Starting from 1 keeps the size positive with no screens.
void ScreenSet::FitTopWindow() {
  int width = 1, height = 1;
  for (const auto& s : screens_) {
    width = std::max(width, s->spec.offsetX + s->spec.width);
    height = std::max(height, s->spec.offsetY + s->spec.height);
  }
  RECT now{};
  GetClientRect(top_, &now);
  if (now.right != width || now.bottom != height) hostwin::ResizeHostWindow(top_, width, height);
}

SimScreen* ScreenSet::Find(const std::string& name) {
  for (const auto& s : screens_)
    if (s->spec.name == name) return s.get();
  return nullptr;
}

SimScreen* ScreenSet::FindByPlugIn(const RevaDiridPlugIn::CRadarScreen* plugInScreen) {
  // Without this a null would match the first screen whose own plugIn is null.
  if (!plugInScreen) return nullptr;
  for (const auto& s : screens_)
    if (s->plugIn == plugInScreen) return s.get();
  return nullptr;
}

std::vector<SimScreen*> ScreenSet::All() {
  std::vector<SimScreen*> all;
  for (const auto& s : screens_) all.push_back(s.get());
  return all;
}

std::string ScreenSet::Names() const {
  std::string names;
  for (const auto& s : screens_) names += (names.empty() ? "" : ", ") + s->spec.name;
  return names.empty() ? "none" : names;
}

const RadarPainter& ScreenSet::painter() {
  // Built on first use and again after DestroyWindows has dropped it, which also ends any
  // reference handed out before.
  if (!painter_) painter_.emplace();
  return *painter_;
}

// While a refresh runs, new objects go to `collecting`, so `objects` still holds the previous
// complete list. Objects for an unknown screen are dropped.
void ScreenSet::AddObject(const RevaDiridPlugIn::CRadarScreen* plugInScreen, ScreenObject object) {
  SimScreen* screen = FindByPlugIn(plugInScreen);
  if (!screen) return;
  // Outside a refresh an object counts at once, until the next refresh.
  (screen->refreshing ? screen->collecting : screen->objects).Add(std::move(object));
}

// Client coordinates, so the screen's offset in the top-level window is left out; an unknown
// screen gets an empty area.
RECT ScreenSet::RadarArea(const RevaDiridPlugIn::CRadarScreen* plugInScreen) {
  const SimScreen* screen = FindByPlugIn(plugInScreen);
  return screen ? RECT{0, 0, screen->spec.width, screen->spec.height} : RECT{0, 0, 0, 0};
}

bool ScreenSet::MarkForRefresh(const RevaDiridPlugIn::CRadarScreen* plugInScreen, std::string* name) {
  SimScreen* screen = FindByPlugIn(plugInScreen);
  if (!screen) return false;
  // Only a flag, so several requests before the next refresh count as one.
  screen->refreshWanted = true;
  if (name) *name = screen->spec.name;
  return true;
}

// Points into the screen's record: it follows later resizes and ends with the screen.
const Projection* ScreenSet::ProjectionOf(const RevaDiridPlugIn::CRadarScreen* plugInScreen) {
  const SimScreen* screen = FindByPlugIn(plugInScreen);
  return screen ? &screen->projection : nullptr;
}

void ScreenSet::RecordProcedures() {
  auto record = [this](const std::string& name, HWND window, WNDPROC own) {
    if (!IsWindow(window)) return;
    // Compares the procedure now on top of the chain, so a window still subclassed by the plug-in
    // is recorded as not restored.
    const bool restored = GetWindowLongA(window, GWL_WNDPROC) == reinterpret_cast<LONG_PTR>(own);
    recorder_.Event("windowProcedure", {{"window", name}, {"restored", restored}});
  };
  record("host", top_, &TopProcedure);
  for (const auto& s : screens_) record(s->spec.name, s->window, &RadarProcedure);
}

// Windows go first, while the screen records still exist for procedures that run on WM_DESTROY. A
// second call, as from the destructor, finds top_ null and destroys nothing more.
void ScreenSet::DestroyWindows() {
  // The top-level window takes its children with it.
  if (top_ && IsWindow(top_)) DestroyWindow(top_);
  top_ = nullptr;
  hostwin::SetActiveHostWindow(nullptr);
  screens_.clear();
  painter_.reset();
}
