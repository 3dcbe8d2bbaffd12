// The FTG tag items' texts and colours, worked out once per timer call: an
// FtgStatusLabel per callsign with FTG state here (a request, a session, a
// refusal, a draft, a route being edited) and a tag check for the pilots of
// the service's pilot client. The host asks for tag items many times a
// second; it only looks them up (host/tags.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ftg/session/ftg_records.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "state/ftg_state.h"

// The tables the tag callbacks look up, rebuilt whole by
// UpdateFtgStatusLabels on the same thread, so reading them needs no lock.
// Host thread only.
extern std::unordered_map<std::string, FtgStatusLabel> ftgStatusLabels;  // callsign -> label
extern std::unordered_map<std::string, std::int32_t> ftgTagChecks;       // callsign -> 2+ checked

// A controller's callsign as a label shows it: the part after the first "_"
// (all of it without one), cut to `maxLength` characters.
std::string ShortAtcName(const std::string& callsign, std::size_t maxLength);

// Edge id -> taxiway name, of the edges that have one; per airport.
using EdgeNames = std::unordered_map<std::int32_t, std::string>;
using AirportEdgeNames = std::unordered_map<std::string, EdgeNames>;

// The taxiways of a route in order, each name once, blank-separated, cut to
// 15 characters once that is reached; "" when the airport has no names.
std::string BuildFtgRouteText(const AirportEdgeNames& names, const std::string& icao,
                              const std::vector<std::int32_t>& edges);

// What the labels need of one airport's FTG state, in the state's order.
struct FtgLabelFlight {
  std::string callsign;
  FtgSession session;  // empty when the state has none
  std::vector<std::int32_t> route;  // the service's route; empty: none
};
struct FtgLabelAirport {
  std::string icao;
  std::vector<FtgLabelFlight> active;
  std::vector<std::pair<std::string, std::string>> requests;  // callsign, who asked ("" unknown)
  std::vector<std::string> declined;
};

// The route builder's flight while a route is edited or built by clicks.
struct FtgLabelEditing {
  bool editing = false;  // a preview is edited or nodes are picked
  std::string callsign;
  std::string icao;
};

// Everything one build reads.
struct FtgLabelInputs {
  std::vector<FtgLabelAirport> airports;  // in ftgStateByAirport's order
  std::string myCallsign;
  const std::unordered_map<std::string, FtgDraft>* drafts = nullptr;
  const std::unordered_map<std::string, FtgStopSaved>* stops = nullptr;
  const std::unordered_map<std::string, double>* atEndSince = nullptr;
  // Flight keys whose greens cannot follow: the route names edges the
  // network lacks ("OFFNET").
  const std::unordered_map<std::string, std::string>* offNetwork = nullptr;
  FtgLabelEditing editing;
  double now = 0.0;               // NowSeconds
  std::int32_t wallClock = 0;     // WallClockSeconds
};

// Route texts are looked up through this, so that a route's text is worked
// out once while its edges and the airport's names stay the same.
class FtgRouteTexts {
 public:
  explicit FtgRouteTexts(const AirportEdgeNames& names) : names_(names) {}
  // `key` names the route's owner (flight key and kind) for the memory.
  const std::string& Of(const std::string& key, const std::string& icao, const std::vector<std::int32_t>& edges,
                        std::uint64_t namesVersion);
  // A build asks between these; texts it did not ask for are forgotten.
  void StartPass() { ++pass_; }
  void EndPass();

 private:
  struct Entry {
    std::vector<std::int32_t> edges;
    std::uint64_t namesVersion = 0;
    std::uint64_t pass = 0;
    std::string text;
  };
  const AirportEdgeNames& names_;
  std::unordered_map<std::string, Entry> memory_;
  std::uint64_t pass_ = 0;
};

// The labels of one call, by callsign; the first airport to label a callsign
// wins. `namesVersion` moves whenever `texts`' names changed. Pure but for
// the memory of `texts`.
std::unordered_map<std::string, FtgStatusLabel> BuildFtgStatusLabels(const FtgLabelInputs& inputs,
                                                                     FtgRouteTexts& texts,
                                                                     std::uint64_t namesVersion);

// Rebuilds ftgStatusLabels, and ftgTagChecks when the pilot roster changed.
// With more than kFtgAskEachUpTo flights in the service's state only those
// on the radar are labelled (the host asks for no other tag). Host thread;
// takes stateMutex only to copy its inputs, so the caller must not hold it.
void UpdateFtgStatusLabels(RevaDiridPlugIn::CPlugIn& plugin);

// Forgets both tables and what their build keeps between calls. For tests.
// Host thread.
void ResetFtgStatusLabelMemory();
