/*
 * Plays the host's part for the radar screens: it opens, draws and closes them and turns script
 * steps into window messages and plug-in callbacks. Play picks the method for a step, which
 * returns an empty text on success and otherwise the reason it could not act. Refresh gathers the
 * objects registered while it runs in collecting and then moves them to objects, where clicks,
 * drags and hovers look, so input acts on the last finished refresh. It also leaves the drawn tags
 * behind for PressTag. A screen may have no plug-in part, and the plug-in's callbacks for it are
 * then skipped.
 */
#include "sim/screen_driver.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"
#include "sim/call_guard.h"
#include "sim/overloaded.h"
#include "sim/sim_host.h"

using nlohmann::json;
using RevaDiridPlugIn::REFRESH_PHASE_AFTER_LISTS;
using RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS;

namespace {

// Names of the messages the host delivers, as the callback record shows them.
const char* MessageName(UINT message) {
  switch (message) {
    case WM_PAINT: return "WM_PAINT";
    case WM_SETCURSOR: return "WM_SETCURSOR";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    // A message without a case is still delivered and recorded, only under this general name.
    default: return "WindowMessage";
  }
}

// No object gives a JSON null, so the record shows that the input hit nothing.
json ObjectRef(const ScreenObject* object) {
  return object ? json{{"type", object->type}, {"id", object->id}} : json(nullptr);
}

// Packs x into the low 16 bits and y into the high ones: (300, 200) becomes 200 * 65536 + 300 =
// 13107500.
LPARAM PointParam(POINT point) { return MAKELPARAM(point.x, point.y); }

// Enough for every bar and menu row of a large airport; host.jsonl's
// screenObjects events hold the whole list.
constexpr std::size_t kIdsListed = 80;

// Why a step found no object to act on, with what was there instead.
std::string NoSuchObject(const SimScreen& screen, int type, const std::string& id) {
  return "the last refresh of screen \"" + screen.spec.name + "\" registered no object " + std::to_string(type) +
         " " + QuotedId(id) + " (it registered " + screen.objects.Summary(kIdsListed) + ")";
}

// The point is a copy, so the caller keeps its client coordinates for the messages while the
// cursor is set in screen coordinates.
POINT OnScreen(const SimScreen& screen, POINT client) {
  ClientToScreen(screen.window, &client);
  return client;
}

// Keys held for the length of one step.
class HeldKeys {
 public:
  // Sets both keys, also the one that is not held, so nothing left from before counts for this
  // step.
  HeldKeys(bool shift, bool ctrl) : shift_(shift), ctrl_(ctrl) {
    hostwin::SetHostKeyDown(VK_SHIFT, shift_);
    hostwin::SetHostKeyDown(VK_CONTROL, ctrl_);
  }
  // Releases the keys however the scope is left, so the next step does not start with Shift or
  // Ctrl down.
  ~HeldKeys() {
    hostwin::SetHostKeyDown(VK_SHIFT, false);
    hostwin::SetHostKeyDown(VK_CONTROL, false);
  }
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;
  // The same keys as mouse messages carry them in wParam: Shift is 4 and Ctrl 8, so both give 12.
  WPARAM flags() const { return (shift_ ? MK_SHIFT : 0) | (ctrl_ ? MK_CONTROL : 0); }

 private:
  bool shift_;
  bool ctrl_;
};


}  // namespace

ScreenDriver::ScreenDriver(ScreenSet& screens, SimHost& host, Recorder& recorder,
                           RevaDiridPlugIn::CPlugIn* plugIn, std::string outDir)
    : screens_(screens), host_(host), recorder_(recorder), plugIn_(plugIn), outDir_(std::move(outDir)) {}

// There is one lambda per kind of step, so a kind added to ScreenAction does not compile until it
// is handled here.
std::string ScreenDriver::Play(const ScreenAction& action) {
  return std::visit(Overloaded{
                        [&](const ClickStep& s) { return Click(s); },
                        [&](const ClickAtStep& s) { return ClickAt(s); },
                        [&](const DragStep& s) { return Drag(s); },
                        [&](const HoverStep& s) { return Hover(s); },
                        [&](const WheelStep& s) { return Wheel(s); },
                        [&](const OpenScreenStep& s) { return Open(s.screen); },
                        [&](const CloseScreenStep& s) { return Close(s.screen); },
                        [&](const ResizeScreenStep& s) { return Resize(s); },
                        [&](const SnapshotStep& s) { return Snapshot(s.name); },
                    },
                    action);
}

