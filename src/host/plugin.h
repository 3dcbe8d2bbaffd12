// CVrnPlugIn: the one plug-in object the host drives. Its callbacks run on the
// host thread; construction starts the two worker threads, destruction stops
// them and releases this scope's claims.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/host/RevaDiridPlugIn.h"

class CVrnPlugIn : public RevaDiridPlugIn::CPlugIn {
 public:
  CVrnPlugIn();
  ~CVrnPlugIn() override;

  RevaDiridPlugIn::CRadarScreen* OnScreenCreate(const char* displayName, bool needRadarContent,
                                                bool geoReferenced, bool canBeSaved,
                                                bool canBeCreated) override;
  bool OnChatCommand(const char* line) override;
  void OnTagItemRequest(RevaDiridPlugIn::CFlightPlan flightPlan,
                        RevaDiridPlugIn::CRadarTarget target, int itemCode, int tagData,
                        char itemString[16], int* colorCode, COLORREF* rgb,
                        double* fontSize) override;
  void OnTagFunction(int functionId, const char* itemString, POINT pt, RECT area) override;
  void OnRunwaySetupChanged() override;
  void OnHostTimer() override;

  // Loads the token file and settings.json and applies them (first timer call
  // and ".vrn reload").
  void ReloadSettings();
  // Reloads settings.json when its stamp changed and stayed changed for two
  // calls (every timer call).
  void WatchSettingsFile();

  // --- members, host thread only ---
  std::unordered_map<std::string, double> ftgRollingWindow;  // follow-the-greens working table
  std::uint64_t lastChangeCounter = 0;  // changeCounter when the screens were last refreshed
  std::int64_t appliedPinnedGeneration = 0;  // server-pinned settings last applied
  bool loaded = false;                  // the first timer call has loaded settings and airports
  int timerCalls = 0;                   // 0..4; airports are re-read every fifth call
  bool wasEligible = false;             // controllerEligible at the previous timer call
  bool versionNoticeShown = false;
  std::uint64_t leadOnAlignmentRevision = 0;          // map revision at the last alignment

 private:
  void HostTimerBody();
  void RunwaySetupChangedBody();
};

// The one plug-in object, from RevaDiridPlugInInit to RevaDiridPlugInExit.
// Host thread only.
extern CVrnPlugIn* pluginInstance;

// The tag item types and tag functions registered with the host, in order.
struct TagRegistration {
  int code;
  const char* name;
};
extern const TagRegistration kTagItemTypes[2];
extern const TagRegistration kTagFunctions[19];
