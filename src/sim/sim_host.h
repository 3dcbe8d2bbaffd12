// The simulated host's answers to the plug-in: the HostServices the sim
// installs. It answers from the scenario's sector, controller and traffic at
// the current scenario time and records every call of interest.
//
// Host calls never call back into the plug-in: some arrive while the plug-in
// holds its state mutex. What needs the plug-in (answering a popup, a refresh)
// is left here for the main loop, which is the only caller of the plug-in.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/HostServices.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "sim/popups.h"
#include "sim/recorder.h"
#include "sim/scenario.h"
#include "sim/screen_set.h"
#include "sim/tag_items.h"
#include "sim/traffic.h"

class SimHost : public RevaDiridPlugIn::HostServices {
 public:
  // `scenario` and `recorder` must outlive the host. The constructing thread
  // is the host thread: calls from any other thread are recorded as faults
  // and answered with "nothing".
  SimHost(const Scenario& scenario, Recorder& recorder);

  // --- the host's own side; host thread, between plug-in calls ---

  // Moves the traffic to scenario time `t`, recording every new position
  // report.
  void AdvanceTo(double t);
  // Records the age of every target's last report (before a timer call).
  void RecordReportAges();
  // The flight plan of `callsign` on the scope now, or an invalid one.
  RevaDiridPlugIn::CFlightPlan FlightPlanOf(const std::string& callsign) const;
  // The tag item types the plug-in registered, in order.
  const std::vector<TagItemType>& tagItemTypes() const { return tagItemTypes_; }
  void SetConnectionType(int type);
  // The files of the modules loaded into the host's process, in order.
  void SetProcessModules(std::vector<std::string> paths) { modules_ = std::move(paths); }
  void ChangeController(const ControllerPatch& patch);
  // Changes the active runway ends of the airports `setup` names and records
  // the resulting setup with `reason`.
  void ChangeActiveRunways(const ActiveSetup& setup, const std::string& reason);
  // Makes `callsign` the selected aircraft (ASEL); false when it is not on
  // the scope now.
  bool SelectAircraft(const std::string& callsign);
  // The popup the plug-in opened last; Take... also closes it.
  const OpenPopup& popup() const { return popup_; }
  OpenPopup TakePopup();
  RevaDiridPlugIn::CPlugIn* plugIn() const { return plugIn_; }
  // What the host's picture shows, and its open screens.
  const Sector& sector() const { return sector_; }
  const Traffic& traffic() const { return traffic_; }
  void HoldOffScope(const std::string& callsign, bool off) { traffic_.HoldOffScope(callsign, off); }
  ScreenSet& screens() { return screens_; }

  // --- HostServices ---
  void PlugInRegistered(RevaDiridPlugIn::CPlugIn* plugIn, int compatibility, const char* name,
                        const char* version, const char* author, const char* licence) override;
  void PlugInDestroyed(RevaDiridPlugIn::CPlugIn* plugIn) override;
  void RegisterTagItemType(RevaDiridPlugIn::CPlugIn*, const char* name, int code) override;
  void RegisterTagItemFunction(RevaDiridPlugIn::CPlugIn*, const char* name, int code) override;

  void DisplayUserMessage(RevaDiridPlugIn::CPlugIn*, const char* handler, const char* sender,
                          const char* message, bool showHandler, bool showUnread,
                          bool showUnreadEvenIfBusy, bool startFlashing,
                          bool needConfirmation) override;
  int GetConnectionType() override;
  const char* ProcessModulePath(int index) override;
  RevaDiridPlugIn::HostHandle ControllerMyself() override;
  const char* ControllerCallsign(RevaDiridPlugIn::HostHandle h) override;
  const char* ControllerFullName(RevaDiridPlugIn::HostHandle h) override;
  bool ControllerIsController(RevaDiridPlugIn::HostHandle h) override;
  int ControllerFacility(RevaDiridPlugIn::HostHandle h) override;
  int ControllerRating(RevaDiridPlugIn::HostHandle h) override;

  void SelectActiveSectorfile() override {}
  RevaDiridPlugIn::HostHandle SectorElementFirst(int elementType) override;
  RevaDiridPlugIn::HostHandle SectorElementNext(RevaDiridPlugIn::HostHandle previous,
                                                int elementType) override;
  int ElementType(RevaDiridPlugIn::HostHandle h) override;
  const char* ElementName(RevaDiridPlugIn::HostHandle h) override;
  const char* ElementAirportName(RevaDiridPlugIn::HostHandle h) override;
  const char* ElementRunwayName(RevaDiridPlugIn::HostHandle h, int index) override;
  bool ElementIsActive(RevaDiridPlugIn::HostHandle h, bool departure, int index) override;
  bool ElementPosition(RevaDiridPlugIn::HostHandle h, int index, double* latitude,
                       double* longitude) override;

