/*
 * Answers the plug-in's calls out of the simulated world and records what passes between the two.
 * The handles it gives out are addresses of its own records (controller, sector elements,
 * traffic), and later calls look a handle up again before reading through it, so an unknown one
 * yields null, 0 or false. Calls from the plug-in pass through OnHostThread, and those that read
 * or change the world mostly do nothing more when it returns false. The host's own side moves the
 * traffic, changes the controller and the active runways, and takes the popup the plug-in has
 * opened, all on the same state.
 */
#include "sim/sim_host.h"

#include <cstdio>

using RevaDiridPlugIn::CPlugIn;
using RevaDiridPlugIn::HostHandle;
using nlohmann::json;

namespace {

// The order is left, top, right, bottom, so the last two numbers are edges and not a width and
// height: a box 100 wide starting at x = 10 gives 10 and 110.
json AreaOf(RECT area) { return json::array({area.left, area.top, area.right, area.bottom}); }

}  // namespace

// The thread that constructs the host becomes the host thread that OnHostThread compares against,
// so construct it on the thread that will drive the plug-in. Sector, controller and connection
// type start from the scenario's values and change here during the run, while the scenario itself
// stays const.
SimHost::SimHost(const Scenario& scenario, Recorder& recorder)
    : recorder_(recorder),
      hostThread_(std::this_thread::get_id()),
      sector_(scenario.sector),
      controller_(scenario.controller),
      connectionType_(scenario.connectionType),
      traffic_(scenario.traffic, scenario.timerPeriod),
      screens_(recorder) {}

// --- the host's own side ---

void SimHost::AdvanceTo(double t) {
  // Each index the traffic returns gives one "report" event, built from the position as it stands
  // after the advance.
  for (std::size_t i : traffic_.AdvanceTo(t)) {
    const PositionRecord& p = traffic_.position(i);
    json report = {{"callsign", traffic_.target(i).callsign},
                   {"reportedAt", traffic_.reportedAt(i)},
                   {"age", p.receivedSeconds},
                   {"lat", p.lat},
                   {"lon", p.lon},
                   {"alt", p.altitudeFt},
                   {"gs", p.groundSpeedKt},
                   {"hdg", p.headingDeg}};
    // The key is left out for a target without a flight plan, so a missing "groundState" differs
    // from an empty one.
    if (traffic_.target(i).hasFlightPlan) report["groundState"] = traffic_.flightPlan(i).groundState;
    recorder_.Event("report", report);
  }
}

// Ages are keyed by callsign and cover visible targets only. With none visible the event is still
// recorded, with an empty object.
void SimHost::RecordReportAges() {
  json ages = json::object();
  for (std::size_t i = 0; i < traffic_.size(); ++i)
    if (traffic_.target(i).visible) ages[traffic_.target(i).callsign] = traffic_.position(i).receivedSeconds;
  recorder_.Event("reportAges", {{"ages", ages}});
}

// The result is a CFlightPlan in every case. It wraps a null pointer when the callsign is not
// visible or its target has no plan, so callers need no separate lookup first.
RevaDiridPlugIn::CFlightPlan SimHost::FlightPlanOf(const std::string& callsign) const {
  const std::optional<std::size_t> i = traffic_.FindVisible(callsign);
  return RevaDiridPlugIn::CFlightPlan(i && traffic_.target(*i).hasFlightPlan ? &traffic_.flightPlan(*i) : nullptr);
}

void SimHost::SetConnectionType(int type) {
  connectionType_ = type;
  recorder_.Event("connectionType", {{"type", type}});
}

// The patch is written into the same controller_ object, so a handle the plug-in got earlier from
// ControllerMyself keeps its address. The record shows the whole controller after the change, not
// just the patched fields.
void SimHost::ChangeController(const ControllerPatch& patch) {
  ApplyControllerPatch(controller_, patch);
  recorder_.Event("controller", DescribeController(controller_));
}

// The setup is applied before the event is built, so the event lists the active ends that result,
// including those of airports the setup does not name.
void SimHost::ChangeActiveRunways(const ActiveSetup& setup, const std::string& reason) {
  ApplyActiveSetup(sector_, setup);
  recorder_.Event("runwaySetup", {{"reason", reason}, {"active", DescribeActiveSetup(sector_)}});
}

