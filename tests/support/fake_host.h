// A HostServices for unit tests of the plug-in: records registrations and chat
// lines, and answers from small in-memory tables of controllers, sector
// elements and radar targets. Install it with InstallHostServices (the
// FakeHostScope guard does that for a test's lifetime).
#pragma once

#include <string>
#include <vector>

#include "platform/host/HostServices.h"
#include "platform/host/RevaDiridPlugIn.h"

// One DisplayUserMessage call. The strings are copies, so the plug-in's buffers may go away after
// the call, and a null argument appears as "".
struct FakeChatLine {
  std::string handler;
  std::string sender;
  std::string text;
  // The arguments `a` to `e` in that order.
  bool flags[5];
};

// The line's five DisplayUserMessage flags in the host's order.
inline std::vector<bool> FlagsOf(const FakeChatLine& line) {
  // A vector can be compared with an expected list in one expression, which the raw array cannot.
  return {line.flags[0], line.flags[1], line.flags[2], line.flags[3], line.flags[4]};
}

// One record type for all three registration calls, so a single list keeps their order across
// kinds.
struct FakeRegistration {
  std::string kind;  // "plugin", "tagItemType", "tagFunction"
  std::string name;
  // The tag item or tag function code; for "plugin" it holds the compatibility number instead.
  int code = 0;
  // Filled for "plugin" only and empty for the other kinds.
  std::string version;
};

// An airport as the sector element queries see it. Unlike a runway, it can report a position.
struct FakeAirport {
  std::string name;
  double lat = 0, lon = 0;
  // True by default, so an airport whose coordinates were not set reports 0, 0. Clear it to make
  // ElementPosition fail.
  bool hasPosition = true;
  bool activeDep = false, activeArr = false;
};

// The same index means the same runway end in all three arrays. With ends {"09", "27"}, setting
// `arr[1]` makes 27 active for arrivals and leaves 09 inactive.
struct FakeRunway {
  // Returned as it stands; nothing checks that `airports` has an entry with this name.
  std::string airport;
  std::string ends[2];
  bool dep[2] = {false, false};
  bool arr[2] = {false, false};
};

// Held by value inside its target, so it has no handle of its own and is reached through the
// target's.
struct FakeFlightPlan {
  std::string origin, destination, type, departureRunway, arrivalRunway, groundState;
  char wake = 0;
};

// A radar target together with its position and flight plan. The two `has` flags decide which of
// these TargetPosition and TargetFlightPlan hand out.
struct FakeTarget {
  std::string callsign;
  bool hasPosition = true;
  double lat = 0, lon = 0;
  int altitude = 0, groundSpeed = 0, heading = 0, received = 0;
  // False by default: filling in `plan` is not enough, and TargetFlightPlan returns nullptr until
  // this is set.
  bool hasFlightPlan = false;
  FakeFlightPlan plan;
};

// The fields are public so that a test can set the answers and read the records directly. Fill the
// tables before the plug-in takes handles, because a growing vector may move its elements and
// leave old handles pointing at freed memory.
class FakeHost : public RevaDiridPlugIn::HostServices {
 public:
  // --- what the plug-in did ---
  std::vector<FakeChatLine> chat;
  std::vector<FakeRegistration> registrations;
  int refreshRequests = 0;  // RequestRefresh calls of any screen

  // --- what the host answers ---
  int connectionType = 0;
  // While false, ControllerMyself returns nullptr, whatever the other controller fields say.
  bool hasController = false;
  std::string controllerCallsign;
  // This and `facility` are returned for any handle, null included, so they do not depend on
  // `hasController`.
  bool isController = true;
  int facility = 0;
  // The order of elements in these vectors is the order in which the First and Next calls visit
  // them.
  std::vector<FakeAirport> airports;
  std::vector<FakeRunway> runways;
  std::vector<FakeTarget> targets;

  std::vector<std::string> ChatTexts() const;

  void PlugInRegistered(RevaDiridPlugIn::CPlugIn*, int compatibility, const char* name,
                        const char* version, const char*, const char*) override;
  void RegisterTagItemType(RevaDiridPlugIn::CPlugIn*, const char* name, int code) override;
  void RegisterTagItemFunction(RevaDiridPlugIn::CPlugIn*, const char* name, int code) override;
  void DisplayUserMessage(RevaDiridPlugIn::CPlugIn*, const char* handler, const char* sender,
                          const char* message, bool a, bool b, bool c, bool d, bool e) override;
  // Read at each call, so a test can change the connection type midway and the next query sees it.
  int GetConnectionType() override { return connectionType; }
  RevaDiridPlugIn::HostHandle ControllerMyself() override;
  const char* ControllerCallsign(RevaDiridPlugIn::HostHandle) override;
  bool ControllerIsController(RevaDiridPlugIn::HostHandle) override { return isController; }
  int ControllerFacility(RevaDiridPlugIn::HostHandle) override { return facility; }

