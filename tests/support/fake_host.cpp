/*
 * Stands in for the host by recording what a plug-in registers and displays, and by answering its
 * queries from vectors that a test fills directly. A table handle is the address of an element in
 * one of those vectors, and a query turns it back into an element by checking whose storage
 * contains it. A handle from another table yields null, zero or false. Handles and returned C
 * strings point into the tables, so growing or changing a table can invalidate what the plug-in
 * still holds.
 */
#include "support/fake_host.h"

namespace {
using RevaDiridPlugIn::HostHandle;

// Accepts a handle only when its address lies inside the table's storage. With three elements, the
// address of element 2 passes and the address just past it gives nullptr, as does a null handle.
template <typename T>
const T* Within(const std::vector<T>& table, HostHandle h) {
  const auto* p = static_cast<const T*>(h);
  if (table.empty() || p < table.data() || p >= table.data() + table.size()) return nullptr;
  return p;
}


}  // namespace

// Returns copies in display order, so the result stays as it is when more chat arrives.
std::vector<std::string> FakeHost::ChatTexts() const {
  std::vector<std::string> texts;
  for (const auto& line : chat) texts.push_back(line.text);
  return texts;
}

// The compatibility number goes into the record's `code` field, and the last two strings are
// dropped. Null strings are stored as "" because a std::string cannot be built from a null
// pointer.
void FakeHost::PlugInRegistered(RevaDiridPlugIn::CPlugIn*, int compatibility, const char* name,
                                const char* version, const char*, const char*) {
  registrations.push_back({"plugin", name ? name : "", compatibility, version ? version : ""});
}

void FakeHost::RegisterTagItemType(RevaDiridPlugIn::CPlugIn*, const char* name, int code) {
  registrations.push_back({"tagItemType", name ? name : "", code, ""});
}

void FakeHost::RegisterTagItemFunction(RevaDiridPlugIn::CPlugIn*, const char* name, int code) {
  registrations.push_back({"tagFunction", name ? name : "", code, ""});
}

void FakeHost::DisplayUserMessage(RevaDiridPlugIn::CPlugIn*, const char* handler,
                                  const char* sender, const char* message, bool a, bool b, bool c,
                                  bool d, bool e) {
  chat.push_back({handler ? handler : "", sender ? sender : "", message ? message : "",
                  {a, b, c, d, e}});
}

// The controller has no table, so the fake's own address serves as its handle. It only has to be
// non-null.
HostHandle FakeHost::ControllerMyself() { return hasController ? this : nullptr; }

// Any non-null handle gets the one configured callsign; `hasController` is not looked at again
// here.
const char* FakeHost::ControllerCallsign(HostHandle h) {
  return h ? controllerCallsign.c_str() : nullptr;
}

const FakeAirport* FakeHost::AirportOf(HostHandle h) const { return Within(airports, h); }
const FakeRunway* FakeHost::RunwayOf(HostHandle h) const { return Within(runways, h); }
const FakeTarget* FakeHost::TargetOf(HostHandle h) const { return Within(targets, h); }

// The type picks the table to walk. Another type or an empty table gives nullptr, which ends the
// caller's loop before its first step.
HostHandle FakeHost::SectorElementFirst(int type) {
  if (type == RevaDiridPlugIn::SECTOR_ELEMENT_AIRPORT && !airports.empty()) return &airports[0];
  if (type == RevaDiridPlugIn::SECTOR_ELEMENT_RUNWAY && !runways.empty()) return &runways[0];
  return nullptr;
}

HostHandle FakeHost::SectorElementNext(HostHandle previous, int type) {
  if (type == RevaDiridPlugIn::SECTOR_ELEMENT_AIRPORT) {
    // With two airports, the first leads to the second and the second to nullptr. A handle that is
    // not in the table for `type` also ends the walk.
    if (const auto* a = AirportOf(previous); a && a + 1 < airports.data() + airports.size())
      return a + 1;
  } else if (type == RevaDiridPlugIn::SECTOR_ELEMENT_RUNWAY) {
    if (const auto* r = RunwayOf(previous); r && r + 1 < runways.data() + runways.size())
      return r + 1;
  }
  return nullptr;
}

int FakeHost::ElementType(HostHandle h) {
  if (AirportOf(h)) return RevaDiridPlugIn::SECTOR_ELEMENT_AIRPORT;
  if (RunwayOf(h)) return RevaDiridPlugIn::SECTOR_ELEMENT_RUNWAY;
  return 0;
}