  RevaDiridPlugIn::HostHandle RadarTargetFirst() override;
  RevaDiridPlugIn::HostHandle RadarTargetNext(RevaDiridPlugIn::HostHandle previous) override;
  RevaDiridPlugIn::HostHandle RadarTargetByCallsign(const char* callsign) override;
  RevaDiridPlugIn::HostHandle RadarTargetAsel() override;
  void SetAselTarget(RevaDiridPlugIn::HostHandle target) override;
  const char* TargetCallsign(RevaDiridPlugIn::HostHandle h) override;
  RevaDiridPlugIn::HostHandle TargetPosition(RevaDiridPlugIn::HostHandle h) override;
  RevaDiridPlugIn::HostHandle TargetFlightPlan(RevaDiridPlugIn::HostHandle h) override;
  bool PositionLatLon(RevaDiridPlugIn::HostHandle h, double* latitude, double* longitude) override;
  int PositionPressureAltitude(RevaDiridPlugIn::HostHandle h) override;
  int PositionFlightLevel(RevaDiridPlugIn::HostHandle h) override;
  int PositionGroundSpeed(RevaDiridPlugIn::HostHandle h) override;
  int PositionHeading(RevaDiridPlugIn::HostHandle h) override;
  int PositionHeadingTrueNorth(RevaDiridPlugIn::HostHandle h) override;
  int PositionReceivedTime(RevaDiridPlugIn::HostHandle h) override;

  RevaDiridPlugIn::HostHandle FlightPlanByCallsign(const char* callsign) override;
  RevaDiridPlugIn::HostHandle FlightPlanAsel() override;
  RevaDiridPlugIn::HostHandle FlightPlanTarget(RevaDiridPlugIn::HostHandle h) override;
  const char* FlightPlanCallsign(RevaDiridPlugIn::HostHandle h) override;
  const char* FlightPlanGroundState(RevaDiridPlugIn::HostHandle h) override;
  RevaDiridPlugIn::HostHandle FlightPlanData(RevaDiridPlugIn::HostHandle h) override;
  const char* DataOrigin(RevaDiridPlugIn::HostHandle h) override;
  const char* DataDestination(RevaDiridPlugIn::HostHandle h) override;
  const char* DataAircraftType(RevaDiridPlugIn::HostHandle h) override;
  char DataWakeCategory(RevaDiridPlugIn::HostHandle h) override;
  const char* DataDepartureRunway(RevaDiridPlugIn::HostHandle h) override;
  const char* DataArrivalRunway(RevaDiridPlugIn::HostHandle h) override;

  void OpenPopupList(RevaDiridPlugIn::CPlugIn*, RECT area, const char* title, int columns) override;
  void AddPopupListElement(RevaDiridPlugIn::CPlugIn*, const char* text1, const char* text2,
                           int functionId, bool selected, int checked, bool disabled,
                           bool fixed) override;
  void OpenPopupEdit(RevaDiridPlugIn::CPlugIn*, RECT area, int functionId,
                     const char* initialValue) override;

  RevaDiridPlugIn::CPlugIn* ScreenPlugIn(const RevaDiridPlugIn::CRadarScreen*) override;
  void AddScreenObject(RevaDiridPlugIn::CRadarScreen* screen, int objectType, const char* objectId,
                       RECT area, bool moveable, const char* message) override;
  RECT GetRadarArea(const RevaDiridPlugIn::CRadarScreen* screen) override;
  RECT GetToolbarArea(const RevaDiridPlugIn::CRadarScreen* screen) override;
  // Only marks the screen: the main loop refreshes it after the plug-in's
  // call returns.
  void RequestRefresh(RevaDiridPlugIn::CRadarScreen* screen) override;
  POINT PositionToPixel(const RevaDiridPlugIn::CRadarScreen* screen, double latitude,
                        double longitude) override;
  void PixelToPosition(const RevaDiridPlugIn::CRadarScreen* screen, POINT pt, double* latitude,
                       double* longitude) override;

 private:
  // False (after recording the fault once per call) off the host thread.
  bool OnHostThread(const char* call);
  bool IsController(RevaDiridPlugIn::HostHandle h) const;
  const SectorAirport* AirportOf(RevaDiridPlugIn::HostHandle h) const;
  const SectorRunway* RunwayOf(RevaDiridPlugIn::HostHandle h) const;
  const SectorShape* ShapeOf(RevaDiridPlugIn::HostHandle h) const;
  const PositionRecord* PositionOf(RevaDiridPlugIn::HostHandle h) const;
  std::optional<std::size_t> PlanOf(RevaDiridPlugIn::HostHandle h) const;
  std::optional<std::size_t> DataOf(RevaDiridPlugIn::HostHandle h) const;

  Recorder& recorder_;
  const std::thread::id hostThread_;
  Sector sector_;
  ControllerState controller_;
  int connectionType_;
  Traffic traffic_;
  std::optional<std::size_t> asel_;
  OpenPopup popup_;
  RevaDiridPlugIn::CPlugIn* plugIn_ = nullptr;
  std::vector<TagItemType> tagItemTypes_;
  ScreenSet screens_;
  std::vector<std::string> modules_;

  std::mutex faultMutex_;
  std::set<std::string> offThreadCalls_;  // reported once each
};

// The text the host hands out for a possibly absent string.
inline std::string TextOrEmpty(const char* text) { return text ? text : ""; }