// A callsign that is not visible clears the current selection and returns false, and no event is
// recorded for it. asel_ holds an index into the traffic, not a handle.
bool SimHost::SelectAircraft(const std::string& callsign) {
  asel_ = traffic_.FindVisible(callsign);
  if (asel_) recorder_.Event("asel", {{"callsign", callsign}, {"by", "host"}});
  return asel_.has_value();
}

// Hands the open popup to the host and leaves a default one behind. The reset is needed because
// moving from popup_ does not change its kind: without it a list already taken would still accept
// items in AddPopupListElement.
OpenPopup SimHost::TakePopup() {
  OpenPopup taken = std::move(popup_);
  popup_ = OpenPopup{};
  return taken;
}

// Gate for the plug-in's calls: true on the host thread, otherwise false after reporting the call.
// It does not stop anything itself; each caller decides whether to go on. The usual path returns
// before the lock, so only calls from other threads pay for it.
bool SimHost::OnHostThread(const char* call) {
  if (std::this_thread::get_id() == hostThread_) return true;
  std::lock_guard<std::mutex> lock(faultMutex_);
  // insert reports true only for a name not seen before, so 500 calls of GetRadarArea from a
  // worker thread leave one message and one event. The mutex guards the set, since several threads
  // may arrive here at once.
  if (offThreadCalls_.insert(call).second) {
    std::fprintf(stderr, "revadirid-sim: the plug-in called %s from a thread other than the host's\n", call);
    recorder_.Event("offThreadHostCall", {{"call", call}});
  }
  return false;
}

// --- registration ---

void SimHost::PlugInRegistered(CPlugIn* plugIn, int compatibility, const char* name,
                               const char* version, const char* author, const char* licence) {
  // The result is not used: a call from another thread is reported, and the registration is taken
  // all the same.
  OnHostThread("PlugInRegistered");
  // The last plug-in to register replaces the one before, and ScreenPlugIn returns this pointer.
  plugIn_ = plugIn;
  recorder_.Event("registration", {{"compat", compatibility},
                                   {"name", TextOrEmpty(name)},
                                   {"version", TextOrEmpty(version)},
                                   {"author", TextOrEmpty(author)},
                                   {"licence", TextOrEmpty(licence)}});
}

void SimHost::PlugInDestroyed(CPlugIn* plugIn) {
  OnHostThread("PlugInDestroyed");
  // Only the plug-in currently held is cleared, so destroying one that has been replaced leaves
  // its successor in place.
  if (plugIn == plugIn_) plugIn_ = nullptr;
  recorder_.Event("plugInDestroyed");
}

void SimHost::RegisterTagItemType(CPlugIn*, const char* name, int code) {
  // The event is recorded from any thread, but the type joins the list only when the call comes on
  // the host thread.
  if (OnHostThread("RegisterTagItemType")) tagItemTypes_.push_back({code, TextOrEmpty(name)});
  recorder_.Event("tagItemType", {{"code", code}, {"name", TextOrEmpty(name)}});
}

// Functions are recorded and not kept, unlike item types, which also go into tagItemTypes_.
void SimHost::RegisterTagItemFunction(CPlugIn*, const char* name, int code) {
  OnHostThread("RegisterTagItemFunction");
  recorder_.Event("tagFunction", {{"code", code}, {"name", TextOrEmpty(name)}});
}

// --- chat, controller, connection ---

void SimHost::DisplayUserMessage(CPlugIn*, const char* handler, const char* sender,
                                 const char* message, bool showHandler, bool showUnread,
                                 bool showUnreadEvenIfBusy, bool startFlashing,
                                 bool needConfirmation) {
  // Recorded even off the host thread, so the fault report shows what it was.
  OnHostThread("DisplayUserMessage");
  // The array follows the parameter order, and whoever reads the chat record relies on these
  // positions.
  const bool flags[5] = {showHandler, showUnread, showUnreadEvenIfBusy, startFlashing, needConfirmation};
  recorder_.Chat(TextOrEmpty(handler), TextOrEmpty(sender), TextOrEmpty(message), flags);
}

int SimHost::GetConnectionType() {
  return OnHostThread("GetConnectionType") ? connectionType_ : 0;
}

// There is a single controller record, so a handle is good only if it is that record's address.
// The valid flag is tested on every use, so a handle obtained earlier stops working as soon as the
// flag goes false.
bool SimHost::IsController(HostHandle h) const { return h == &controller_ && controller_.valid; }