// Only airports answer here. A runway handle gives nullptr, and its airport is read through
// ElementAirportName.
const char* FakeHost::ElementName(HostHandle h) {
  if (const auto* a = AirportOf(h)) return a->name.c_str();
  return nullptr;
}

const char* FakeHost::ElementAirportName(HostHandle h) {
  if (const auto* r = RunwayOf(h)) return r->airport.c_str();
  return nullptr;
}

const char* FakeHost::ElementRunwayName(HostHandle h, int index) {
  // The index check keeps the access inside the two-element array of runway ends.
  if (const auto* r = RunwayOf(h); r && (index == 0 || index == 1)) return r->ends[index].c_str();
  return nullptr;
}

bool FakeHost::ElementIsActive(HostHandle h, bool departure, int index) {
  // An airport has one flag per direction and answers for index 0 only, while a runway has one per
  // end: departure with index 1 reads `dep[1]` on a runway and is false on an airport.
  if (const auto* a = AirportOf(h)) return index == 0 && (departure ? a->activeDep : a->activeArr);
  if (const auto* r = RunwayOf(h); r && (index == 0 || index == 1))
    return departure ? r->dep[index] : r->arr[index];
  return false;
}

bool FakeHost::ElementPosition(HostHandle h, int index, double* lat, double* lon) {
  const auto* a = AirportOf(h);
  // On failure the outputs are left untouched, so the caller must check the result before using
  // them.
  if (!a || index != 0 || !a->hasPosition) return false;
  *lat = a->lat;
  *lon = a->lon;
  return true;
}

HostHandle FakeHost::RadarTargetFirst() { return targets.empty() ? nullptr : &targets[0]; }

HostHandle FakeHost::RadarTargetNext(HostHandle previous) {
  const auto* t = TargetOf(previous);
  return (t && t + 1 < targets.data() + targets.size()) ? t + 1 : nullptr;
}

// Returns the table element's own address, so the result works with every target query. With
// duplicate callsigns the first one wins.
HostHandle FakeHost::RadarTargetByCallsign(const char* callsign) {
  for (const auto& t : targets) {
    if (t.callsign == callsign) return &t;
  }
  return nullptr;
}

const char* FakeHost::TargetCallsign(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->callsign.c_str() : nullptr;
}

// The position handle is the target's address again; `hasPosition` only decides whether it is
// handed out. PositionLatLon and the other position readers do not check that flag.
HostHandle FakeHost::TargetPosition(HostHandle h) {
  const auto* t = TargetOf(h);
  return (t && t->hasPosition) ? t : nullptr;
}

HostHandle FakeHost::TargetFlightPlan(HostHandle h) {
  const auto* t = TargetOf(h);
  return (t && t->hasFlightPlan) ? t : nullptr;
}

bool FakeHost::PositionLatLon(HostHandle h, double* lat, double* lon) {
  const auto* t = TargetOf(h);
  if (!t) return false;
  *lat = t->lat;
  *lon = t->lon;
  return true;
}

int FakeHost::PositionPressureAltitude(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->altitude : 0;
}
int FakeHost::PositionGroundSpeed(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->groundSpeed : 0;
}
int FakeHost::PositionHeading(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->heading : 0;
}
// Both headings come from the same field, so a test cannot give them different values.
int FakeHost::PositionHeadingTrueNorth(HostHandle h) { return PositionHeading(h); }
int FakeHost::PositionReceivedTime(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->received : 0;
}

const char* FakeHost::FlightPlanCallsign(HostHandle h) { return TargetCallsign(h); }
const char* FakeHost::FlightPlanGroundState(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->plan.groundState.c_str() : nullptr;
}
// Does not check `hasFlightPlan`; TargetFlightPlan is where a target without a plan is turned into
// nullptr.
HostHandle FakeHost::FlightPlanData(HostHandle h) { return TargetOf(h); }
const char* FakeHost::DataOrigin(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->plan.origin.c_str() : nullptr;
}
const char* FakeHost::DataDestination(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->plan.destination.c_str() : nullptr;
}
const char* FakeHost::DataAircraftType(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->plan.type.c_str() : nullptr;
}
// 0 means either an unknown handle or a wake category the test did not set.
char FakeHost::DataWakeCategory(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->plan.wake : 0;
}
const char* FakeHost::DataDepartureRunway(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->plan.departureRunway.c_str() : nullptr;
}
const char* FakeHost::DataArrivalRunway(HostHandle h) {
  const auto* t = TargetOf(h);
  return t ? t->plan.arrivalRunway.c_str() : nullptr;
}
