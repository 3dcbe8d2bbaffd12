// The RevaDirid plug-in interface: the classes a plug-in derives from and the
// small handles the host hands out. Every non-virtual service forwards to the
// HostServices object that the host process installed (HostServices.h), so the
// plug-in never knows whether it runs in the simulated host or in a test.
//
// Handles (CFlightPlan, CRadarTarget, CSectorElement, CController, ...) are
// values holding an opaque host pointer; they stay valid until the host thread
// returns from the callback that obtained them.
#pragma once

#include <cstdint>

#include "platform/gdi/wintypes.h"
#include "platform/host/host_types.h"

namespace RevaDiridPlugIn {

class HostServices;

constexpr int COMPATIBILITY_CODE = 16;

// SectorFileElementSelectFirst / Next
constexpr int SECTOR_ELEMENT_AIRPORT = 3;
constexpr int SECTOR_ELEMENT_RUNWAY = 4;
constexpr int SECTOR_ELEMENT_GEO = 13;
constexpr int SECTOR_ELEMENT_REGIONS = 19;

// OnTagItemRequest colour codes
constexpr int TAG_COLOR_DEFAULT = 0;
constexpr int TAG_COLOR_RGB_DEFINED = 1;

// Mouse buttons of the screen-object callbacks
constexpr int BUTTON_LEFT = 1;
constexpr int BUTTON_MIDDLE = 2;
constexpr int BUTTON_RIGHT = 3;

// Refresh phases of CRadarScreen::OnScreenRefresh
constexpr int REFRESH_PHASE_BACK_BITMAP = 0;
constexpr int REFRESH_PHASE_BEFORE_TAGS = 1;
constexpr int REFRESH_PHASE_AFTER_TAGS = 2;
constexpr int REFRESH_PHASE_AFTER_LISTS = 3;

// Installs the host's services; the host calls this before it loads a plug-in.
// nullptr restores the built-in services that answer "nothing" to every query.
void InstallHostServices(HostServices* services);
HostServices& Host();

class CPosition {
 public:
  double m_Latitude = 0.0;
  double m_Longitude = 0.0;

  // Great-circle distance in nautical miles.
  double DistanceTo(const CPosition& other) const;
  // True bearing in degrees, 0..360.
  double DirectionTo(const CPosition& other) const;
};

class CController {
 public:
  CController() = default;
  explicit CController(HostHandle h) : m_Handle(h) {}
  bool IsValid() const { return m_Handle != nullptr; }
  const char* GetCallsign() const;
  const char* GetFullName() const;
  bool IsController() const;
  int GetFacility() const;
  int GetRating() const;
  HostHandle Handle() const { return m_Handle; }

 private:
  HostHandle m_Handle = nullptr;
};

class CFlightPlanData {
 public:
  CFlightPlanData() = default;
  explicit CFlightPlanData(HostHandle h) : m_Handle(h) {}
  bool IsReceived() const { return m_Handle != nullptr; }
  const char* GetOrigin() const;
  const char* GetDestination() const;
  const char* GetAircraftFPType() const;
  char GetAircraftWtc() const;
  const char* GetDepartureRwy() const;
  const char* GetArrivalRwy() const;

 private:
  HostHandle m_Handle = nullptr;
};

class CRadarTarget;

class CFlightPlan {
 public:
  CFlightPlan() = default;
  explicit CFlightPlan(HostHandle h) : m_Handle(h) {}
  bool IsValid() const { return m_Handle != nullptr; }
  const char* GetCallsign() const;
  const char* GetGroundState() const;
  CFlightPlanData GetFlightPlanData() const;
  CRadarTarget GetCorrelatedRadarTarget() const;
  HostHandle Handle() const { return m_Handle; }

 private:
  HostHandle m_Handle = nullptr;
};

class CRadarTargetPositionData {
 public:
  CRadarTargetPositionData() = default;
  explicit CRadarTargetPositionData(HostHandle h) : m_Handle(h) {}
  bool IsValid() const { return m_Handle != nullptr; }
  CPosition GetPosition() const;
  int GetPressureAltitude() const;
  int GetFlightLevel() const;
  int GetReportedGS() const;
  int GetReportedHeading() const;
  int GetReportedHeadingTrueNorth() const;
  // Seconds since the host received this position report.
  int GetReceivedTime() const;