HostHandle SimHost::ControllerMyself() {
  if (!OnHostThread("ControllerMyself") || !controller_.valid) return nullptr;
  return &controller_;
}

const char* SimHost::ControllerCallsign(HostHandle h) {
  // The && binds tighter than the ?:, so both tests must hold. The pointer leads into controller_
  // itself and may dangle once ChangeController alters the callsign.
  return OnHostThread("ControllerCallsign") && IsController(h) ? controller_.callsign.c_str() : nullptr;
}

const char* SimHost::ControllerFullName(HostHandle h) {
  return OnHostThread("ControllerFullName") && IsController(h) ? controller_.name.c_str() : nullptr;
}

bool SimHost::ControllerIsController(HostHandle h) {
  return OnHostThread("ControllerIsController") && IsController(h) && controller_.isController;
}

int SimHost::ControllerFacility(HostHandle h) {
  return OnHostThread("ControllerFacility") && IsController(h) ? controller_.facility : 0;
}

int SimHost::ControllerRating(HostHandle h) {
  return OnHostThread("ControllerRating") && IsController(h) ? controller_.rating : 0;
}

// --- sector file ---

const SectorAirport* SimHost::AirportOf(HostHandle h) const {
  // A sector handle is the address of an element in one of sector_'s vectors. Those vectors must
  // not grow, shrink or be reordered while the plug-in holds handles; changing flags inside an
  // element is harmless to them.
  auto i = IndexOfHandle(sector_.airports, h);
  return i ? &sector_.airports[*i] : nullptr;
}

const SectorRunway* SimHost::RunwayOf(HostHandle h) const {
  auto i = IndexOfHandle(sector_.runways, h);
  return i ? &sector_.runways[*i] : nullptr;
}

// GEO lines and REGIONS share one struct, so both lists are searched. The result does not tell
// which list it came from.
const SectorShape* SimHost::ShapeOf(HostHandle h) const {
  if (auto i = IndexOfHandle(sector_.geo, h)) return &sector_.geo[*i];
  if (auto i = IndexOfHandle(sector_.regions, h)) return &sector_.regions[*i];
  return nullptr;
}

namespace {

template <typename T>
HostHandle ElementAt(const std::vector<T>& elements, std::size_t index) {
  // An index past the end gives null, which is how a walk over the elements finishes.
  return index < elements.size() ? &elements[index] : nullptr;
}

}  // namespace

HostHandle SimHost::SectorElementFirst(int elementType) {
  // A null previous element makes the walk start at index 0, so both calls share one path and are
  // reported under the same name when off the host thread.
  return SectorElementNext(nullptr, elementType);
}

HostHandle SimHost::SectorElementNext(HostHandle previous, int elementType) {
  if (!OnHostThread("SectorFileElementSelect")) return nullptr;
  // Without a previous element the walk starts at the first; a previous
  // element of another type ends it.
  auto next = [previous](const auto& elements) -> HostHandle {
    if (previous == nullptr) return ElementAt(elements, 0);
    auto i = IndexOfHandle(elements, previous);
    // With three runways, the handle of index 2 asks for index 3 and gets null, ending the walk.
    return i ? ElementAt(elements, *i + 1) : nullptr;
  };
  switch (elementType) {
    case RevaDiridPlugIn::SECTOR_ELEMENT_AIRPORT: return next(sector_.airports);
    case RevaDiridPlugIn::SECTOR_ELEMENT_RUNWAY: return next(sector_.runways);
    case RevaDiridPlugIn::SECTOR_ELEMENT_GEO: return next(sector_.geo);
    case RevaDiridPlugIn::SECTOR_ELEMENT_REGIONS: return next(sector_.regions);
    // An element type the host does not hold behaves like an empty list.
    default: return nullptr;
  }
}

int SimHost::ElementType(HostHandle h) {
  if (!OnHostThread("ElementType")) return 0;
  if (AirportOf(h)) return RevaDiridPlugIn::SECTOR_ELEMENT_AIRPORT;
  if (RunwayOf(h)) return RevaDiridPlugIn::SECTOR_ELEMENT_RUNWAY;
  // ShapeOf cannot be used here because it does not say whether the shape is a GEO line or a
  // region.
  if (IndexOfHandle(sector_.geo, h)) return RevaDiridPlugIn::SECTOR_ELEMENT_GEO;
  if (IndexOfHandle(sector_.regions, h)) return RevaDiridPlugIn::SECTOR_ELEMENT_REGIONS;
  return 0;
}

