// The service's follow-the-greens model: how the FTG operations a scope
// posts change an airport's FTG state document (the one "/api/ftg/<ICAO>"
// serves and the event lane carries), and the test controls that act for the
// pilot or another controller. README.md ("Follow-the-greens") tells the
// rules. Every function that takes an AirportState or ServiceState expects
// the caller to hold stateMutex.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "localservice/ftg_airport_model.h"

struct AirportState;
struct ServiceState;
struct ApiReply;

// The operations kept in ServiceState::ftgOperations, newest last.
inline constexpr std::size_t kKeptFtgOperations = 1000;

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