// True only for a click with a waiting time whose screen is open but has not registered the
// object. With the screen closed it is false, so that Click can report the problem at once.
bool ScreenDriver::ClickWaits(const ScreenAction& action) {
  const ClickStep* click = std::get_if<ClickStep>(&action);
  if (!click || click->within <= 0.0) return false;
  SimScreen* screen = screens_.Find(click->screen);
  return screen && !screen->objects.Find(click->type, click->id);
}

// Gives null when no such screen is open and, if problem is not null, explains it there with the
// names that are.
SimScreen* ScreenDriver::Named(const std::string& name, std::string* problem) {
  SimScreen* screen = screens_.Find(name);
  if (!screen && problem) *problem = "no screen \"" + name + "\" is open (open: " + screens_.Names() + ")";
  return screen;
}

// ------------------------------------------------------------ lifecycle

std::string ScreenDriver::Open(const ScreenSpec& spec) {
  std::string problem;
  // The window and its projection must exist before the plug-in hears of the screen. If they
  // cannot be made, the plug-in is not called at all.
  SimScreen* screen = screens_.Add(spec, DefaultScreenCentre(host_.sector()), &problem);
  if (!screen) return problem;
  const Projection& p = screen->projection;
  RevaDiridPlugIn::CRadarScreen* created = nullptr;
  CallPlugIn(recorder_, "OnScreenCreate",
             [&] { created = plugIn_->OnScreenCreate(spec.name.c_str(), true, true, true, true); });
  // May be null when the plug-in declines. The screen then stays open and is drawn by the host
  // alone.
  screen->plugIn = created;
  // Written before the first refresh, so a reader of the record meets the screen before its tags
  // and objects.
  recorder_.Event("screenOpen", {{"screen", spec.name},
                                 {"width", spec.width},
                                 {"height", spec.height},
                                 {"offset", json::array({spec.offsetX, spec.offsetY})},
                                 {"centre", json::array({p.centreLat, p.centreLon})},
                                 {"metresPerPixel", p.metresPerPixel},
                                 {"rotation", p.rotationDeg},
                                 {"plugInScreen", created != nullptr}});
  Refresh(*screen, "open");
  return "";
}

std::string ScreenDriver::Close(const std::string& name) {
  std::string problem;
  SimScreen* screen = Named(name, &problem);
  if (!screen) return problem;
  // Taken while the plug-in still has its screen, so it shows the last working state.
  WritePicture(*screen, "final");
  // The pointer is cleared before the call, so nothing that reaches this screen during or after
  // the closing can call into the plug-in's part again.
  if (RevaDiridPlugIn::CRadarScreen* closing = std::exchange(screen->plugIn, nullptr))
    CallPlugIn(recorder_, "OnScreenClose", [&] { closing->OnScreenClose(); });
  // The host paints the window once more before it goes, as a window does
  // while it is taken down: its procedures must cope with the screen gone.
  Paint(*screen);
  // Destroying a window sends messages to its procedures, which may be the plug-in's, so it runs
  // under the same guard as a callback.
  HWND window = screen->window;
  CallPlugIn(recorder_, "DestroyWindow", [&] { DestroyWindow(window); });
  // The screen must not be used after this, which is why the event below takes the name from the
  // argument.
  screens_.Remove(screen);
  recorder_.Event("screenClose", {{"screen", name}});
  return "";
}

std::string ScreenDriver::Resize(const ResizeScreenStep& step) {
  std::string problem;
  SimScreen* screen = Named(step.screen, &problem);
  if (!screen) return problem;
  if (!screens_.Resize(*screen, step.width, step.height))
    return "screen \"" + step.screen + "\" cannot take the size " + std::to_string(step.width) + " x " +
           std::to_string(step.height);
  recorder_.Event("screenResize", {{"screen", step.screen}, {"width", step.width}, {"height", step.height}});
  // Without a refresh the object areas would still be those laid out for the old size.
  Refresh(*screen, "resize");
  return "";
}

// Takes the pictures of all screens before closing the first, so no closing can change what a
// later picture shows. Unlike Close, it leaves the windows and the set as they are.
void ScreenDriver::Finish() {
  for (SimScreen* screen : screens_.All()) WritePicture(*screen, "final");
  for (SimScreen* screen : screens_.All()) {
    if (RevaDiridPlugIn::CRadarScreen* closing = std::exchange(screen->plugIn, nullptr))
      CallPlugIn(recorder_, "OnScreenClose", [&] { closing->OnScreenClose(); });
    recorder_.Event("screenClose", {{"screen", screen->spec.name}});
  }
}