const char* SimHost::ElementName(HostHandle h) {
  if (!OnHostThread("ElementName")) return nullptr;
  // An airport's name towards the plug-in is its ICAO code; the struct's own name field is not
  // used.
  if (const SectorAirport* airport = AirportOf(h)) return airport->icao.c_str();
  if (const SectorRunway* runway = RunwayOf(h)) return runway->name.c_str();
  if (const SectorShape* shape = ShapeOf(h)) return shape->name.c_str();
  return nullptr;
}

const char* SimHost::ElementAirportName(HostHandle h) {
  if (!OnHostThread("ElementAirportName")) return nullptr;
  if (const SectorAirport* airport = AirportOf(h)) return airport->icao.c_str();
  if (const SectorRunway* runway = RunwayOf(h)) return runway->airport.c_str();
  // GEO lines and regions carry no airport, so they give null like an unknown handle.
  return nullptr;
}

const char* SimHost::ElementRunwayName(HostHandle h, int index) {
  // The index is tested before it reaches ends[], which has just two entries.
  if (!OnHostThread("ElementRunwayName") || index < 0 || index > 1) return nullptr;
  const SectorRunway* runway = RunwayOf(h);
  return runway ? runway->ends[index].designator.c_str() : nullptr;
}

bool SimHost::ElementIsActive(HostHandle h, bool departure, int index) {
  if (!OnHostThread("ElementIsActive")) return false;
  // For an airport the index plays no part: one active end on any of its runways is enough. For a
  // runway the index picks the end.
  if (const SectorAirport* airport = AirportOf(h)) return AirportIsActive(sector_, airport->icao, departure);
  const SectorRunway* runway = RunwayOf(h);
  if (!runway || index < 0 || index > 1) return false;
  return departure ? runway->ends[index].activeDeparture : runway->ends[index].activeArrival;
}

bool SimHost::ElementPosition(HostHandle h, int index, double* latitude, double* longitude) {
  // Negative indexes are refused here for all element types, since the runway branch below tests
  // only the upper bound.
  if (!OnHostThread("ElementPosition") || index < 0 || !latitude || !longitude) return false;
  const LatLon* point = nullptr;
  if (const SectorAirport* airport = AirportOf(h)) {
    // An airport has one point, index 0, and only if its description gave a position.
    if (index == 0 && airport->hasPosition) point = &airport->position;
  } else if (const SectorRunway* runway = RunwayOf(h)) {
    // This is the end of the runway itself; displacedMetres is not applied.
    if (index <= 1) point = &runway->ends[index].position;
  } else if (const SectorShape* shape = ShapeOf(h)) {
    // A shape with five points accepts 0 to 4, so a caller can count upwards until false to read
    // the whole outline.
    if (static_cast<std::size_t>(index) < shape->points.size()) point = &shape->points[index];
  }
  // On failure the caller's two variables keep the values they had.
  if (!point) return false;
  *latitude = point->lat;
  *longitude = point->lon;
  return true;
}

// --- radar targets ---

HostHandle SimHost::RadarTargetFirst() {
  if (!OnHostThread("RadarTargetSelectFirst")) return nullptr;
  auto i = traffic_.FirstVisible();
  return i ? &traffic_.target(*i) : nullptr;
}

HostHandle SimHost::RadarTargetNext(HostHandle previous) {
  if (!OnHostThread("RadarTargetSelectNext")) return nullptr;
  // Unlike SectorElementNext, a previous handle that matches no target ends the walk instead of
  // restarting it; the start is RadarTargetFirst's job.
  auto at = traffic_.TargetIndex(previous);
  if (!at) return nullptr;
  auto i = traffic_.NextVisible(*at);
  return i ? &traffic_.target(*i) : nullptr;
}

HostHandle SimHost::RadarTargetByCallsign(const char* callsign) {
  // The null test comes before the lookup by text.
  if (!OnHostThread("RadarTargetSelect") || !callsign) return nullptr;
  auto i = traffic_.FindVisible(callsign);
  return i ? &traffic_.target(*i) : nullptr;
}

