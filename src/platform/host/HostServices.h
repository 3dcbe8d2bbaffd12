// What a host process offers to the RevaDirid plug-in interface. The host
// (the simulated host, or a test fixture) implements this and installs it with
// InstallHostServices before it loads a plug-in. Every operation has a neutral
// default ("nothing there"), so a fixture overrides only what it needs.
//
// Handles are opaque pointers into the host's own records; they must stay valid
// until the host thread returns from the plug-in callback that obtained them.
// All operations are called on the host thread, possibly while the plug-in
// holds one of its own mutexes: an implementation never calls back into the
// plug-in from here.
#pragma once

#include "platform/gdi/wintypes.h"
#include "platform/host/host_types.h"

namespace RevaDiridPlugIn {

class HostServices {
 public:
  virtual ~HostServices() = default;

  // --- plug-in registration ---
  virtual void PlugInRegistered(CPlugIn* plugIn, int compatibility, const char* name,
                                const char* version, const char* author, const char* licence) {
    (void)plugIn, (void)compatibility, (void)name, (void)version, (void)author, (void)licence;
  }
  virtual void PlugInDestroyed(CPlugIn* plugIn) { (void)plugIn; }
  virtual void RegisterTagItemType(CPlugIn* plugIn, const char* name, int code) {
    (void)plugIn, (void)name, (void)code;
  }
  virtual void RegisterTagItemFunction(CPlugIn* plugIn, const char* name, int code) {
    (void)plugIn, (void)name, (void)code;
  }

  // --- chat, controller, connection ---
  virtual void DisplayUserMessage(CPlugIn* plugIn, const char* handler, const char* sender,
                                  const char* message, bool showHandler, bool showUnread,
                                  bool showUnreadEvenIfBusy, bool startFlashing,
                                  bool needConfirmation) {
    (void)plugIn, (void)handler, (void)sender, (void)message, (void)showHandler,
        (void)showUnread, (void)showUnreadEvenIfBusy, (void)startFlashing, (void)needConfirmation;
  }
  virtual int GetConnectionType() { return CONNECTION_TYPE_NO; }
  virtual HostHandle ControllerMyself() { return nullptr; }
  virtual const char* ControllerCallsign(HostHandle) { return nullptr; }
  virtual const char* ControllerFullName(HostHandle) { return nullptr; }
  virtual bool ControllerIsController(HostHandle) { return false; }
  virtual int ControllerFacility(HostHandle) { return 0; }
  virtual int ControllerRating(HostHandle) { return 0; }

  // --- the host process ---
  // The file of the index-th module loaded into the host's process (its
  // program, the plug-ins and the libraries they brought), nullptr past the
  // last one. process_modules.h gives the plug-in the platform's view of it.
  virtual const char* ProcessModulePath(int index) {
    (void)index;
    return nullptr;
  }

  // --- sector file ---
  virtual void SelectActiveSectorfile() {}
  virtual HostHandle SectorElementFirst(int elementType) {
    (void)elementType;
    return nullptr;
  }
  virtual HostHandle SectorElementNext(HostHandle previous, int elementType) {
    (void)previous, (void)elementType;
    return nullptr;
  }
  virtual int ElementType(HostHandle) { return 0; }
  virtual const char* ElementName(HostHandle) { return nullptr; }
  virtual const char* ElementAirportName(HostHandle) { return nullptr; }
  virtual const char* ElementRunwayName(HostHandle, int index) {
    (void)index;
    return nullptr;
  }
  virtual bool ElementIsActive(HostHandle, bool departure, int index) {
    (void)departure, (void)index;
    return false;
  }
  virtual bool ElementPosition(HostHandle, int index, double* latitude, double* longitude) {
    (void)index, (void)latitude, (void)longitude;
    return false;
  }

