// The service's follow-the-greens model: how the FTG operations a scope
// posts change an airport's FTG state document (the one "/api/ftg/<ICAO>"
// serves and the event lane carries), and the test controls that act for the
// pilot or another controller. README.md ("Follow-the-greens") tells the
// rules. Every function that takes an AirportState or ServiceState expects
// the caller to hold stateMutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

struct AirportState;
struct PublishedTaxiNetwork;
struct ServiceState;
struct ApiReply;

// The lit stretch of a flight's route a "window" operation asked for.
struct FtgWindowRecord {
  double s0 = 0.0;
  double s1 = 0.0;
  std::string holdBar;
};

// What an airport's FTG operations keep beside its state document.
struct FtgAirportModel {
  // How a new request is answered: "accept" (the pilot accepts at once),
  // "wait" (it waits in "requests" for a test control) or "decline".
  std::string requestMode = "accept";
  std::map<std::string, FtgWindowRecord> windows;  // by callsign
  std::map<std::int32_t, bool> greenSwitches;      // edges "/greens" switched, by id
};

// The operations kept in ServiceState::ftgOperations, newest last.
inline constexpr std::size_t kKeptFtgOperations = 1000;

// The FTG state document an airport starts with: available, no flights, and
// the revisions of its taxi network when it has one.
nlohmann::json InitialFtgDocument(const PublishedTaxiNetwork& network);

// The outcome of one operation: a status and, for a refusal, the error text.
struct FtgOperationResult {
  int status = 200;
  std::string error;
};

// Applies the operation `operation` ("request", "route", "window",
// "handoff", "handoff/respond", "adopt", "greens") with its body to the
// airport, as `account` asked it. A refusal changes nothing.
FtgOperationResult ApplyFtgOperation(AirportState& airport, const std::string& operation, const nlohmann::json& body);

// "/_test/act" actions: {"action":"ftgRequests","icao","mode"},
// {"action":"ftgAccept","icao","callsign","by"?},
// {"action":"ftgDecline","icao","callsign"},
// {"action":"ftgHandoff","icao","callsign","to"},
// {"action":"ftgPilot","icao","callsign","disc"},
// {"action":"ftgNetwork","icao","network"}. False with the reason in `reply`
// when refused.
bool ActFtgRequests(ServiceState& state, const nlohmann::json& body, ApiReply& reply);
bool ActFtgAccept(ServiceState& state, const nlohmann::json& body, ApiReply& reply);
bool ActFtgDecline(ServiceState& state, const nlohmann::json& body, ApiReply& reply);
bool ActFtgHandoff(ServiceState& state, const nlohmann::json& body, ApiReply& reply);
bool ActFtgPilot(ServiceState& state, const nlohmann::json& body, ApiReply& reply);
bool ActFtgNetwork(ServiceState& state, const nlohmann::json& body, ApiReply& reply);

// The airport's FTG model for "/_test/state".
nlohmann::json DumpFtgModel(const FtgAirportModel& model);