HostHandle SimHost::RadarTargetAsel() {
  // An invisible selected target is withheld, but asel_ is kept, so the selection returns when the
  // target is visible again.
  if (!OnHostThread("RadarTargetSelectASEL") || !asel_ || !traffic_.target(*asel_).visible) return nullptr;
  return &traffic_.target(*asel_);
}

void SimHost::SetAselTarget(HostHandle target) {
  if (!OnHostThread("SetASELAircraft")) return;
  // A handle that matches no target clears the selection. Unlike SelectAircraft, this is recorded
  // as well, with an empty callsign, and "by" tells the two sources apart.
  asel_ = traffic_.TargetIndex(target);
  recorder_.Event("asel", {{"callsign", asel_ ? traffic_.target(*asel_).callsign : std::string()},
                          {"by", "plugIn"}});
}

const char* SimHost::TargetCallsign(HostHandle h) {
  if (!OnHostThread("TargetCallsign")) return nullptr;
  auto i = traffic_.TargetIndex(h);
  return i ? traffic_.target(*i).callsign.c_str() : nullptr;
}

HostHandle SimHost::TargetPosition(HostHandle h) {
  if (!OnHostThread("TargetPosition")) return nullptr;
  auto i = traffic_.TargetIndex(h);
  // A position handle is the address of the position record, a different handle from the target's,
  // though both come from the same index.
  return i ? &traffic_.position(*i) : nullptr;
}

HostHandle SimHost::TargetFlightPlan(HostHandle h) {
  if (!OnHostThread("GetCorrelatedFlightPlan")) return nullptr;
  auto i = traffic_.TargetIndex(h);
  // The plan's handle is given only if hasFlightPlan is set, so the plug-in gets null for a target
  // without one.
  return i && traffic_.target(*i).hasFlightPlan ? &traffic_.flightPlan(*i) : nullptr;
}

const PositionRecord* SimHost::PositionOf(HostHandle h) const {
  auto i = traffic_.PositionIndex(h);
  return i ? &traffic_.position(*i) : nullptr;
}

bool SimHost::PositionLatLon(HostHandle h, double* latitude, double* longitude) {
  // Null output pointers are refused before the handle is looked up, and a false return leaves
  // both outputs untouched.
  if (!OnHostThread("PositionGetPosition") || !latitude || !longitude) return false;
  const PositionRecord* p = PositionOf(h);
  if (!p) return false;
  *latitude = p->lat;
  *longitude = p->lon;
  return true;
}

int SimHost::PositionPressureAltitude(HostHandle h) {
  // Off the host thread the lookup is skipped altogether. A result of 0 can mean a real altitude
  // of 0 as well as an unknown handle; the other numeric getters share this.
  const PositionRecord* p = OnHostThread("GetPressureAltitude") ? PositionOf(h) : nullptr;
  return p ? p->altitudeFt : 0;
}

int SimHost::PositionFlightLevel(HostHandle h) {
  // Standard pressure everywhere: the flight level is the pressure altitude.
  const PositionRecord* p = OnHostThread("GetFlightLevel") ? PositionOf(h) : nullptr;
  return p ? p->altitudeFt : 0;
}

int SimHost::PositionGroundSpeed(HostHandle h) {
  const PositionRecord* p = OnHostThread("GetReportedGS") ? PositionOf(h) : nullptr;
  return p ? p->groundSpeedKt : 0;
}

int SimHost::PositionHeading(HostHandle h) {
  // No magnetic variation in the simulated world.
  const PositionRecord* p = OnHostThread("GetReportedHeading") ? PositionOf(h) : nullptr;
  return p ? p->headingDeg : 0;
}

int SimHost::PositionHeadingTrueNorth(HostHandle h) {
  const PositionRecord* p = OnHostThread("GetReportedHeadingTrueNorth") ? PositionOf(h) : nullptr;
  return p ? p->headingDeg : 0;
}

int SimHost::PositionReceivedTime(HostHandle h) {
  const PositionRecord* p = OnHostThread("GetReceivedTime") ? PositionOf(h) : nullptr;
  // This is the age of the report in seconds, the same number AdvanceTo records as "age", and not
  // a time of day.
  return p ? p->receivedSeconds : 0;
}

// --- flight plans ---

std::optional<std::size_t> SimHost::PlanOf(HostHandle h) const { return traffic_.FlightPlanIndex(h); }
// Flight plans and their data are separate records with separate handles, so each has its own
// lookup. Both yield the aircraft's index in the traffic.
std::optional<std::size_t> SimHost::DataOf(HostHandle h) const { return traffic_.FlightPlanDataIndex(h); }

