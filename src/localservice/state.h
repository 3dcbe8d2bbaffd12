// The service's whole protocol state, in memory, under one mutex. Handlers
// lock `stateMutex`, read or change, build their reply, unlock. Every
// function below that takes a ServiceState (or a part of one) expects the
// caller to hold `stateMutex`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "localservice/airport_data.h"
#include "localservice/ftg_airport_model.h"
#include "localservice/panel.h"

// The live lighting of one airport.
struct AirportState {
  const AirportData* data = nullptr;
  nlohmann::json lights = nlohmann::json::object();  // light-status name -> bool
  std::map<std::string, bool> ihpOverride;           // IHP record id -> forced on/off
  std::set<std::string> inop;                        // names out of service
  bool lvp = false;
  std::map<std::string, bool> leadOffRows;           // lead-off row id -> inhibited, as last switched
  // Moves with every change of its lights, LVP, claims and FTG state: the
  // revision of its event lane.
  std::uint64_t revision = 1;
  std::string mapRevision;                           // the map's revision as served ("mapRev")
  // The airport-map document as served (it carries the live "lvp" and
  // "inop"), rebuilt when those change.
  std::string holdsText;
  std::string holdsEtag;
  bool holdsStale = true;
  // The airport's follow-the-greens state document, served by
  // "/api/ftg/<ICAO>" and carried by the event lane as "ftg"; "/_test/act"
  // sets it. Its entity tag moves with ftgVersion.
  nlohmann::json ftg = InitialFtgState();
  std::uint64_t ftgVersion = 1;
  // What the FTG operations keep beside the document (ftg_airport_model.h).
  FtgAirportModel ftgModel;
  // The taxi network published now: the airport's taxinet.json until a
  // test control publishes another.
  PublishedTaxiNetwork taxiNetwork;

  static nlohmann::json InitialFtgState() {
    return {{"available", true}, {"rev", nullptr},   {"esGeom", nullptr},
            {"sessions", nlohmann::json::object()},  {"atcs", nlohmann::json::array()},
            {"requests", nlohmann::json::array()},   {"active", nlohmann::json::array()},
            {"declined", nlohmann::json::array()},   {"reqBy", nlohmann::json::object()},
            {"greens", nlohmann::json::object()},    {"routes", nlohmann::json::object()},
            {"ends", nlohmann::json::object()}};
  }
};

struct Claim {
  std::string icao;
  std::string runway;
  std::string kind;      // "bar", "thl", "rel"
  std::string account;   // who holds it
  std::string callsign;
  std::string scope;     // the radar scope that claimed it ("" when unknown)
};

struct TokenEntry {
  std::string callsign;
  std::string account;
  std::string state;  // "valid", "refused", "revoked"
};

// One device link (browser sign-in) as "/api/link/start" opened it.
struct DeviceLink {
  std::string code;
  std::string secret;
  std::string shortCode;
  std::string label;
  std::string verdict = "pending";  // "pending", "approve", "refuse", "expire", "delivered"
  std::string token;                // handed over with "approve"
  std::chrono::steady_clock::time_point started;
};

struct ServiceState {
  explicit ServiceState(const std::vector<AirportData>& airportData);

  std::mutex stateMutex;
  // Broadcast after every change of an airport and when the service stops,
  // for requests that wait for news. Used with stateMutex.
  std::condition_variable changed;
  // The service is stopping: held requests answer now. Guarded by stateMutex.
  bool stopping = false;
  // Moved by "POST /_test/faults/release": the fault delays running then end
  // at once. Guarded by stateMutex.
  std::uint64_t delaysReleased = 0;

  // Everything below is guarded by stateMutex.
  std::map<std::string, AirportState> airports;  // by upper-case ICAO code
  std::vector<Claim> claims;
  std::map<std::string, TokenEntry> tokens;
  std::vector<DeviceLink> links;  // in the order they started
  // What the plug-in is sent as its configuration, its lead-on tuning and the
  // pilot-client roster; "/_test/act" sets them.
  nlohmann::json config = nlohmann::json::object();
  std::string configRevision = "1";
  nlohmann::json leadParams = nlohmann::json::object();
  std::string leadParamsRevision = "1";
  nlohmann::json pilotCallsigns = nlohmann::json::array();
  nlohmann::json ftgCapableCallsigns = nlohmann::json::array();
  std::uint64_t revisionCounter = 1;  // the next revision a "config" or "leadparams" act without "rev" gets is +1
  std::string version = "1.6.2";
  // THL frames documents received, per airport (upper-case code), oldest
  // first; only the newest kKeptThlFrames of each are kept.
  std::map<std::string, std::vector<nlohmann::json>> thlFrames;
  // The state push: the last document each account posted, and how many
  // were posted in all.
  std::map<std::string, nlohmann::json> esStates;
  std::uint64_t esStatePosts = 0;
  // What the state push answers beside "ok": "hideBars" unless null, and
  // "vaccRev" while pinned settings are announced.
  nlohmann::json hideBars = nullptr;
  std::string vaccRevision;
  bool vaccAnnounced = false;
  // The body "/api/es/vacc" serves (any JSON; its string "rev" is its
  // entity tag).
  nlohmann::json vaccDocument = nlohmann::json{{"rev", nullptr}};
  PanelState panel;
  // Every FTG operation received, oldest first (ftg_model.h).
  std::vector<nlohmann::json> ftgOperations;
  // The longest an event-lane poll is held, in seconds; "/_test/act" raises
  // it for a test whose set-up may outlast the usual limit.
  int longestPollHoldSeconds = 30;
};

inline constexpr std::size_t kKeptThlFrames = 64;

// The airport with that code (any case), or nullptr. Caller holds stateMutex.
AirportState* FindAirport(ServiceState& state, const std::string& icao);

// Records a change of the airport's lighting: moves its revision and wakes
// waiters. Caller holds stateMutex.
void NoteLightingChanged(ServiceState& state, AirportState& airport);

// Records a change of the claims (or other news) of the airport with that
// code: moves its revision and wakes waiters; an unknown code does nothing.
// Caller holds stateMutex.
void NoteAirportChanged(ServiceState& state, const std::string& icao);

// The claim of that runway and kind at the airport, or nullptr. Caller holds
// stateMutex.
const Claim* FindClaim(const ServiceState& state, const std::string& icao,
                       const std::string& runway, const std::string& kind);

// The link with that code (or, with `byShortCode`, that short code), or
// nullptr. Caller holds stateMutex.
DeviceLink* FindLink(ServiceState& state, const std::string& code, bool byShortCode);

// The whole state as one JSON document (for the test controls). Caller holds
// stateMutex.
nlohmann::json DumpServiceState(const ServiceState& state);