// ------------------------------------------------------------ refreshes

void ScreenDriver::RefreshAll(const char* reason) {
  for (SimScreen* screen : screens_.All()) Refresh(*screen, reason);
}

// Redraws a screen at most once per call, however many reasons there are. A request by the plug-in
// is named before an invalidation.
void ScreenDriver::ServeRefreshRequests() {
  // Taking the mark also clears it, so it is read once, before the loop, and then counts for all
  // screens.
  const bool everything = screens_.topWindow() && hostwin::TakeInvalidation(screens_.topWindow());
  for (SimScreen* screen : screens_.All()) {
    // Taken even when a request already asks for the refresh; otherwise the mark would cause a
    // second one later.
    const bool invalidated = hostwin::TakeInvalidation(screen->window);
    if (screen->refreshWanted) Refresh(*screen, "request");
    else if (invalidated || everything) Refresh(*screen, "invalidate");
  }
}

// Draws from the bottom up: the sector, the plug-in's phase before the tags, the traffic with its
// tags, and the phase after the lists. The window is painted last, when the new objects are in
// place.
void ScreenDriver::Refresh(SimScreen& screen, const char* reason) {
  const RadarPainter& painter = screens_.painter();
  HDC dc = GetDC(screen.window);
  // Returns before any flag changes, so a requested refresh stays requested.
  if (!dc) return;
  painter.DrawSector(dc, host_.sector(), screen.projection);
  ReleaseDC(screen.window, dc);

  // Cleared before the plug-in draws: a request made during this refresh then survives it and is
  // served next time.
  screen.refreshWanted = false;
  screen.refreshing = true;
  screen.collecting.Clear();
  RefreshPhase(screen, REFRESH_PHASE_BEFORE_TAGS);
  DrawTraffic(screen);
  RefreshPhase(screen, REFRESH_PHASE_AFTER_LISTS);
  screen.refreshing = false;
  // Replaces the list in one move, so the previous objects stay available until the new list is
  // complete. A moved-from list has no promised content, hence the Clear after it.
  screen.objects = std::move(screen.collecting);
  screen.collecting.Clear();
  // Raised only now, after DrawTraffic has recorded its tags under refreshes + 1. After four
  // refreshes both events of the next one say 5.
  ++screen.refreshes;
  recorder_.Event("screenObjects", {{"screen", screen.spec.name},
                                    {"refresh", screen.refreshes},
                                    {"reason", reason},
                                    {"objects", screen.objects.Describe()}});
  Paint(screen);
  // Everything is drawn afresh: marks left meanwhile ask for nothing more.
  hostwin::TakeInvalidation(screen.window);
}

void ScreenDriver::RefreshPhase(SimScreen& screen, int phase) {
  // Without a plug-in part the phase is empty, but the host's own drawing goes on around it.
  if (!screen.plugIn) return;
  // A context of its own per phase: what the plug-in leaves selected in it
  // goes with it.
  HDC dc = GetDC(screen.window);
  if (!dc) return;
  CallPlugIn(recorder_, "OnScreenRefresh", [&] { screen.plugIn->OnScreenRefresh(dc, phase); });
  ReleaseDC(screen.window, dc);
}

namespace {

// The order is left, top, right, bottom, in client pixels.
json AreaJson(RECT area) { return json::array({area.left, area.top, area.right, area.bottom}); }

json ColourJson(COLORREF colour) {
  // Holds the # sign, six digits and the closing zero. A COLORREF keeps red in its lowest byte, so
  // 0x0000FF gives #ff0000.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
  return text;
}

}  // namespace