HostHandle SimHost::FlightPlanByCallsign(const char* callsign) {
  if (!OnHostThread("FlightPlanSelect") || !callsign) return nullptr;
  auto i = traffic_.FindVisible(callsign);
  return i && traffic_.target(*i).hasFlightPlan ? &traffic_.flightPlan(*i) : nullptr;
}

HostHandle SimHost::FlightPlanAsel() {
  if (!OnHostThread("FlightPlanSelectASEL") || !asel_) return nullptr;
  // The same index serves target and plan. Both flags are checked at each call, because asel_ may
  // stay set while the target is not visible.
  const TargetRecord& target = traffic_.target(*asel_);
  return target.visible && target.hasFlightPlan ? &traffic_.flightPlan(*asel_) : nullptr;
}

HostHandle SimHost::FlightPlanTarget(HostHandle h) {
  if (!OnHostThread("GetCorrelatedRadarTarget")) return nullptr;
  auto i = PlanOf(h);
  // Target and plan of one aircraft share an index, so correlating them is a matter of reading the
  // other list at the same place.
  return i ? &traffic_.target(*i) : nullptr;
}

const char* SimHost::FlightPlanCallsign(HostHandle h) {
  if (!OnHostThread("FlightPlanGetCallsign")) return nullptr;
  auto i = PlanOf(h);
  return i ? traffic_.flightPlan(*i).callsign.c_str() : nullptr;
}

const char* SimHost::FlightPlanGroundState(HostHandle h) {
  if (!OnHostThread("GetGroundState")) return nullptr;
  auto i = PlanOf(h);
  return i ? traffic_.flightPlan(*i).groundState.c_str() : nullptr;
}

HostHandle SimHost::FlightPlanData(HostHandle h) {
  if (!OnHostThread("GetFlightPlanData")) return nullptr;
  auto i = PlanOf(h);
  return i ? &traffic_.flightPlanData(*i) : nullptr;
}

const char* SimHost::DataOrigin(HostHandle h) {
  // Off the host thread the index stays empty, so the next line returns null without touching the
  // traffic. The other Data getters follow the same pattern.
  auto i = OnHostThread("GetOrigin") ? DataOf(h) : std::nullopt;
  return i ? traffic_.flightPlanData(*i).origin.c_str() : nullptr;
}

const char* SimHost::DataDestination(HostHandle h) {
  auto i = OnHostThread("GetDestination") ? DataOf(h) : std::nullopt;
  return i ? traffic_.flightPlanData(*i).destination.c_str() : nullptr;
}

const char* SimHost::DataAircraftType(HostHandle h) {
  auto i = OnHostThread("GetAircraftFPType") ? DataOf(h) : std::nullopt;
  return i ? traffic_.flightPlanData(*i).aircraftType.c_str() : nullptr;
}

char SimHost::DataWakeCategory(HostHandle h) {
  auto i = OnHostThread("GetAircraftWtc") ? DataOf(h) : std::nullopt;
  // The fallback is the NUL character, not the digit '0'.
  return i ? traffic_.flightPlanData(*i).wake : 0;
}

const char* SimHost::DataDepartureRunway(HostHandle h) {
  auto i = OnHostThread("GetDepartureRwy") ? DataOf(h) : std::nullopt;
  return i ? traffic_.flightPlanData(*i).departureRunway.c_str() : nullptr;
}

const char* SimHost::DataArrivalRunway(HostHandle h) {
  auto i = OnHostThread("GetArrivalRwy") ? DataOf(h) : std::nullopt;
  return i ? traffic_.flightPlanData(*i).arrivalRunway.c_str() : nullptr;
}

// --- popups ---

void SimHost::OpenPopupList(CPlugIn*, RECT area, const char* title, int columns) {
  if (!OnHostThread("OpenPopupList")) return;
  // Only one popup exists at a time. Opening a list throws away whatever the host has not yet
  // taken, including its items, and starts from defaults so that no field of the old popup
  // survives.
  popup_ = OpenPopup{};
  popup_.kind = OpenPopup::Kind::kList;
  popup_.area = area;
  popup_.title = TextOrEmpty(title);
  popup_.columns = columns;
  recorder_.Event("popupList", {{"title", popup_.title}, {"columns", columns}, {"area", AreaOf(area)}});
}