  void RequestRefresh(RevaDiridPlugIn::CRadarScreen*) override { ++refreshRequests; }

  RevaDiridPlugIn::HostHandle SectorElementFirst(int type) override;
  RevaDiridPlugIn::HostHandle SectorElementNext(RevaDiridPlugIn::HostHandle previous,
                                                int type) override;
  int ElementType(RevaDiridPlugIn::HostHandle h) override;
  const char* ElementName(RevaDiridPlugIn::HostHandle h) override;
  const char* ElementAirportName(RevaDiridPlugIn::HostHandle h) override;
  const char* ElementRunwayName(RevaDiridPlugIn::HostHandle h, int index) override;
  bool ElementIsActive(RevaDiridPlugIn::HostHandle h, bool departure, int index) override;
  bool ElementPosition(RevaDiridPlugIn::HostHandle h, int index, double* lat,
                       double* lon) override;

  RevaDiridPlugIn::HostHandle RadarTargetFirst() override;
  RevaDiridPlugIn::HostHandle RadarTargetNext(RevaDiridPlugIn::HostHandle previous) override;
  RevaDiridPlugIn::HostHandle RadarTargetByCallsign(const char* callsign) override;
  const char* TargetCallsign(RevaDiridPlugIn::HostHandle h) override;
  RevaDiridPlugIn::HostHandle TargetPosition(RevaDiridPlugIn::HostHandle h) override;
  RevaDiridPlugIn::HostHandle TargetFlightPlan(RevaDiridPlugIn::HostHandle h) override;
  bool PositionLatLon(RevaDiridPlugIn::HostHandle h, double* lat, double* lon) override;
  int PositionPressureAltitude(RevaDiridPlugIn::HostHandle h) override;
  int PositionGroundSpeed(RevaDiridPlugIn::HostHandle h) override;
  int PositionHeading(RevaDiridPlugIn::HostHandle h) override;
  int PositionHeadingTrueNorth(RevaDiridPlugIn::HostHandle h) override;
  int PositionReceivedTime(RevaDiridPlugIn::HostHandle h) override;
  const char* FlightPlanCallsign(RevaDiridPlugIn::HostHandle h) override;
  const char* FlightPlanGroundState(RevaDiridPlugIn::HostHandle h) override;
  RevaDiridPlugIn::HostHandle FlightPlanData(RevaDiridPlugIn::HostHandle h) override;
  const char* DataOrigin(RevaDiridPlugIn::HostHandle h) override;
  const char* DataDestination(RevaDiridPlugIn::HostHandle h) override;
  const char* DataAircraftType(RevaDiridPlugIn::HostHandle h) override;
  char DataWakeCategory(RevaDiridPlugIn::HostHandle h) override;
  const char* DataDepartureRunway(RevaDiridPlugIn::HostHandle h) override;
  const char* DataArrivalRunway(RevaDiridPlugIn::HostHandle h) override;

 private:
  // Handles point into the tables above: a target's handle also serves as
  // its position, flight plan and flight-plan data handle.
  const FakeAirport* AirportOf(RevaDiridPlugIn::HostHandle h) const;
  // Returns nullptr when the handle is not an element of `runways`. ElementType relies on this to
  // tell the kinds apart, since a handle carries no type.
  const FakeRunway* RunwayOf(RevaDiridPlugIn::HostHandle h) const;
  const FakeTarget* TargetOf(RevaDiridPlugIn::HostHandle h) const;
};

// Installs a FakeHost for the scope's lifetime.
class FakeHostScope {
 public:
  // Only the address is passed on, so the host must outlive the scope. The destructor passes
  // nullptr rather than the host that was there before, so nested scopes do not bring the outer
  // one back.
  explicit FakeHostScope(FakeHost& host) { RevaDiridPlugIn::InstallHostServices(&host); }
  ~FakeHostScope() { RevaDiridPlugIn::InstallHostServices(nullptr); }
};
