// Follow-the-greens records of the host thread (the service's FTG state is in
// state/ftg_state.h): a drawn route not yet delivered (draft), the standard
// route last sent for a flight, a saved stopped route, a flight's note and
// its tag label. Flight keys are ICAO "|" callsign.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/ftg_state.h"

// A route drawn on this scope that the service has not confirmed yet.
struct FtgDraft {
  std::uint64_t runwayRevision = 0;
  std::uint64_t sendId = 0;  // 0 while only local
  std::vector<std::int32_t> edges;
  double endM = -1.0;
  double endMarkLat = 0.0;
  double endMarkLon = 0.0;
  double endMarkBearing = 0.0;
  std::string netRev;
  std::vector<std::string> vias;
  bool viasDrawn = false;
  std::int32_t createdAt = 0;  // wall-clock seconds
  bool accepted = false;
  bool sendFailed = false;  // the route op came back held or failed: local again
  bool onItsWay = false;    // the worker took the op
};

// The standard route last sent for a flight, so that EDIT can reopen it.
struct FtgRememberedRoute {
  std::int32_t stdIndex = -1;  // -1 none
  std::string endHold;         // the bar of the holding point it ends at; "" none
  std::string joinLabel;       // "" shows as "as sent"
  std::string joinStartNode;
  std::vector<std::string> vias;  // drawn by the controller
  std::vector<std::int32_t> edges;
  std::uint64_t runwayRevision = 0;
};

// What a STOP saved so that GO can resume the route.
struct FtgStopSaved {
  std::string netRev;
  std::vector<std::int32_t> edges;
  double endM = -1.0;
  std::uint64_t runwayRevision = 0;
  std::uint64_t seq = 0;       // sequence number when saved
  std::uint64_t reserved = 0;  // first pending-operation id
  std::uint64_t sendId = 0;    // second pending-operation id: the draft's send id
  std::shared_ptr<FtgStopSaved> serverRoute;  // backup: the service's route at the stop
};

// The note the FTG session panel shows for a flight.
struct FtgNote {
  std::string text;
  std::int32_t kind = 0;
};

// What a flight's FTG tag items show, rebuilt on every timer call.
struct FtgStatusLabel {
  std::string text;         // "FTG status" item
  std::string route;        // "FTG route" item; empty: the host keeps its own
  std::uint32_t colour = 0;  // COLORREF of the label
  bool applyColour = false;
  bool blinks = false;       // alternates with blinkColour from one timer call to the next
  std::uint32_t blinkColour = 0;
  std::int32_t routeKind = 0;  // 0 none, 1 the service's route, 2 a draft, 3 a saved stop
  std::string airport;         // whose FTG state made the label
};
