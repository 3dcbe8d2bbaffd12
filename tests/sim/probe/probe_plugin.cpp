// sim-probe.so: a plug-in for the simulated host's own tests. It answers chat
// commands with what the host tells it (sector, traffic, controller, clock),
// opens popups, plays a sound, and crashes or hangs on request, so the tests
// check the host's answers and its guards through the real binary.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/host/RevaDiridPlugIn.h"
#include "platform/sys/clock.h"
#include "platform/sys/system.h"

using namespace RevaDiridPlugIn;

namespace {

std::string Text(const char* text) { return text ? text : "(null)"; }

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", value);
  return text;
}

class Probe : public CPlugIn {
 public:
  Probe() : CPlugIn(COMPATIBILITY_CODE, "SimProbe", "1.0", "Varnoke developers", "test only") {}

  bool OnChatCommand(const char* line) override {
    const std::string command = line ? line : "";
    if (command.rfind(".probe ", 0) != 0) return false;
    const std::string what = command.substr(7);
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
    else Say("unknown probe " + what);
    return true;
  }

  void OnHostTimer() override {
    ++ticks_;
    const std::string action = pending_;
    pending_.clear();
    if (action == "crash") *reinterpret_cast<volatile int*>(nowhere_) = 1;
    if (action == "abort") std::abort();
    // Far past the host's 5 s limit, so only its watchdog ends this.
    if (action == "hang") std::this_thread::sleep_for(std::chrono::seconds(30));
  }

  void OnTagFunction(int functionId, const char* itemString, POINT pt, RECT area) override {
    const char* asel = RadarTargetSelectASEL().GetCallsign();
    Say("tag function " + std::to_string(functionId) + " item=" + Text(itemString) +
        " asel=" + Text(asel) + " pt=" + std::to_string(pt.x) + "," + std::to_string(pt.y) +
        " area=" + std::to_string(area.left) + "," + std::to_string(area.top) + "," +
        std::to_string(area.right) + "," + std::to_string(area.bottom));
  }

  void OnRunwaySetupChanged() override { Say("runway setup changed"); }

 private:
  static constexpr unsigned char kSound[16] = {'R', 'I', 'F', 'F'};

  void Say(const std::string& text) {
    DisplayUserMessage("SimProbe", "", text.c_str(), true, false, false, false, false);
  }

  void ReportSector() {
    SelectActiveSectorfile();
    for (CSectorElement e = SectorFileElementSelectFirst(SECTOR_ELEMENT_AIRPORT); e.IsValid();
         e = SectorFileElementSelectNext(e, SECTOR_ELEMENT_AIRPORT)) {
      CPosition p;
      const bool placed = e.GetPosition(&p, 0);
      Say("airport " + Text(e.GetName()) + " type=" + std::to_string(e.GetElementType()) +
          " at=" + (placed ? Fixed(p.m_Latitude) + "," + Fixed(p.m_Longitude) : "none") +
          " dep=" + std::to_string(e.IsElementActive(true, 0)) +
          " arr=" + std::to_string(e.IsElementActive(false, 0)));
    }
    for (CSectorElement e = SectorFileElementSelectFirst(SECTOR_ELEMENT_RUNWAY); e.IsValid();
         e = SectorFileElementSelectNext(e, SECTOR_ELEMENT_RUNWAY)) {
      std::string line = "runway " + Text(e.GetAirportName()) + " " + Text(e.GetName());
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
        if (++elements > 1) continue;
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
        const char wake = data.GetAircraftWtc();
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

  void ReportController() {
    CController me = ControllerMyself();
    if (!me.IsValid()) {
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
    AddPopupListElement("first", "", 9001);
    AddPopupListElement("second", "", 9002);
    AddPopupListElement("off", "", 9003, false, 0, true);
  }

  int ticks_ = 0;
  std::string pending_;
  // An unmapped address the compiler cannot see through.
  volatile std::uintptr_t nowhere_ = 16;
};

Probe* instance = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) void RevaDiridPlugInInit(CPlugIn** plugIn) {
  if (!instance) instance = new Probe();
  *plugIn = instance;
}

extern "C" __attribute__((visibility("default"))) void RevaDiridPlugInExit() {
  delete instance;
  instance = nullptr;
}