void ScreenDriver::DrawTraffic(SimScreen& screen) {
  // As a host draws its tags: the plug-in's items first, fresh for this screen.
  double milliseconds = 0;
  // The plug-in is asked on every refresh and before the device context is taken, so none is held
  // while it computes its items.
  const std::vector<AircraftTagItems> items =
      RequestTagItems(plugIn_, host_.traffic(), host_.tagItemTypes(), &milliseconds);
  HDC dc = GetDC(screen.window);
  if (!dc) return;
  // Kept on the screen because PressTag looks up the place of a callsign's tag here.
  screen.tags = screens_.painter().DrawTraffic(dc, host_.traffic(), host_.sector(), screen.projection, items);
  ReleaseDC(screen.window, dc);

  auto text = [](const DrawnText& drawn) {
    return json{{"text", drawn.text},
                {"colour", ColourJson(drawn.colour)},
                {"background", ColourJson(drawn.background)},
                {"area", AreaJson(drawn.area)}};
  };
  json tags = json::array();
  for (const DrawnTag& tag : screen.tags) {
    json lines = json::array();
    for (const DrawnText& line : tag.lines) lines.push_back(text(line));
    json list = json::array();
    for (const DrawnTag::Item& item : tag.items) {
      // The item as the plug-in gave it, and where it went when it shows.
      json drawn = item.text.text.empty() ? json{{"text", ""}} : text(item.text);
      drawn["code"] = item.code;
      drawn["ownColour"] = item.hasColour;
      list.push_back(std::move(drawn));
    }
    tags.push_back({{"callsign", tag.callsign}, {"area", AreaJson(tag.area)}, {"lines", std::move(lines)},
                    {"items", std::move(list)}});
  }
  // The time is cut, not rounded, to three decimals: 1.23456 becomes 1234 and then 1.234.
  recorder_.Event("tags", {{"screen", screen.spec.name},
                           {"refresh", screen.refreshes + 1},
                           {"ms", static_cast<double>(static_cast<long long>(milliseconds * 1000)) / 1000},
                           {"tags", std::move(tags)}});
}

// Presses the first tag found for the callsign. An empty name searches all open screens; nullopt
// means that no last refresh drew such a tag there.
std::optional<RECT> ScreenDriver::PressTag(const std::string& callsign, const std::string& name) {
  for (SimScreen* screen : screens_.All()) {
    if (!name.empty() && screen->spec.name != name) continue;
    for (const DrawnTag& tag : screen->tags) {
      if (tag.callsign != callsign) continue;
      // The host's own tag: the press reaches the window's procedures, no
      // screen object of the plug-in.
      const RECT area = tag.area;
      // The null object keeps the plug-in's object callback out, and the callsign makes the record
      // say tag instead of click. The area is returned from the copy, so it holds whatever the
      // press does to the screen's tags.
      Press(*screen, CentreOf(area), MouseButton::kLeft, false, false, nullptr, callsign);
      return area;
    }
  }
  return std::nullopt;
}

// Sent directly, so the window's procedures run now, whether or not the window is marked as
// needing a paint.
void ScreenDriver::Paint(SimScreen& screen) { Deliver(screen.window, WM_PAINT, 0, 0); }

// SendMessageA returns only once the window's procedures have handled the message, so callers can
// rely on the order of their messages.
LRESULT ScreenDriver::Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  CallPlugIn(recorder_, MessageName(message), [&] { result = SendMessageA(window, message, wParam, lParam); });
  return result;
}

// ------------------------------------------------------------ input

void ScreenDriver::Press(SimScreen& screen, POINT point, MouseButton button, bool shift, bool ctrl,
                         const ScreenObject* hit, const std::string& tagOf) {
  // A copy: the plug-in may register objects while it handles the press.
  const std::optional<ScreenObject> object = hit ? std::optional<ScreenObject>(*hit) : std::nullopt;
  const bool left = button == MouseButton::kLeft;
  json input = {{"screen", screen.spec.name},
                {"action", tagOf.empty() ? "click" : "tag"},
                {"at", json::array({point.x, point.y})},
                {"button", left ? "left" : "right"},
                {"shift", shift},
                {"ctrl", ctrl},
                {"object", ObjectRef(hit)}};
  if (!tagOf.empty()) input["callsign"] = tagOf;
  // Recorded before the first message, so the callbacks that the input causes follow it in the
  // record.
  recorder_.Event("screenInput", input);
  // Lives to the end of the method, so Shift and Ctrl are still down during the object callback.
  HeldKeys keys(shift, ctrl);
  hostwin::SetHostCursorPos(OnScreen(screen, point));
  const int buttonKey = left ? VK_LBUTTON : VK_RBUTTON;
  // The key state changes before the message that tells of it, here and at the release, so a
  // procedure that asks for the button sees the state its message describes.
  hostwin::SetHostKeyDown(buttonKey, true);
  // The button's own flag belongs to the press only; the release below carries just Shift and
  // Ctrl, as the button is already up.
  Deliver(screen.window, left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, keys.flags() | (left ? MK_LBUTTON : MK_RBUTTON),
          PointParam(point));
  hostwin::SetHostKeyDown(buttonKey, false);
  Deliver(screen.window, left ? WM_LBUTTONUP : WM_RBUTTONUP, keys.flags(), PointParam(point));
  // The object callback follows the complete press and release. The plug-in part is looked up only
  // now, because handling the messages may have changed it.
  if (object && screen.plugIn) {
    RevaDiridPlugIn::CRadarScreen* target = screen.plugIn;
    CallPlugIn(recorder_, "OnScreenObjectClick", [&] {
      target->OnScreenObjectClick(object->type, object->id.c_str(), point, object->area,
                                  left ? RevaDiridPlugIn::BUTTON_LEFT : RevaDiridPlugIn::BUTTON_RIGHT);
    });
  }
}

