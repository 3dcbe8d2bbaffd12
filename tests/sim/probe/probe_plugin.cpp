// sim-probe.so: a plug-in for the simulated host's own tests. It answers chat
// commands with what the host tells it (sector, traffic, controller, clock),
// opens popups, plays a sound, and crashes or hangs on request, so the tests
// check the host's answers and its guards through the real binary. It
// registers two tag item types and answers them with texts the tests know
// ("T-" and the callsign in amber; "dark" in a dark green for callsigns
// starting with A, nothing for the others), counting every request. Its radar
// screens register fixed objects (and one whose id changes every refresh),
// draw marks in both phases, subclass their window and report every click,
// drag, hover, wheel turn and button press they see.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "platform/sys/clock.h"
#include "platform/sys/system.h"

using namespace RevaDiridPlugIn;

namespace {

// Constructing a std::string from a null pointer is undefined, so a null from the host becomes the
// visible text "(null)".
std::string Text(const char* text) { return text ? text : "(null)"; }

// Five decimals keep coordinates in reports the same length after the point: 52.3 becomes
// "52.30000".
std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", value);
  return text;
}

std::string Point(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string Area(RECT a) {
  return std::to_string(a.left) + "," + std::to_string(a.top) + "," + std::to_string(a.right) + "," +
         std::to_string(a.bottom);
}

// Calls from the host into the probe under way; a refresh that finds one
// running was called from inside another call.
int depth = 0;
// Declared first in a callback, it counts the call for the whole body. The destructor takes the
// count back on every return path, early returns included.
struct Entry {
  Entry() { ++depth; }
  ~Entry() { --depth; }
};

// The probe's screen marks, which the pixel tests look for.
constexpr COLORREF kPhase1Mark = RGB(255, 0, 0);  // (100, 100)-(110, 110)
// FillRect leaves out the right and bottom edges, so the phase 1 box ends at x = 109 and this one
// starts at 110: the marks touch without overlapping.
constexpr COLORREF kPhase3Mark = RGB(0, 0, 255);  // (110, 100)-(120, 110)

void FillBox(HDC dc, RECT box, COLORREF colour) {
  // The brush belongs to this function. Without the DeleteObject each refresh would leak one GDI
  // object per mark.
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &box, brush);
  DeleteObject(brush);
}

class ProbeScreen;
// Set by Probe's constructor and cleared by its destructor, so that the window procedure and the
// screens can speak without holding a plug-in pointer.
CPlugIn* probeInstance = nullptr;
// Screens enter themselves on construction and leave in OnScreenClose. The list only refers to
// them and never deletes them.
std::vector<ProbeScreen*> probeScreens;
void SayFromProbe(const std::string& text) {
  if (probeInstance) probeInstance->DisplayUserMessage("SimProbe", "", text.c_str(), true, false, false, false, false);
}

// The radar windows the probe subclassed, with what it replaced.
struct Subclassed {
  HWND window;
  WNDPROC previous;
};
// Holds at most one entry per window. OnScreenRefresh adds them, ProbeWindowProc looks up the
// procedure to pass messages on to, and Probe's destructor restores from it.
std::vector<Subclassed> subclassed;
// Counts WM_PAINT over all subclassed windows together, not per screen.
int paints = 0;
// Set by the first hover and kept until the "unhover" command. The probe does not notice by itself
// that the mouse has left an object.
bool hovering = false;