  // --- radar targets ---
  virtual HostHandle RadarTargetFirst() { return nullptr; }
  virtual HostHandle RadarTargetNext(HostHandle previous) {
    (void)previous;
    return nullptr;
  }
  virtual HostHandle RadarTargetByCallsign(const char* callsign) {
    (void)callsign;
    return nullptr;
  }
  virtual HostHandle RadarTargetAsel() { return nullptr; }
  virtual void SetAselTarget(HostHandle target) { (void)target; }
  virtual const char* TargetCallsign(HostHandle) { return nullptr; }
  // The target's current position report, or nullptr when it has none.
  virtual HostHandle TargetPosition(HostHandle) { return nullptr; }
  virtual HostHandle TargetFlightPlan(HostHandle) { return nullptr; }
  virtual bool PositionLatLon(HostHandle, double* latitude, double* longitude) {
    (void)latitude, (void)longitude;
    return false;
  }
  virtual int PositionPressureAltitude(HostHandle) { return 0; }
  virtual int PositionFlightLevel(HostHandle) { return 0; }
  virtual int PositionGroundSpeed(HostHandle) { return 0; }
  virtual int PositionHeading(HostHandle) { return 0; }
  virtual int PositionHeadingTrueNorth(HostHandle) { return 0; }
  virtual int PositionReceivedTime(HostHandle) { return 0; }

  // --- flight plans ---
  virtual HostHandle FlightPlanByCallsign(const char* callsign) {
    (void)callsign;
    return nullptr;
  }
  virtual HostHandle FlightPlanAsel() { return nullptr; }
  virtual HostHandle FlightPlanTarget(HostHandle) { return nullptr; }
  virtual const char* FlightPlanCallsign(HostHandle) { return nullptr; }
  virtual const char* FlightPlanGroundState(HostHandle) { return nullptr; }
  // The flight plan's data block, or nullptr when none was received.
  virtual HostHandle FlightPlanData(HostHandle) { return nullptr; }
  virtual const char* DataOrigin(HostHandle) { return nullptr; }
  virtual const char* DataDestination(HostHandle) { return nullptr; }
  virtual const char* DataAircraftType(HostHandle) { return nullptr; }
  virtual char DataWakeCategory(HostHandle) { return 0; }
  virtual const char* DataDepartureRunway(HostHandle) { return nullptr; }
  virtual const char* DataArrivalRunway(HostHandle) { return nullptr; }

  // --- popups ---
  virtual void OpenPopupList(CPlugIn* plugIn, RECT area, const char* title, int columns) {
    (void)plugIn, (void)area, (void)title, (void)columns;
  }
  virtual void AddPopupListElement(CPlugIn* plugIn, const char* text1, const char* text2,
                                   int functionId, bool selected, int checked, bool disabled,
                                   bool fixed) {
    (void)plugIn, (void)text1, (void)text2, (void)functionId, (void)selected, (void)checked,
        (void)disabled, (void)fixed;
  }
  virtual void OpenPopupEdit(CPlugIn* plugIn, RECT area, int functionId,
                             const char* initialValue) {
    (void)plugIn, (void)area, (void)functionId, (void)initialValue;
  }

  // --- radar screens ---
  virtual CPlugIn* ScreenPlugIn(const CRadarScreen* screen) {
    (void)screen;
    return nullptr;
  }
  virtual void AddScreenObject(CRadarScreen* screen, int objectType, const char* objectId,
                               RECT area, bool moveable, const char* message) {
    (void)screen, (void)objectType, (void)objectId, (void)area, (void)moveable, (void)message;
  }
  virtual RECT GetRadarArea(const CRadarScreen* screen) {
    (void)screen;
    return RECT{0, 0, 0, 0};
  }
  virtual RECT GetToolbarArea(const CRadarScreen* screen) {
    (void)screen;
    return RECT{0, 0, 0, 0};
  }
  virtual void RequestRefresh(CRadarScreen* screen) { (void)screen; }
  virtual POINT PositionToPixel(const CRadarScreen* screen, double latitude, double longitude) {
    (void)screen, (void)latitude, (void)longitude;
    return POINT{0, 0};
  }
  virtual void PixelToPosition(const CRadarScreen* screen, POINT pt, double* latitude,
                               double* longitude) {
    (void)screen, (void)pt, (void)latitude, (void)longitude;
  }
};

}  // namespace RevaDiridPlugIn