std::string ScreenDriver::Click(const ClickStep& step) {
  std::string problem;
  SimScreen* screen = Named(step.screen, &problem);
  if (!screen) return problem;
  // Aims at the middle of the object's area as last registered, and passes the object itself, so
  // another one lying on top does not take the callback.
  if (const ScreenObject* object = screen->objects.Find(step.type, step.id)) {
    Press(*screen, CentreOf(object->area), step.button, step.shift, step.ctrl, object);
    return "";
  }
  if (!step.unregistered) return NoSuchObject(*screen, step.type, step.id);
  // For tests of the click handling alone: the object as if it lay on the
  // screen's centre.
  const POINT centre{screen->spec.width / 2, screen->spec.height / 2};
  // The area is one pixel: a screen of 600 x 400 gives (300, 200, 301, 201).
  const ScreenObject standIn{step.type, step.id, RECT{centre.x, centre.y, centre.x + 1, centre.y + 1}, false, ""};
  Press(*screen, centre, step.button, step.shift, step.ctrl, &standIn);
  return "";
}

std::string ScreenDriver::ClickAt(const ClickAtStep& step) {
  std::string problem;
  SimScreen* screen = Named(step.screen, &problem);
  if (!screen) return problem;
  const POINT point{step.x, step.y};
  // Hitting nothing is no failure here, unlike in Click: the window still gets the press, only the
  // object callback is left out.
  Press(*screen, point, step.button, step.shift, step.ctrl, screen->objects.HitTest(point));
  return "";
}

// Presses on the object's centre, moves to the target in equal steps and lets go there. The window
// message of a step comes before the plug-in's callback for it.
std::string ScreenDriver::Drag(const DragStep& step) {
  std::string problem;
  SimScreen* screen = Named(step.screen, &problem);
  if (!screen) return problem;
  const ScreenObject* found = screen->objects.Find(step.type, step.id);
  if (!found) return NoSuchObject(*screen, step.type, step.id);
  if (!found->movable)
    return "object " + std::to_string(step.type) + " \"" + step.id + "\" is not movable, so the host does not drag it";
  // A copy, because the plug-in may cause the list to be replaced while it handles the drag.
  const ScreenObject object = *found;
  const POINT from = CentreOf(object.area);
  const POINT to{step.toX, step.toY};
  recorder_.Event("screenInput", {{"screen", step.screen},
                                  {"action", "drag"},
                                  {"at", json::array({from.x, from.y})},
                                  {"to", json::array({to.x, to.y})},
                                  {"object", ObjectRef(&object)}});

  hostwin::SetHostCursorPos(OnScreen(*screen, from));
  hostwin::SetHostKeyDown(VK_LBUTTON, true);
  Deliver(screen->window, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(from));
  // With 0 steps there is no move and no drag callback, only the press and the release.
  for (int k = 1; k <= step.steps; ++k) {
    // Positions are worked out from the start, so rounding does not add up and the last step lands
    // exactly on the target. From x 100 to 200 in 4 steps gives 125, 150, 175 and 200.
    const double f = static_cast<double>(k) / step.steps;
    const POINT at{from.x + static_cast<LONG>(std::lround((to.x - from.x) * f)),
                   from.y + static_cast<LONG>(std::lround((to.y - from.y) * f))};
    // The original area shifted as far as the cursor has gone, so it keeps its size and stays
    // centred as it was.
    const RECT moved{object.area.left + at.x - from.x, object.area.top + at.y - from.y,
                     object.area.right + at.x - from.x, object.area.bottom + at.y - from.y};
    hostwin::SetHostCursorPos(OnScreen(*screen, at));
    Deliver(screen->window, WM_MOUSEMOVE, MK_LBUTTON, PointParam(at));
    // Looked up anew in each step. The last callback is flagged as the release although the button
    // goes up only after the loop.
    if (RevaDiridPlugIn::CRadarScreen* target = screen->plugIn)
      CallPlugIn(recorder_, "OnScreenObjectDrag",
                 [&] { target->OnScreenObjectDrag(object.type, object.id.c_str(), at, moved, k == step.steps); });
  }
  hostwin::SetHostKeyDown(VK_LBUTTON, false);
  Deliver(screen->window, WM_LBUTTONUP, 0, PointParam(to));
  return "";
}