void SimHost::AddPopupListElement(CPlugIn*, const char* text1, const char* text2, int functionId,
                                  bool selected, int checked, bool disabled, bool fixed) {
  if (!OnHostThread("AddPopupListElement")) return;
  // The item is recorded even when no list is open, with "listOpen" false, so the record shows
  // items that went nowhere.
  const bool listOpen = popup_.kind == OpenPopup::Kind::kList;
  PopupItem item{TextOrEmpty(text1), TextOrEmpty(text2), functionId, selected, checked, disabled, fixed};
  recorder_.Event("popupItem", {{"text1", item.text1},
                                {"text2", item.text2},
                                {"functionId", functionId},
                                {"selected", selected},
                                {"checked", checked},
                                {"disabled", disabled},
                                {"fixed", fixed},
                                {"listOpen", listOpen}});
  // The event above reads the item's texts, so this move has to come last. With an edit box open
  // the item is dropped.
  if (listOpen) popup_.items.push_back(std::move(item));
}

void SimHost::OpenPopupEdit(CPlugIn*, RECT area, int functionId, const char* initialValue) {
  if (!OnHostThread("OpenPopupEdit")) return;
  // An edit box replaces an open list in the same way, and items added afterwards no longer find a
  // list to join.
  popup_ = OpenPopup{};
  popup_.kind = OpenPopup::Kind::kEdit;
  popup_.area = area;
  popup_.functionId = functionId;
  popup_.initialText = TextOrEmpty(initialValue);
  recorder_.Event("popupEdit", {{"functionId", functionId}, {"initial", popup_.initialText}, {"area", AreaOf(area)}});
}

// --- radar screens ---

CPlugIn* SimHost::ScreenPlugIn(const RevaDiridPlugIn::CRadarScreen*) {
  // The screen plays no part in the answer, because the host holds a single plug-in. Null is also
  // the answer after that plug-in was destroyed.
  return OnHostThread("GetPlugIn") ? plugIn_ : nullptr;
}

void SimHost::AddScreenObject(RevaDiridPlugIn::CRadarScreen* screen, int objectType,
                              const char* objectId, RECT area, bool moveable, const char* message) {
  if (!OnHostThread("AddScreenObject")) return;
  screens_.AddObject(screen, ScreenObject{objectType, TextOrEmpty(objectId), area, moveable, TextOrEmpty(message)});
}

RECT SimHost::GetRadarArea(const RevaDiridPlugIn::CRadarScreen* screen) {
  // An empty rectangle answers a call from another thread.
  return OnHostThread("GetRadarArea") ? screens_.RadarArea(screen) : RECT{0, 0, 0, 0};
}

RECT SimHost::GetToolbarArea(const RevaDiridPlugIn::CRadarScreen*) {
  // The toolbars lie in the top-level window, above the radar window.
  OnHostThread("GetToolbarArea");
  return RECT{0, 0, 0, 0};
}

void SimHost::RequestRefresh(RevaDiridPlugIn::CRadarScreen* screen) {
  if (!OnHostThread("RequestRefresh")) return;
  std::string name;
  // The screen set fills in the name for the event, which is recorded whatever name comes back.
  screens_.MarkForRefresh(screen, &name);
  recorder_.Event("refreshRequest", {{"screen", name}});
}

POINT SimHost::PositionToPixel(const RevaDiridPlugIn::CRadarScreen* screen, double latitude,
                               double longitude) {
  const Projection* projection = OnHostThread("ConvertCoordFromPositionToPixel") ? screens_.ProjectionOf(screen) : nullptr;
  // The leading :: selects the free function; without it the name would find this member. With no
  // projection the result is pixel (0, 0), which is also a possible real one.
  return projection ? ::PositionToPixel(*projection, latitude, longitude) : POINT{0, 0};
}

void SimHost::PixelToPosition(const RevaDiridPlugIn::CRadarScreen* screen, POINT pt, double* latitude,
                              double* longitude) {
  const Projection* projection = OnHostThread("ConvertCoordFromPixelToPosition") ? screens_.ProjectionOf(screen) : nullptr;
  // With no projection the outputs are not written, so the caller keeps its earlier values and
  // gets no sign of it.
  if (projection) ::PixelToPosition(*projection, pt, latitude, longitude);
}
