/*
 * Turns the calls a plug-in makes on its base classes and handles into calls on whichever host
 * services are installed at that moment. A handle wraps one opaque pointer and no copied data, so
 * a getter on a valid handle asks the host anew, and a null pointer from a lookup simply becomes
 * an invalid handle. The state behind all this is the installed services pointer, read through
 * Host(). Distance and bearing are the exception: they are computed here from the two positions
 * alone.
 */
#include "platform/host/RevaDiridPlugIn.h"

#include <atomic>
#include <cmath>

#include "platform/host/HostServices.h"

namespace RevaDiridPlugIn {

namespace {

// Built on first use, so a call that comes during static initialisation, before any host is
// installed, still finds a complete object.
HostServices& NoHost() {
  static HostServices none;
  return none;
}

// Not owned: nothing here deletes the services, so the installer must keep them alive for as long
// as they are installed or a reference from Host() is in use.
std::atomic<HostServices*> installed{nullptr};

}  // namespace

// The swap affects later Host() calls only; a reference fetched earlier still points at the
// previous services.
void InstallHostServices(HostServices* services) { installed.store(services); }

HostServices& Host() {
  // Loaded once into a local, so the null test and the dereference see the same pointer even if
  // another thread installs nullptr in between.
  HostServices* services = installed.load();
  return services ? *services : NoHost();
}

// --- CPosition ---

double CPosition::DistanceTo(const CPosition& other) const {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kEarthRadiusNm = 3440.065;
  const double lat1 = m_Latitude * kPi / 180.0, lat2 = other.m_Latitude * kPi / 180.0;
  // The longitude difference needs no wrapping at the 180 degree meridian, since it is used only
  // in a squared sine: from 179 to -179 it is -358 degrees, which gives the same result as 2.
  const double dLat = lat2 - lat1, dLon = (other.m_Longitude - m_Longitude) * kPi / 180.0;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Haversine formula: a is the squared half chord on a unit sphere and atan2 turns it into half
  // the central angle. One degree along a meridian gives 3440.065 * pi / 180, about 60.04 nm.
  return 2.0 * kEarthRadiusNm * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
}

// Initial bearing of the great circle, which changes along the way, so the reverse direction is in
// general not this value plus 180.
double CPosition::DirectionTo(const CPosition& other) const {
  constexpr double kPi = 3.14159265358979323846;
  const double lat1 = m_Latitude * kPi / 180.0, lat2 = other.m_Latitude * kPi / 180.0;
  const double dLon = (other.m_Longitude - m_Longitude) * kPi / 180.0;
  const double y = std::sin(dLon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
  double deg = std::atan2(y, x) * 180.0 / kPi;
  // atan2 answers in -180..180, so western bearings come out negative. From 0/0 to latitude 0,
  // longitude -1, y is negative and x is 0, which gives -90 and so 270.
  if (deg < 0) deg += 360.0;
  return deg;
}

// --- CController ---

const char* CController::GetCallsign() const { return Host().ControllerCallsign(m_Handle); }
const char* CController::GetFullName() const { return Host().ControllerFullName(m_Handle); }
// Without a handle the host is not asked and the answer is false.
bool CController::IsController() const { return m_Handle && Host().ControllerIsController(m_Handle); }
int CController::GetFacility() const { return m_Handle ? Host().ControllerFacility(m_Handle) : 0; }
int CController::GetRating() const { return m_Handle ? Host().ControllerRating(m_Handle) : 0; }

// --- CFlightPlanData ---

const char* CFlightPlanData::GetOrigin() const { return m_Handle ? Host().DataOrigin(m_Handle) : nullptr; }
const char* CFlightPlanData::GetDestination() const {
  return m_Handle ? Host().DataDestination(m_Handle) : nullptr;
}
const char* CFlightPlanData::GetAircraftFPType() const {
  return m_Handle ? Host().DataAircraftType(m_Handle) : nullptr;
}
// A null handle yields the terminating zero character, not the digit '0'.
char CFlightPlanData::GetAircraftWtc() const { return m_Handle ? Host().DataWakeCategory(m_Handle) : 0; }
const char* CFlightPlanData::GetDepartureRwy() const {
  return m_Handle ? Host().DataDepartureRunway(m_Handle) : nullptr;
}
const char* CFlightPlanData::GetArrivalRwy() const {
  return m_Handle ? Host().DataArrivalRunway(m_Handle) : nullptr;
}

// --- CFlightPlan ---

const char* CFlightPlan::GetCallsign() const {
  return m_Handle ? Host().FlightPlanCallsign(m_Handle) : nullptr;
}
const char* CFlightPlan::GetGroundState() const {
  return m_Handle ? Host().FlightPlanGroundState(m_Handle) : nullptr;
}
CFlightPlanData CFlightPlan::GetFlightPlanData() const {
  // A null handle is wrapped rather than refused, so chained calls need no check in between: an
  // invalid plan gives data whose IsReceived is false and whose strings are nullptr.
  return CFlightPlanData(m_Handle ? Host().FlightPlanData(m_Handle) : nullptr);
}
CRadarTarget CFlightPlan::GetCorrelatedRadarTarget() const {
  return CRadarTarget(m_Handle ? Host().FlightPlanTarget(m_Handle) : nullptr);
}

// --- CRadarTargetPositionData ---

CPosition CRadarTargetPositionData::GetPosition() const {
  CPosition p;
  // With a null handle p keeps its initial 0/0, which is also a real place, so callers must test
  // IsValid to tell the two apart.
  if (m_Handle) Host().PositionLatLon(m_Handle, &p.m_Latitude, &p.m_Longitude);
  return p;
}
int CRadarTargetPositionData::GetPressureAltitude() const {
  return m_Handle ? Host().PositionPressureAltitude(m_Handle) : 0;
}
int CRadarTargetPositionData::GetFlightLevel() const {
  return m_Handle ? Host().PositionFlightLevel(m_Handle) : 0;
}
int CRadarTargetPositionData::GetReportedGS() const {
  return m_Handle ? Host().PositionGroundSpeed(m_Handle) : 0;
}
int CRadarTargetPositionData::GetReportedHeading() const {
  return m_Handle ? Host().PositionHeading(m_Handle) : 0;
}
int CRadarTargetPositionData::GetReportedHeadingTrueNorth() const {
  return m_Handle ? Host().PositionHeadingTrueNorth(m_Handle) : 0;
}
int CRadarTargetPositionData::GetReceivedTime() const {
  return m_Handle ? Host().PositionReceivedTime(m_Handle) : 0;
}

// --- CRadarTarget ---

const char* CRadarTarget::GetCallsign() const { return m_Handle ? Host().TargetCallsign(m_Handle) : nullptr; }
CRadarTargetPositionData CRadarTarget::GetPosition() const {
  return CRadarTargetPositionData(m_Handle ? Host().TargetPosition(m_Handle) : nullptr);
}
CFlightPlan CRadarTarget::GetCorrelatedFlightPlan() const {
  return CFlightPlan(m_Handle ? Host().TargetFlightPlan(m_Handle) : nullptr);
}
// Goes through the position handle, so a target without a position reports 0, the same as one
// standing still.
int CRadarTarget::GetGS() const { return GetPosition().GetReportedGS(); }

// --- CSectorElement ---

int CSectorElement::GetElementType() const { return m_Handle ? Host().ElementType(m_Handle) : 0; }
const char* CSectorElement::GetName() const { return m_Handle ? Host().ElementName(m_Handle) : nullptr; }
const char* CSectorElement::GetAirportName() const {
  return m_Handle ? Host().ElementAirportName(m_Handle) : nullptr;
}
const char* CSectorElement::GetRunwayName(int index) const {
  // The index is passed on without a range check here.
  return m_Handle ? Host().ElementRunwayName(m_Handle, index) : nullptr;
}
bool CSectorElement::IsElementActive(bool departure, int index) const {
  return m_Handle && Host().ElementIsActive(m_Handle, departure, index);
}
bool CSectorElement::GetPosition(CPosition* position, int index) const {
  // On this path the caller's position is left untouched.
  if (!m_Handle || !position) return false;
  return Host().ElementPosition(m_Handle, index, &position->m_Latitude, &position->m_Longitude);
}

// --- CPlugIn ---

CPlugIn::CPlugIn(int compatibility, const char* name, const char* version, const char* author,
                 const char* licence)
    : m_Name(name) {
  // The derived class is not yet constructed here, so a virtual callback made during this call
  // would run the defaults of CPlugIn, not the plug-in's overrides.
  Host().PlugInRegistered(this, compatibility, name, version, author, licence);
}

// The derived part is already destroyed at this point, so the host must not expect the plug-in's
// overrides to run any more. The notice goes to the services installed now, which need not be
// those that saw the registration.
CPlugIn::~CPlugIn() { Host().PlugInDestroyed(this); }

// Returns the very pointer given to the constructor; the text is not copied and must outlive the
// plug-in.
const char* CPlugIn::GetPlugInName() const { return m_Name; }

void CPlugIn::DisplayUserMessage(const char* handler, const char* sender, const char* message,
                                 bool showHandler, bool showUnread, bool showUnreadEvenIfBusy,
                                 bool startFlashing, bool needConfirmation) {
  Host().DisplayUserMessage(this, handler, sender, message, showHandler, showUnread,
                            showUnreadEvenIfBusy, startFlashing, needConfirmation);
}
void CPlugIn::RegisterTagItemType(const char* name, int code) { Host().RegisterTagItemType(this, name, code); }
void CPlugIn::RegisterTagItemFunction(const char* name, int code) {
  Host().RegisterTagItemFunction(this, name, code);
}
CController CPlugIn::ControllerMyself() { return CController(Host().ControllerMyself()); }
int CPlugIn::GetConnectionType() { return Host().GetConnectionType(); }
void CPlugIn::SelectActiveSectorfile() { Host().SelectActiveSectorfile(); }
CSectorElement CPlugIn::SectorFileElementSelectFirst(int elementType) {
  return CSectorElement(Host().SectorElementFirst(elementType));
}
CSectorElement CPlugIn::SectorFileElementSelectNext(CSectorElement previous, int elementType) {
  return CSectorElement(Host().SectorElementNext(previous.Handle(), elementType));
}
CRadarTarget CPlugIn::RadarTargetSelectFirst() { return CRadarTarget(Host().RadarTargetFirst()); }
CRadarTarget CPlugIn::RadarTargetSelectNext(CRadarTarget previous) {
  // An invalid previous target ends the walk instead of restarting it, so a loop can run from
  // RadarTargetSelectFirst until IsValid is false.
  return CRadarTarget(previous.Handle() ? Host().RadarTargetNext(previous.Handle()) : nullptr);
}
CRadarTarget CPlugIn::RadarTargetSelect(const char* callsign) {
  return CRadarTarget(callsign ? Host().RadarTargetByCallsign(callsign) : nullptr);
}
CRadarTarget CPlugIn::RadarTargetSelectASEL() { return CRadarTarget(Host().RadarTargetAsel()); }
CFlightPlan CPlugIn::FlightPlanSelectASEL() { return CFlightPlan(Host().FlightPlanAsel()); }
CFlightPlan CPlugIn::FlightPlanSelect(const char* callsign) {
  return CFlightPlan(callsign ? Host().FlightPlanByCallsign(callsign) : nullptr);
}
void CPlugIn::SetASELAircraft(CFlightPlan flightPlan) {
  // The host selects by radar target, so the plan is resolved first; an invalid plan hands nullptr
  // to the host.
  Host().SetAselTarget(flightPlan.GetCorrelatedRadarTarget().Handle());
}
void CPlugIn::SetASELAircraft(CRadarTarget target) { Host().SetAselTarget(target.Handle()); }
void CPlugIn::OpenPopupList(RECT area, const char* title, int columns) {
  Host().OpenPopupList(this, area, title, columns);
}
void CPlugIn::AddPopupListElement(const char* text1, const char* text2, int functionId, bool selected,
                                  int checked, bool disabled, bool fixed) {
  // The call names no list, only the plug-in, so the host decides which popup the line belongs to.
  Host().AddPopupListElement(this, text1, text2, functionId, selected, checked, disabled, fixed);
}
void CPlugIn::OpenPopupEdit(RECT area, int functionId, const char* initialValue) {
  Host().OpenPopupEdit(this, area, functionId, initialValue);
}

// --- CRadarScreen ---

CRadarScreen::CRadarScreen() = default;
// Protected in the class, so the host cannot delete a screen through this type; virtual, so a
// delete through it runs the derived destructor too.
CRadarScreen::~CRadarScreen() = default;

// The screen stores no link to its plug-in; the host looks it up by the screen's address.
CPlugIn* CRadarScreen::GetPlugIn() const { return Host().ScreenPlugIn(this); }
void CRadarScreen::AddScreenObject(int objectType, const char* objectId, RECT area, bool moveable,
                                   const char* message) {
  Host().AddScreenObject(this, objectType, objectId, area, moveable, message);
}
RECT CRadarScreen::GetRadarArea() const { return Host().GetRadarArea(this); }
RECT CRadarScreen::GetToolbarArea() const { return Host().GetToolbarArea(this); }
void CRadarScreen::RequestRefresh() { Host().RequestRefresh(this); }
POINT CRadarScreen::ConvertCoordFromPositionToPixel(CPosition position) const {
  return Host().PositionToPixel(this, position.m_Latitude, position.m_Longitude);
}
CPosition CRadarScreen::ConvertCoordFromPixelToPosition(POINT point) const {
  CPosition p;
  // The host writes straight into p, which stays 0/0 if it writes nothing.
  Host().PixelToPosition(this, point, &p.m_Latitude, &p.m_Longitude);
  return p;
}

}  // namespace RevaDiridPlugIn