std::string ScreenDriver::Hover(const HoverStep& step) {
  std::string problem;
  SimScreen* screen = Named(step.screen, &problem);
  if (!screen) return problem;
  const POINT point{step.x, step.y};
  const ScreenObject* hit = screen->objects.HitTest(point);
  // Copied before the mouse move is delivered, since handling it may replace the list that hit
  // points into.
  const std::optional<ScreenObject> object = hit ? std::optional<ScreenObject>(*hit) : std::nullopt;
  recorder_.Event("screenInput", {{"screen", step.screen},
                                  {"action", "hover"},
                                  {"at", json::array({point.x, point.y})},
                                  {"object", ObjectRef(hit)}});
  hostwin::SetHostCursorPos(OnScreen(*screen, point));
  Deliver(screen->window, WM_MOUSEMOVE, 0, PointParam(point));
  // Over empty ground there is no callback, but the move and the cursor question still reach the
  // window.
  if (object && screen->plugIn) {
    RevaDiridPlugIn::CRadarScreen* target = screen->plugIn;
    CallPlugIn(recorder_, "OnScreenObjectHover",
               [&] { target->OnScreenObjectHover(object->type, object->id.c_str(), point, object->area); });
  }
  // The cursor is asked for after the host saw the move.
  Deliver(screen->window, WM_SETCURSOR, reinterpret_cast<WPARAM>(screen->window),
          MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return "";
}

std::string ScreenDriver::Wheel(const WheelStep& step) {
  std::string problem;
  SimScreen* screen = Named(step.screen, &problem);
  if (!screen) return problem;
  const POINT point{step.x, step.y};
  recorder_.Event("screenInput", {{"screen", step.screen},
                                  {"action", "wheel"},
                                  {"at", json::array({point.x, point.y})},
                                  {"delta", step.delta}});
  // The delta goes into the high half of wParam, where 120 is one notch and a negative value turns
  // the other way. The low half is 0, as no keys are held.
  const POINT onScreen = OnScreen(*screen, point);
  hostwin::SetHostCursorPos(onScreen);
  // The wheel's point is in screen pixels, unlike the other mouse messages.
  Deliver(screen->window, WM_MOUSEWHEEL, MAKEWPARAM(0, step.delta), PointParam(onScreen));
  return "";
}

// ------------------------------------------------------------ pictures

std::string ScreenDriver::Snapshot(const std::string& name) {
  const std::vector<SimScreen*> open = screens_.All();
  if (open.empty()) return "no screen is open to take a picture of";
  // Stops at the first failure; pictures already written stay.
  for (SimScreen* screen : open)
    if (!WritePicture(*screen, name))
      return "the picture of screen \"" + screen->spec.name + "\" could not be written to " + outDir_ + "/screens/";
  return "";
}

bool ScreenDriver::WritePicture(SimScreen& screen, const std::string& name) {
  // With an error code a folder that cannot be created throws nothing; writing the picture then
  // fails and is reported.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(outDir_) / "screens";
  std::filesystem::create_directories(folder, error);
  // A screen called main and the name final give main-final.png. Closing uses final too, so a
  // snapshot step of that name shares the file.
  const std::string file = (folder / (screen.spec.name + "-" + name + ".png")).string();
  const bool written = hostwin::WriteWindowPng(screen.window, file);
  // Failures are recorded as well. Close and Finish ignore the result, so this is where a missing
  // final picture shows.
  recorder_.Event("snapshot", {{"screen", screen.spec.name}, {"name", name}, {"file", file}, {"written", written}});
  return written;
}