 private:
  HostHandle m_Handle = nullptr;
};

class CRadarTarget {
 public:
  CRadarTarget() = default;
  explicit CRadarTarget(HostHandle h) : m_Handle(h) {}
  bool IsValid() const { return m_Handle != nullptr; }
  const char* GetCallsign() const;
  CRadarTargetPositionData GetPosition() const;
  CFlightPlan GetCorrelatedFlightPlan() const;
  int GetGS() const;
  HostHandle Handle() const { return m_Handle; }

 private:
  HostHandle m_Handle = nullptr;
};

class CSectorElement {
 public:
  CSectorElement() = default;
  explicit CSectorElement(HostHandle h) : m_Handle(h) {}
  bool IsValid() const { return m_Handle != nullptr; }
  int GetElementType() const;
  const char* GetName() const;
  const char* GetAirportName() const;
  // Runway ends are index 0 and 1.
  const char* GetRunwayName(int index) const;
  bool IsElementActive(bool departure, int index = 0) const;
  // Fills the index-th point of the element; false when it has none.
  bool GetPosition(CPosition* position, int index) const;
  HostHandle Handle() const { return m_Handle; }

 private:
  HostHandle m_Handle = nullptr;
};

// The plug-in base class. A plug-in derives from it and hands one instance to
// the host from RevaDiridPlugInInit.
class CPlugIn {
 public:
  CPlugIn(int compatibility, const char* name, const char* version, const char* author,
          const char* licence);
  virtual ~CPlugIn();
  CPlugIn(const CPlugIn&) = delete;
  CPlugIn& operator=(const CPlugIn&) = delete;

  // --- host services ---
  const char* GetPlugInName() const;
  void DisplayUserMessage(const char* handler, const char* sender, const char* message,
                          bool showHandler, bool showUnread, bool showUnreadEvenIfBusy,
                          bool startFlashing, bool needConfirmation);
  void RegisterTagItemType(const char* name, int code);
  void RegisterTagItemFunction(const char* name, int code);
  CController ControllerMyself();
  int GetConnectionType();
  void SelectActiveSectorfile();
  CSectorElement SectorFileElementSelectFirst(int elementType);
  CSectorElement SectorFileElementSelectNext(CSectorElement previous, int elementType);
  CRadarTarget RadarTargetSelectFirst();
  CRadarTarget RadarTargetSelectNext(CRadarTarget previous);
  CRadarTarget RadarTargetSelect(const char* callsign);
  CRadarTarget RadarTargetSelectASEL();
  CFlightPlan FlightPlanSelectASEL();
  CFlightPlan FlightPlanSelect(const char* callsign);
  void SetASELAircraft(CFlightPlan flightPlan);
  void SetASELAircraft(CRadarTarget target);
  void OpenPopupList(RECT area, const char* title, int columns);
  void AddPopupListElement(const char* text1, const char* text2, int functionId,
                           bool selected = false, int checked = 0, bool disabled = false,
                           bool fixed = false);
  void OpenPopupEdit(RECT area, int functionId, const char* initialValue);