// Reports the mouse messages and then passes them on, so the window keeps its normal behaviour.
// The exception is WM_SETCURSOR during a hover, which ends here.
LRESULT ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stays alive through CallWindowProcA below, so a refresh that runs inside the previous
  // procedure counts as nested.
  Entry entry;
  WNDPROC previous = nullptr;
  for (const Subclassed& s : subclassed)
    if (s.window == window) previous = s.previous;
  switch (message) {
    case WM_PAINT:
      ++paints;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      SayFromProbe(std::string(message == WM_LBUTTONDOWN ? "left" : "right") + " down " +
                   Point({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) + " keys=" + std::to_string(wParam));
      break;
    case WM_MOUSEWHEEL:
      // The delta is signed: by the Windows convention one notch is 120, and turning towards the
      // user gives -120.
      SayFromProbe("wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(wParam)) + " at " +
                   Point({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      break;
    case WM_SETCURSOR:
      if (hovering) {
        SetCursor(LoadCursorA(nullptr, IDC_HAND));
        // TRUE without calling the previous procedure, which could otherwise set its own cursor
        // over the hand.
        return TRUE;
      }
      break;
    default:
      break;
  }
  return CallWindowProcA(previous, window, message, wParam, lParam);
}

// Each screen is created with new in OnScreenCreate and deletes itself in OnScreenClose, so it
// must live on the heap and must not be used after that call.
class ProbeScreen : public CRadarScreen {
 public:
  ProbeScreen() { probeScreens.push_back(this); }

  void OnScreenRefresh(HDC dc, int phase) override {
    Entry entry;
    // This refresh's own Entry has already raised depth to 1, so 2 or more means that another
    // callback or window message is still running further up the stack.
    if (depth > 1) SayFromProbe("refresh nested in another call");
    if (phase == REFRESH_PHASE_BEFORE_TAGS) {
      ++phase1_;
      // WindowFromDC gives null for a DC that belongs to no window, such as a memory DC. Such a
      // refresh still draws and registers objects but subclasses nothing.
      HWND window = WindowFromDC(dc);
      bool known = false;
      // A window may be subclassed only once. A second time would record ProbeWindowProc as its
      // own predecessor, and each message passed on would call it again without end.
      for (const Subclassed& s : subclassed) known = known || s.window == window;
      if (window && !known)
        subclassed.push_back({window, reinterpret_cast<WNDPROC>(SetWindowLongA(
                                          window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ProbeWindowProc)))});
      FillBox(dc, RECT{100, 100, 110, 110}, kPhase1Mark);
      // Objects "a" and "b" share type 9001 and overlap in (40, 20)-(60, 40), so a click at (50,
      // 30) shows which of the two the host picks. All objects are registered anew in each refresh
      // of this phase.
      AddScreenObject(9001, "a", RECT{10, 10, 60, 40}, true, "");
      AddScreenObject(9001, "b", RECT{40, 20, 90, 50}, false, "tip");
      // The id follows the refresh count: "r1" on the first refresh, "r2" on the next. The type
      // and area stay the same.
      AddScreenObject(9002, ("r" + std::to_string(phase1_)).c_str(), RECT{0, 60, 20, 80}, false, "");
    } else if (phase == REFRESH_PHASE_AFTER_LISTS) {
      ++phase3_;
      FillBox(dc, RECT{110, 100, 120, 110}, kPhase3Mark);
    } else {
      ++other_;
    }
  }

  // The order matters: the message reads phase1_, and the list must drop the pointer before the
  // object goes. Nothing may touch a member after the delete; the Entry destructor that still runs
  // changes only the global depth.
  void OnScreenClose() override {
    Entry entry;
    SayFromProbe("screen closed after " + std::to_string(phase1_) + " refreshes");
    std::erase(probeScreens, this);
    delete this;
  }

  void OnScreenObjectClick(int type, const char* id, POINT pt, RECT area, int button) override {
    Entry entry;
    // GetKeyState sets the high bit of its short while a key is down, so a negative value means
    // pressed and prints as 1.
    SayFromProbe("click " + std::to_string(type) + " " + Text(id) + " pt=" + Point(pt) + " area=" + Area(area) +
                 " button=" + std::to_string(button) + " shift=" + std::to_string(GetKeyState(VK_SHIFT) < 0) +
                 " ctrl=" + std::to_string(GetKeyState(VK_CONTROL) < 0));
  }

  void OnScreenObjectDrag(int type, const char* id, POINT pt, RECT area, bool released) override {
    Entry entry;
    SayFromProbe("drag " + std::to_string(type) + " " + Text(id) + " pt=" + Point(pt) + " area=" + Area(area) +
                 " released=" + std::to_string(released));
  }

  void OnScreenObjectHover(int type, const char* id, POINT pt, RECT) override {
    Entry entry;
    // From here on ProbeWindowProc answers WM_SETCURSOR with the hand.
    hovering = true;
    SayFromProbe("hover " + std::to_string(type) + " " + Text(id) + " pt=" + Point(pt));
  }

  std::string Describe() {
    const RECT area = GetRadarArea();
    return "area=" + Area(area) + " phase1=" + std::to_string(phase1_) + " phase3=" + std::to_string(phase3_) +
           " other=" + std::to_string(other_);
  }

 private:
  // Counts refreshes in the phase before the tags, and also supplies the number in the changing
  // object id.
  int phase1_ = 0;
  int phase3_ = 0;
  int other_ = 0;
};

class Probe : public CPlugIn {
 public:
  Probe() : CPlugIn(COMPATIBILITY_CODE, "SimProbe", "1.0", "Varnoke developers", "test only") {
    probeInstance = this;
    RegisterTagItemType("Probe text", kTextItem);
    RegisterTagItemType("Probe dark", kDarkItem);
  }
  // A window left with ProbeWindowProc would go on sending its messages into this plug-in after
  // its end. IsWindow skips windows that were destroyed in the meantime.
  ~Probe() override {
    // Gives the windows their procedures back unless a test wants them left.
    if (!leaveWindows_)
      for (const Subclassed& s : subclassed)
        if (IsWindow(s.window)) SetWindowLongA(s.window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(s.previous));
    subclassed.clear();
    // From now on SayFromProbe drops its text, so a screen that closes after the plug-in object is
    // gone does not call through a dead pointer.
    probeInstance = nullptr;
  }

  CRadarScreen* OnScreenCreate(const char* name, bool, bool, bool, bool) override {
    Entry entry;
    Say("screen created " + Text(name));
    return new ProbeScreen();
  }

  // Returns false for any line that does not start with ".probe " and true for all that do, even
  // when the word after it is unknown and only reported.
  bool OnChatCommand(const char* line) override {
    Entry entry;
    const std::string command = line ? line : "";
    if (command.rfind(".probe ", 0) != 0) return false;
    // 7 is the length of ".probe " with its space, so ".probe popup" leaves "popup".
    const std::string what = command.substr(7);
    // Crash, abort and hang are only noted here and carried out by the next OnHostTimer; a later
    // one before that tick replaces the earlier. The "offthread" worker is joined at once, so its
    // message is sent while this command is still running.
    if (what == "sector") ReportSector();
    else if (what == "targets") ReportTargets();
    else if (what == "controller") ReportController();
    else if (what == "clock") Say("clock offset " + std::to_string(ClockOffsetForTest()));
    else if (what == "ticks") Say("ticks " + std::to_string(ticks_));
    else if (what == "crash" || what == "abort" || what == "hang") pending_ = what;
    else if (what == "popup") OpenMenu();
    else if (what == "edit") OpenPopupEdit(RECT{5, 5, 55, 25}, 9100, "42");
    else if (what == "sound") PlaySoundFromMemory(kSound, sizeof kSound, 0x5);
    else if (what.rfind("browser ", 0) == 0) OpenUrlInBrowser(what.substr(8));
    else if (what == "offthread") std::thread([this] { Say("from a worker thread"); }).join();
    else if (what == "select") SetASELAircraft(RadarTargetSelectFirst());
    else if (what == "screens") ReportScreens();
    else if (what == "refresh") for (ProbeScreen* screen : probeScreens) screen->RequestRefresh();
    else if (what == "project") ReportProjection();
    else if (what == "unhover") hovering = false;
    else if (what == "leavewindows") leaveWindows_ = true;
    else if (what == "tags") ReportTagRequests();
    else Say("unknown probe " + what);
    return true;
  }

  void OnHostTimer() override {
    Entry entry;
    ++ticks_;
    // Copied and cleared before it is carried out, so that a host that survives the crash or hang
    // does not meet it again on the next tick.
    const std::string action = pending_;
    pending_.clear();
    if (action == "crash") *reinterpret_cast<volatile int*>(nowhere_) = 1;
    if (action == "abort") std::abort();
    // Far past the host's 5 s limit, so only its watchdog ends this.
    if (action == "hang") std::this_thread::sleep_for(std::chrono::seconds(30));
  }

  void OnTagFunction(int functionId, const char* itemString, POINT pt, RECT area) override {
    // The selected target is not checked for validity; when its callsign is null the report reads
    // "asel=(null)".
    const char* asel = RadarTargetSelectASEL().GetCallsign();
    Say("tag function " + std::to_string(functionId) + " item=" + Text(itemString) +
        " asel=" + Text(asel) + " pt=" + std::to_string(pt.x) + "," + std::to_string(pt.y) +
        " area=" + std::to_string(area.left) + "," + std::to_string(area.top) + "," +
        std::to_string(area.right) + "," + std::to_string(area.bottom));
  }

  void OnRunwaySetupChanged() override { Say("runway setup changed"); }

  void OnTagItemRequest(CFlightPlan flightPlan, CRadarTarget target, int itemCode, int, char itemString[16],
                        int* colorCode, COLORREF* rgb, double*) override {
    Entry entry;
    // The callsign comes from the flight plan when there is one, otherwise from the radar target.
    const std::string callsign = Text(flightPlan.IsValid() ? flightPlan.GetCallsign() : target.GetCallsign());
    // Counted before the answer is chosen, so requests that get no text count too.
    ++tagRequests_[callsign + "/" + std::to_string(itemCode)];
    std::string text;
    COLORREF colour = 0;
    if (itemCode == kTextItem) {
      text = "T-" + callsign;
      colour = RGB(255, 200, 40);
    } else if (itemCode == kDarkItem && callsign.rfind("A", 0) == 0) {
      text = "dark";
      colour = RGB(30, 90, 50);
    }
    // Leaves the host's text and colour buffers untouched when the probe has nothing to show.
    if (text.empty()) return;
    // The buffer holds 16 characters, 15 of them text. "T-" with a 14-letter callsign makes 16 and
    // loses its last letter.
    std::strncpy(itemString, text.c_str(), 15);
    // strncpy writes no terminator when the source fills all 15 places.
    itemString[15] = '\0';
    *colorCode = TAG_COLOR_RGB_DEFINED;
    *rgb = colour;
  }

  void OnFlightPlanFlightPlanDataUpdate(CFlightPlan flightPlan) override {
    Entry entry;
    CFlightPlanData data = flightPlan.GetFlightPlanData();
    Say("flight plan update " + Text(flightPlan.GetCallsign()) + " dep=" + Text(data.GetDepartureRwy()) +
        " arr=" + Text(data.GetArrivalRwy()));
  }

 private:
  static constexpr unsigned char kSound[16] = {'R', 'I', 'F', 'F'};
  // These codes are given to RegisterTagItemType in the constructor and compared with itemCode in
  // OnTagItemRequest, so both sides must use the same constants.
  static constexpr int kTextItem = 501;
  static constexpr int kDarkItem = 502;

  // "tag requests ASA1/501=3 ASA1/502=3 ...", in callsign order.
  void ReportTagRequests() {
    std::string line = "tag requests";
    for (const auto& [key, count] : tagRequests_) line += " " + key + "=" + std::to_string(count);
    Say(line);
  }

  void Say(const std::string& text) {
    DisplayUserMessage("SimProbe", "", text.c_str(), true, false, false, false, false);
  }

  void ReportSector() {
    SelectActiveSectorfile();
    for (CSectorElement e = SectorFileElementSelectFirst(SECTOR_ELEMENT_AIRPORT); e.IsValid();
         e = SectorFileElementSelectNext(e, SECTOR_ELEMENT_AIRPORT)) {
      CPosition p;
      // An airport without a position is reported as "at=none", so p is read only when the call
      // succeeded.
      const bool placed = e.GetPosition(&p, 0);
      Say("airport " + Text(e.GetName()) + " type=" + std::to_string(e.GetElementType()) +
          " at=" + (placed ? Fixed(p.m_Latitude) + "," + Fixed(p.m_Longitude) : "none") +
          " dep=" + std::to_string(e.IsElementActive(true, 0)) +
          " arr=" + std::to_string(e.IsElementActive(false, 0)));
    }
    for (CSectorElement e = SectorFileElementSelectFirst(SECTOR_ELEMENT_RUNWAY); e.IsValid();
         e = SectorFileElementSelectNext(e, SECTOR_ELEMENT_RUNWAY)) {
      std::string line = "runway " + Text(e.GetAirportName()) + " " + Text(e.GetName());
      // A runway element has two ends, 0 and 1, each with its own name, position and active flags
      // for departure and arrival.
      for (int end = 0; end < 2; ++end) {
        CPosition p;
        e.GetPosition(&p, end);
        line += " " + Text(e.GetRunwayName(end)) + "(dep=" + std::to_string(e.IsElementActive(true, end)) +
                ",arr=" + std::to_string(e.IsElementActive(false, end)) + ")@" + Fixed(p.m_Latitude) +
                "," + Fixed(p.m_Longitude);
      }
      Say(line);
    }
    for (int type : {SECTOR_ELEMENT_GEO, SECTOR_ELEMENT_REGIONS}) {
      int elements = 0;
      for (CSectorElement e = SectorFileElementSelectFirst(type); e.IsValid();
           e = SectorFileElementSelectNext(e, type)) {
        // Only the first shape has its points counted; the others just raise the total. The
        // continue still runs the loop's step to the next element.
        if (++elements > 1) continue;
        // Serves as both the index asked for and the count: with three points, indexes 0 to 2
        // succeed, 3 fails, and the result is 3.
        int points = 0;
        CPosition p;
        while (e.GetPosition(&p, points)) ++points;
        Say("first shape of type " + std::to_string(type) + " " + Text(e.GetName()) +
            " points=" + std::to_string(points));
      }
      Say("shapes of type " + std::to_string(type) + ": " + std::to_string(elements));
    }
  }

  void ReportTargets() {
    int count = 0;
    for (CRadarTarget t = RadarTargetSelectFirst(); t.IsValid(); t = RadarTargetSelectNext(t)) {
      ++count;
      CRadarTargetPositionData position = t.GetPosition();
      CPosition p = position.GetPosition();
      std::string line = "target " + Text(t.GetCallsign()) + " " + Fixed(p.m_Latitude) + "," +
                         Fixed(p.m_Longitude) + " alt=" + std::to_string(position.GetPressureAltitude()) +
                         " gs=" + std::to_string(position.GetReportedGS()) +
                         " hdg=" + std::to_string(position.GetReportedHeadingTrueNorth()) +
                         " recv=" + std::to_string(position.GetReceivedTime());
      CFlightPlan plan = t.GetCorrelatedFlightPlan();
      if (plan.IsValid()) {
        CFlightPlanData data = plan.GetFlightPlanData();
        // A zero category must become an empty string: a NUL inside the line would end it early,
        // because Say passes it on as a C string.
        const char wake = data.GetAircraftWtc();
        // The last field, "same", goes from the target to its plan and back, and is 1 when that
        // leads to the same handle.
        line += " fp=" + Text(data.GetOrigin()) + ">" + Text(data.GetDestination()) +
                " type=" + Text(data.GetAircraftFPType()) + " wake=" + (wake ? std::string(1, wake) : "") +
                " dep=" + Text(data.GetDepartureRwy()) + " arr=" + Text(data.GetArrivalRwy()) +
                " state=" + Text(plan.GetGroundState()) +
                " same=" + std::to_string(plan.GetCorrelatedRadarTarget().Handle() == t.Handle());
      } else {
        line += " fp=none";
      }
      Say(line);
    }
    Say("targets " + std::to_string(count));
  }

  void ReportScreens() {
    Say("screens " + std::to_string(probeScreens.size()) + " paints=" + std::to_string(paints));
    for (ProbeScreen* screen : probeScreens) Say("screen " + screen->Describe());
  }

  // The first screen's view of the first airport's reference point.
  void ReportProjection() {
    // Without an open screen there is nothing to convert with, and the command stays silent.
    if (probeScreens.empty()) return;
    CSectorElement airport = SectorFileElementSelectFirst(SECTOR_ELEMENT_AIRPORT);
    CPosition arp;
    airport.GetPosition(&arp, 0);
    const POINT pixel = probeScreens[0]->ConvertCoordFromPositionToPixel(arp);
    const CPosition back = probeScreens[0]->ConvertCoordFromPixelToPosition(pixel);
    // Converts to a pixel, back to a position and to a pixel again. Comparing the two pixels
    // avoids the fraction lost when the first was rounded to whole numbers.
    const POINT again = probeScreens[0]->ConvertCoordFromPositionToPixel(back);
    Say("arp at " + Point(pixel) + " back " + Point(again));
  }

  void ReportController() {
    CController me = ControllerMyself();
    if (!me.IsValid()) {
      // The connection type is reported in both cases, so a test can tell the connection state
      // even without a controller.
      Say("controller none conn=" + std::to_string(GetConnectionType()));
      return;
    }
    Say("controller " + Text(me.GetCallsign()) + " name=" + Text(me.GetFullName()) +
        " isController=" + std::to_string(me.IsController()) +
        " facility=" + std::to_string(me.GetFacility()) + " rating=" + std::to_string(me.GetRating()) +
        " conn=" + std::to_string(GetConnectionType()));
  }

  void OpenMenu() {
    OpenPopupList(RECT{10, 20, 110, 80}, "Probe menu", 1);
    // 9001 and 9002 are also screen object types, but the reports differ: OnTagFunction writes
    // "tag function 9001", an object click writes "click 9001".
    AddPopupListElement("first", "", 9001);
    AddPopupListElement("second", "", 9002);
    AddPopupListElement("off", "", 9003, false, 0, true);
  }

  int ticks_ = 0;
  // The key is the callsign and item code, such as "ASA1/501"; the first request creates the entry
  // at zero before counting it.
  std::map<std::string, int> tagRequests_;
  // Set by the "leavewindows" command and read only by the destructor.
  bool leaveWindows_ = false;
  std::string pending_;
  // An unmapped address the compiler cannot see through.
  volatile std::uintptr_t nowhere_ = 16;
};

// The single plug-in object, owned by the two exported functions below.
Probe* instance = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) void RevaDiridPlugInInit(CPlugIn** plugIn) {
  // A repeated call hands out the same object, so the tag items are not registered twice.
  if (!instance) instance = new Probe();
  *plugIn = instance;
}

extern "C" __attribute__((visibility("default"))) void RevaDiridPlugInExit() {
  delete instance;
  // Makes a second exit harmless, since deleting null does nothing, and lets a later init build a
  // new Probe.
  instance = nullptr;
}
