// Small readers of the service's replies and builders of request parts, used
// inside the worker's passes. The readers never throw: a member of the wrong
// shape leaves the target unchanged or the result empty. Pure unless noted.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/records.h"

// A lead-on line as the service's view of the map draws it.
struct EsViewLead {
  std::vector<LatLon> points;
  double s1 = -1.0;  // -1: no usable value
  double s2 = -1.0;
};

// What ReadEsView collects for a pass.
struct EsViewTables {
  std::unordered_set<std::string> staleAirports;                      // ICAO codes
  std::unordered_map<std::string, std::vector<LatLon>> idPoints;       // key(ICAO, bar id)
  std::unordered_map<std::string, EsViewLead> leads;                  // key(ICAO, lead-on id)
};

// True when `airport` names an entry of activeAirports after NormalizeIcao.
// Caller holds stateMutex.
bool IsActiveAirport(const std::string& airport);

// Stores the member `key` of `object` into `target` when it is a number within
// [lower, upper]; otherwise `target` keeps its value.
void ReadRangedNumber(const nlohmann::json& object, double& target, const std::string& key, double lower,
                      double upper);

// The member `key` as a double when it is a number of 0 or more; else -1.
double ReadNonNegativeNumber(const nlohmann::json& object, const std::string& key);

// An array of at least two [a, b, ...] pairs of numbers as (a, b) pairs; any
// other element, or fewer than two pairs, gives an empty list.
std::vector<LatLon> ReadPointList(const nlohmann::json& value);

// A point as [lat, lon, ...] or {"lat", "lon"}; false (point untouched) when
// it is neither or a coordinate is missing or not a number.
bool ReadLatLon(const nlohmann::json& value, LatLon& point);

// Adds key(airport, name) for every INOP name of the document's "inop": each
// text of an array; each member of an object that is not false.
void ReadInopKeys(std::unordered_set<std::string>& target, const nlohmann::json& document,
                  const std::string& airport);

// Reads the document's "esView" object: "stale" (a non-zero integer or true)
// marks the airport; "ids" gives bar points and "lead" lead-on lines (points,
// or {"pts", "s1", "s2"}), each under key(airport, member name), replacing an
// earlier entry. An empty point list is not stored.
void ReadEsView(EsViewTables& tables, const nlohmann::json& document, const std::string& airport);

// ---------------------------------------------------------------- small answers

// A reply's body as a JSON document; nothing when it does not parse.
std::optional<nlohmann::json> ParseReply(const std::string& body);

// The "error" text of a reply that is a JSON object with a string "error",
// made fit for the chat and the log (CleanServiceText: no control bytes, at
// most kServiceTextCap bytes); "" for anything else (no answer, not JSON,
// another type).
std::string ReplyErrorText(const std::string& body);

// Why a post did not take, for the log and the chat: "HTTP 500", "HTTP 403:
// <error>", "no answer", "HTTP 200, not the service's answer". Pure.
std::string DescribePostFailure(int status, const std::string& error);

// The version answer ("/api/version"): true with `version` (the "version"
// text, "" when absent) for a JSON object whose "version" is a text or
// absent; false with `problem` (the log's words) for anything else.
bool ReadVersionAnswer(const std::string& body, std::string& version, std::string& problem);

// The heartbeat answer's "lvpField": the boolean members named by airport
// codes; nothing when the answer is not a JSON object or has no such object.
std::optional<std::map<std::string, bool>> ReadFieldLvp(const std::string& body);

// The state push's answer (a JSON object): the lighting panel's "hideBars"
// when it is a boolean, and the revision of the region's pinned settings
// ("vaccRev") when it is a text.
std::optional<bool> ReadHideBars(const nlohmann::json& reply);
std::optional<std::string> ReadAnnouncedVaccRevision(const nlohmann::json& reply);