  // --- callbacks, in the host's order; the defaults are the host's own ---
  virtual void OnControllerPositionUpdate(CController) {}
  virtual void OnControllerDisconnect(CController) {}
  virtual void OnRadarTargetPositionUpdate(CRadarTarget) {}
  virtual void OnFlightPlanDisconnect(CFlightPlan) {}
  virtual void OnFlightPlanFlightPlanDataUpdate(CFlightPlan) {}
  virtual void OnPlaneInformationUpdate(const char*, const char*, const char*) {}
  virtual void OnFlightPlanControllerAssignedDataUpdate(CFlightPlan, int) {}
  virtual void OnFlightPlanFlightStripPushed(CFlightPlan, const char*, const char*) {}
  // A new radar display; the host owns the returned screen until OnScreenClose.
  virtual CRadarScreen* OnScreenCreate(const char* displayName, bool needRadarContent,
                                       bool geoReferenced, bool canBeSaved, bool canBeCreated) {
    (void)displayName, (void)needRadarContent, (void)geoReferenced, (void)canBeSaved,
        (void)canBeCreated;
    return nullptr;
  }
  // A typed chat line; true when the plug-in took it.
  virtual bool OnChatCommand(const char* line) {
    (void)line;
    return false;
  }
  virtual void OnCompileFrequencyChat(const char*, double, const char*) {}
  virtual void OnCompilePrivateChat(const char*, const char*, const char*) {}
  // itemString holds 16 characters (15 and the terminating zero).
  virtual void OnTagItemRequest(CFlightPlan flightPlan, CRadarTarget target, int itemCode,
                                int tagData, char itemString[16], int* colorCode, COLORREF* rgb,
                                double* fontSize) {
    (void)flightPlan, (void)target, (void)itemCode, (void)tagData, (void)itemString,
        (void)colorCode, (void)rgb, (void)fontSize;
  }
  virtual void OnRefreshFpListContent(void*) {}
  virtual void OnNewMetarReceived(const char*, const char*) {}
  virtual void OnTagFunction(int functionId, const char* itemString, POINT pt, RECT area) {
    (void)functionId, (void)itemString, (void)pt, (void)area;
  }
  virtual void OnRunwaySetupChanged() {}
  virtual void OnHostTimer() {}
  virtual void OnVoiceTransmitStarted(bool) {}
  virtual void OnVoiceTransmitEnded(bool) {}
  virtual void OnVoiceReceiveStarted(void*) {}
  virtual void OnVoiceReceiveEnded(void*) {}

 private:
  const char* m_Name;
};

// One radar display. The plug-in creates it in OnScreenCreate; the host owns
// it until OnScreenClose, in which the screen frees itself.
class CRadarScreen {
 public:
  CRadarScreen();
  CRadarScreen(const CRadarScreen&) = delete;
  CRadarScreen& operator=(const CRadarScreen&) = delete;

  // --- host services ---
  CPlugIn* GetPlugIn() const;
  void AddScreenObject(int objectType, const char* objectId, RECT area, bool moveable,
                       const char* message);
  RECT GetRadarArea() const;
  RECT GetToolbarArea() const;
  void RequestRefresh();
  POINT ConvertCoordFromPositionToPixel(CPosition position) const;
  CPosition ConvertCoordFromPixelToPosition(POINT point) const;

  // --- callbacks, in the host's order; the defaults are the host's own ---
  virtual void OnAsrContentLoaded(bool loaded) { (void)loaded; }
  virtual void OnAsrContentToBeSaved() {}
  virtual void OnScreenRefresh(HDC hdc, int phase) { (void)hdc, (void)phase; }
  // The host is done with the screen; the screen frees itself here.
  virtual void OnScreenClose() {}
  virtual void OnControllerPositionUpdate(CController) {}
  virtual void OnControllerDisconnect(CController) {}
  virtual void OnRadarTargetPositionUpdate(CRadarTarget) {}
  virtual void OnFlightPlanDisconnect(CFlightPlan) {}
  virtual void OnFlightPlanFlightPlanDataUpdate(CFlightPlan) {}
  virtual void OnFlightPlanControllerAssignedDataUpdate(CFlightPlan, int) {}
  virtual void OnFlightPlanFlightStripPushed(CFlightPlan, const char*, const char*) {}
  virtual bool OnCompileCommand(const char*) { return false; }
  virtual void OnScreenObjectHover(int objectType, const char* objectId, POINT pt, RECT area) {
    (void)objectType, (void)objectId, (void)pt, (void)area;
  }
  virtual void OnButtonDownScreenObject(int, const char*, POINT, RECT, int) {}
  virtual void OnButtonUpScreenObject(int, const char*, POINT, RECT, int) {}
  virtual void OnScreenObjectClick(int objectType, const char* objectId, POINT pt, RECT area,
                                   int button) {
    (void)objectType, (void)objectId, (void)pt, (void)area, (void)button;
  }
  virtual void OnDoubleClickScreenObject(int, const char*, POINT, RECT, int) {}
  // One drag step; the last one comes with released true.
  virtual void OnScreenObjectDrag(int objectType, const char* objectId, POINT pt, RECT area,
                                  bool released) {
    (void)objectType, (void)objectId, (void)pt, (void)area, (void)released;
  }
  virtual void OnFunctionCall(int, const char*, POINT, RECT) {}

 protected:
  // A screen is freed only by itself, from OnScreenClose.
  virtual ~CRadarScreen();
};

}  // namespace RevaDiridPlugIn
