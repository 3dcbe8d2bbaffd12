// Follow-the-greens records that cross into the host timer: the service's FTG
// state of an airport, a drawn route not yet delivered (draft), a saved
// stopped route and a flight's note. Flight keys are ICAO "|" callsign.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One FTG session of an airport's state, by callsign.
struct FtgSession {
  std::string by;    // controlling controller's callsign
  std::string ho;    // handoff offered to
  std::string stop;  // "" running, "stop" stopped, else the reason
  std::string plat;
  std::string pub;
  bool disc = false;
  bool orphan = false;
};

// An airport's FTG state as the service last reported it.
struct FtgServerState {
  bool available = true;
  std::string rev;
  std::string esGeom;
  std::unordered_map<std::string, FtgSession> sessions;
  std::unordered_map<std::string, std::string> scenery;
  std::vector<std::string> atcs;
  std::vector<std::string> requests;  // callsigns waiting for FTG
  std::vector<std::string> active;    // callsigns with an accepted session
  std::vector<std::string> declined;
  std::unordered_map<std::string, std::string> reqBy;
  std::unordered_set<std::int32_t> greens;
  std::unordered_map<std::string, std::vector<std::int32_t>> routes;  // callsign -> edge ids
  std::unordered_map<std::string, double> ends;
};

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
  std::int32_t routeKind = 0;  // 2, 3 or other: picks the route item's colours
};
